import { useCallback, useRef, useState } from "react";
import type { CanvasChild } from "../storage/records";
import type { Box } from "./connectionGeometry";
import type { EdgeRecord } from "./connections";
import { dependencyTargetAt } from "./dependencyDrop";

export interface DependencyDrop {
  // The card the dragged cards would hang off if dropped now (highlighted), or null.
  readonly target: string | null;
  // Follows the pointer of a drag of `ids`.
  track(event: MouseEvent | TouchEvent, ids: readonly string[]): void;
  // The target at the drop; the highlight goes.
  take(): string | null;
}

interface Options {
  children: readonly CanvasChild[];
  byId: ReadonlyMap<string, CanvasChild>;
  edges: readonly EdgeRecord[];
  boxOf: (id: string) => Box;
  toFlow: (point: { x: number; y: number }) => { x: number; y: number };
}

// Dropping excerpts, stickies and file cards onto an excerpt or sticky hangs them off it.
export function useDependencyDrop(options: Options): DependencyDrop {
  const latest = useRef(options);
  latest.current = options;
  const [target, setTarget] = useState<string | null>(null);
  const current = useRef<string | null>(null);

  const track = useCallback((event: MouseEvent | TouchEvent, ids: readonly string[]) => {
    const pointer = "touches" in event ? (event.touches[0] ?? event.changedTouches[0]) : event;
    if (pointer === undefined) return;
    const { children, byId, edges, boxOf, toFlow } = latest.current;
    const point = toFlow({ x: pointer.clientX, y: pointer.clientY });
    const next = dependencyTargetAt(children, byId, edges, boxOf, point, ids);
    if (next !== current.current) {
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
