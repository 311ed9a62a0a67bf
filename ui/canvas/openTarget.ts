import type { Mirror } from "../storage/mirror";
import type { CanvasEntry } from "../storage/records";
import type { ViewportRecord } from "./viewportMemory";

// How long a revealed card stays highlighted, and the least zoom a reveal shows it at.
export const REVEAL_HIGHLIGHT_MS = 1600;
export const REVEAL_MIN_ZOOM = 0.75;
export const REVEAL_DURATION_MS = 400;

// Where opening a link or a search result leads: the canvas to show and, on it, a card to
// reveal or a note to open over it.
export interface Jump {
  canvasId: string;
  revealId?: string;
  focusNoteId?: string;
}

// Plans opening the item `id`: a canvas (the home canvas or a folder) is shown; a note with
// `focus` is opened over its canvas; any other item is revealed on its canvas. Null for an id
// the space does not hold (a broken link does nothing).
export function planOpenTarget(mirror: Mirror, id: string, focus: boolean): Jump | null {
  if (mirror.canvases.has(id)) return { canvasId: id };
  const item = mirror.items.get(id);
  if (item === undefined) return null;
  return focus && item.xynode.type === "blockNote"
    ? { canvasId: item.parentId, focusNoteId: id }
    : { canvasId: item.parentId, revealId: id };
}

// The viewport that centres a card's box at the current zoom, or at REVEAL_MIN_ZOOM when
// that is closer.
export function revealViewport(
  box: { x: number; y: number; width: number; height: number },
  zoom: number,
  viewWidth: number,
  viewHeight: number,
): ViewportRecord {
  const next = Math.max(zoom, REVEAL_MIN_ZOOM);
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;
  return { x: viewWidth / 2 - cx * next, y: viewHeight / 2 - cy * next, zoom: next };
}

// The canvases from the home canvas down to `canvasId`, for the path shown above a folder.
// Empty when the canvas is not in the space.
export function canvasPath(
  canvases: ReadonlyMap<string, CanvasEntry>,
  canvasId: string,
): CanvasEntry[] {
  const path: CanvasEntry[] = [];
  const seen = new Set<string>();
  let current = canvases.get(canvasId);
  while (current !== undefined && !seen.has(current.id)) {
    seen.add(current.id);
    path.unshift(current);
    current = current.parentId === null ? undefined : canvases.get(current.parentId);
  }
  return path;
}
