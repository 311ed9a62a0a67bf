// Where each canvas was last looked at, and which canvas was open last, kept in the page's
// local storage under the "quorvel:" keys every build of the interface shares.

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
