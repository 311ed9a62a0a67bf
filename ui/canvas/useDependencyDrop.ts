import { useCallback, useRef, useState } from "react";
import type { CanvasChild } from "../storage/records";
import type { Box } from "./connectionGeometry";
import type { EdgeRecord } from "./connections";
import { dependencyTargetAt, folderTargetAt } from "./dependencyDrop";

// Where dragged cards would go if dropped now: into a folder (a folder card on this canvas, or
// a canvas named by a link of the path above it), or hanging off a card.
export interface DropTarget {
  readonly kind: "folder" | "card";
  readonly id: string;
  // For a folder: dropped on a link of the path rather than on a folder card.
  readonly viaPath?: boolean;
}

// Elements outside the canvas that take dropped cards into the canvas they name (the path's
// links to the canvases above this one).
export const DROP_CANVAS_ATTRIBUTE = "data-drop-canvas";

// The canvas a path link under the client point names, other than `canvasId`. On coarse
// pointers a link takes drops 16 pixels around it.
export function pathTargetAt(
  point: { x: number; y: number },
  canvasId: string,
  coarse: boolean,
): string | null {
  const margin = coarse ? 16 : 0;
  const links = document.querySelectorAll<HTMLElement>(`[${DROP_CANVAS_ATTRIBUTE}]`);
  for (let index = links.length - 1; index >= 0; index -= 1) {
    const link = links[index]!;
    const id = link.getAttribute(DROP_CANVAS_ATTRIBUTE);
    if (id === null || id === canvasId) continue;
    const rect = link.getBoundingClientRect();
    if (
      point.x >= rect.left - margin &&
      point.x <= rect.right + margin &&
      point.y >= rect.top - margin &&
      point.y <= rect.bottom + margin
    ) {
      return id;
    }
  }
  return null;
}

// Marks the path link of `id` as the drop target (it lives outside the canvas's view).
function markPathTarget(id: string | null) {
  for (const link of document.querySelectorAll<HTMLElement>(`[${DROP_CANVAS_ATTRIBUTE}]`)) {
    link.toggleAttribute("data-drop-target", link.getAttribute(DROP_CANVAS_ATTRIBUTE) === id);
  }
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
  canvasId: string;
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
    const { children, byId, edges, boxOf, toFlow, canvasId } = latest.current;
    const client = { x: pointer.clientX, y: pointer.clientY };
    const coarse = "touches" in event || window.matchMedia("(pointer: coarse)").matches;
    const path = pathTargetAt(client, canvasId, coarse);
    const point = toFlow(client);
    const folder = path === null ? folderTargetAt(children, boxOf, point, ids) : null;
    const card =
      path === null && folder === null
        ? dependencyTargetAt(children, byId, edges, boxOf, point, ids)
        : null;
    const next: DropTarget | null =
      path !== null
        ? { kind: "folder", id: path, viaPath: true }
        : folder !== null
          ? { kind: "folder", id: folder }
          : card !== null
            ? { kind: "card", id: card }
            : null;
    if (
      next?.id !== current.current?.id ||
      next?.kind !== current.current?.kind ||
      next?.viaPath !== current.current?.viaPath
    ) {
      current.current = next;
      markPathTarget(next?.viaPath === true ? next.id : null);
      setTarget(next);
    }
  }, []);

  const take = useCallback(() => {
    const taken = current.current;
    current.current = null;
    markPathTarget(null);
    setTarget(null);
    return taken;
  }, []);

  return { target, track, take };
}
