import { useCallback, useRef, useState } from "react";
import type { CanvasChild } from "../storage/records";
import type { Box } from "./connectionGeometry";
import type { EdgeRecord } from "./connections";
import { dependencyTargetAt, folderTargetAt } from "./dependencyDrop";

// Where dragged cards would go if dropped now: into a folder, or hanging off a card.
export interface DropTarget {
  readonly kind: "folder" | "card";
  readonly id: string;
}

export interface DependencyDrop {
  // The folder or card the dragged cards would go into or hang off (highlighted), or null.
  readonly target: DropTarget | null;
  // Follows the pointer of a drag of `ids`.
  track(event: MouseEvent | TouchEvent, ids: readonly string[]): void;
  // The target at the drop; the highlight goes.
  take(): DropTarget | null;
}

interface Options {
  children: readonly CanvasChild[];
  byId: ReadonlyMap<string, CanvasChild>;
  edges: readonly EdgeRecord[];
  boxOf: (id: string) => Box;
  toFlow: (point: { x: number; y: number }) => { x: number; y: number };
}

// A folder card's front (the card below its tab).
const FOLDER_FRONT = { width: 240, height: 182 };

// How much a card dragged over a folder shrinks, so it reads as going in: at most to the
// front's size (62 % of its width, 70 % of its height), never grown.
export function folderDropScale(width: number, height: number): number {
  if (width <= 0 || height <= 0) return 1;
  return Math.min(1, (0.62 * FOLDER_FRONT.width) / width, (0.7 * FOLDER_FRONT.height) / height);
}

// Dropping cards onto a folder card moves them into it; dropping excerpts, stickies and file
// cards onto an excerpt or sticky hangs them off it.
export function useDependencyDrop(options: Options): DependencyDrop {
  const latest = useRef(options);
  latest.current = options;
  const [target, setTarget] = useState<DropTarget | null>(null);
  const current = useRef<DropTarget | null>(null);

  const track = useCallback((event: MouseEvent | TouchEvent, ids: readonly string[]) => {
    const pointer = "touches" in event ? (event.touches[0] ?? event.changedTouches[0]) : event;
    if (pointer === undefined) return;
    const { children, byId, edges, boxOf, toFlow } = latest.current;
    const point = toFlow({ x: pointer.clientX, y: pointer.clientY });
    const folder = folderTargetAt(children, boxOf, point, ids);
    const card =
      folder === null ? dependencyTargetAt(children, byId, edges, boxOf, point, ids) : null;
    const next: DropTarget | null =
      folder !== null
        ? { kind: "folder", id: folder }
        : card !== null
          ? { kind: "card", id: card }
          : null;
    if (next?.id !== current.current?.id || next?.kind !== current.current?.kind) {
      current.current = next;
      setTarget(next);
    }
  }, []);

  const take = useCallback(() => {
    const taken = current.current;
    current.current = null;
    setTarget(null);
    return taken;
  }, []);

  return { target, track, take };
}
