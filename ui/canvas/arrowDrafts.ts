import { useSyncExternalStore } from "react";
import type { CanvasChild } from "../storage/records";
import type { Point } from "./arrowGeometry";

// An arrow's geometry while one of its handles is dragged, and after the drop until the
// engine's new record arrives: drawn in place of the record's as long as the record is still
// `base` (a new record, from this drop or from anywhere else, wins).
export interface ArrowDraft {
  base: CanvasChild;
  start: Point;
  end: Point;
  bend: number;
}

// The drafts of the arrows on screen, by arrow id (ids are unique across canvases). Each arrow
// listens only for its own entry, so a drag redraws one arrow.
export class ArrowDrafts {
  private readonly drafts = new Map<string, ArrowDraft>();
  private readonly listeners = new Set<() => void>();

  get(id: string): ArrowDraft | undefined {
    return this.drafts.get(id);
  }

  set(id: string, draft: ArrowDraft | null): void {
    if (draft === null) {
      if (!this.drafts.delete(id)) return;
    } else {
      this.drafts.set(id, draft);
    }
    for (const listener of this.listeners) listener();
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
}

export const arrowDrafts = new ArrowDrafts();

// The draft of arrow `id` while it still applies to `record`.
export function useArrowDraft(id: string, record: CanvasChild): ArrowDraft | undefined {
  const draft = useSyncExternalStore(arrowDrafts.subscribe, () => arrowDrafts.get(id));
  return draft !== undefined && draft.base === record ? draft : undefined;
}
