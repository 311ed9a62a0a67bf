// Where each canvas was last looked at, and which canvas was open last, kept in the page's
// local storage under the "quorvel:" keys every build of the interface shares; and the view a
// canvas opens with.
import type { CanvasChild } from "../storage/records";
import { cardSize } from "./cardSizes";

export interface ViewportRecord {
  x: number;
  y: number;
  zoom: number;
}

export const DEFAULT_VIEWPORT: ViewportRecord = { x: 80, y: 80, zoom: 1 };
export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 2;
export const LAST_CANVAS_KEY = "quorvel:last-canvas";

type KeyValueStore = Pick<Storage, "getItem" | "setItem">;

// The default space has no suffix; another space's keys carry ":" and its id.
export function viewportKey(canvasId: string, spaceId: string | null = null): string {
  return spaceId === null
    ? `quorvel:viewport:${canvasId}`
    : `quorvel:viewport:${spaceId}:${canvasId}`;
}

export function lastCanvasKey(spaceId: string | null = null): string {
  return spaceId === null ? LAST_CANVAS_KEY : `${LAST_CANVAS_KEY}:${spaceId}`;
}

export function isValidViewport(value: unknown): value is ViewportRecord {
  if (value === null || typeof value !== "object") return false;
  const { x, y, zoom } = value as Record<string, unknown>;
  return (
    typeof x === "number" &&
    typeof y === "number" &&
    typeof zoom === "number" &&
    Number.isFinite(x) &&
    Number.isFinite(y) &&
    Number.isFinite(zoom) &&
    zoom > 0
  );
}

// The stored viewport of a canvas; null when none is stored or the stored one is invalid.
export function readViewport(storage: KeyValueStore, canvasId: string): ViewportRecord | null {
  const text = storage.getItem(viewportKey(canvasId));
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return isValidViewport(value) ? { x: value.x, y: value.y, zoom: value.zoom } : null;
  } catch {
    return null;
  }
}

export function writeViewport(
  storage: KeyValueStore,
  canvasId: string,
  viewport: ViewportRecord,
): void {
  if (!isValidViewport(viewport)) return;
  try {
    storage.setItem(
      viewportKey(canvasId),
      JSON.stringify({ x: viewport.x, y: viewport.y, zoom: viewport.zoom }),
    );
  } catch {
    // A full or refused storage only loses the remembered view.
  }
}

// The canvas to open: the last one when it still exists, else the root.
export function chooseStartCanvas(
  storage: Pick<Storage, "getItem">,
  exists: (canvasId: string) => boolean,
): string {
  const last = storage.getItem(LAST_CANVAS_KEY);
  return last !== null && last !== "" && exists(last) ? last : "root";
}

export function rememberCanvas(storage: KeyValueStore, canvasId: string): void {
  try {
    storage.setItem(LAST_CANVAS_KEY, canvasId);
  } catch {
    // As above: only the memory is lost.
  }
}

export const FIT_PADDING = 0.2;
export const FIT_MAX_ZOOM = 1;

// The box around every card, or null for an empty canvas.
export function contentBounds(children: readonly CanvasChild[]) {
  if (children.length === 0) return null;
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const child of children) {
    const { x, y } = child.xynode.position;
    const size = cardSize(child);
    left = Math.min(left, x);
    top = Math.min(top, y);
    right = Math.max(right, x + size.width);
    bottom = Math.max(bottom, y + size.height);
  }
  return { x: left, y: top, width: right - left, height: bottom - top };
}

// The viewport that shows `bounds` whole in a `width` × `height` view: the padding is a share
// of the content's size (0.2 leaves a tenth of it free on every side), the zoom is kept in
// [minZoom, maxZoom] and the content is centred.
export function fitViewport(
  bounds: { x: number; y: number; width: number; height: number },
  width: number,
  height: number,
  minZoom: number,
  maxZoom: number,
  padding: number,
): ViewportRecord {
  const zoomX = width / Math.max(1e-9, bounds.width * (1 + padding));
  const zoomY = height / Math.max(1e-9, bounds.height * (1 + padding));
  const zoom = Math.min(maxZoom, Math.max(minZoom, Math.min(zoomX, zoomY)));
  return {
    x: width / 2 - (bounds.x + bounds.width / 2) * zoom,
    y: height / 2 - (bounds.y + bounds.height / 2) * zoom,
    zoom,
  };
}

// The view a canvas opens with: a canvas with cards fits them (padding 0.2, zoom at most 1);
// an empty one starts at its stored viewport, else the default. Computed before the first
// render so the first frame already shows the right cards.
export function openingViewport(
  children: readonly CanvasChild[],
  width: number,
  height: number,
  stored: () => ViewportRecord | null,
): ViewportRecord {
  const bounds = contentBounds(children);
  if (bounds !== null && width > 0 && height > 0) {
    return fitViewport(bounds, width, height, MIN_ZOOM, FIT_MAX_ZOOM, FIT_PADDING);
  }
  return stored() ?? DEFAULT_VIEWPORT;
}
