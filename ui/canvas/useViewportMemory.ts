import type { Viewport } from "@xyflow/react";
import { useCallback } from "react";
import type { CanvasChild } from "../storage/records";
import { cardSize } from "./cardLook";
import {
  DEFAULT_VIEWPORT,
  MIN_ZOOM,
  readViewport,
  writeViewport,
  type ViewportRecord,
} from "./viewportMemory";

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

export function storedViewport(canvasId: string): () => ViewportRecord | null {
  return () => readViewport(window.localStorage, canvasId);
}

// Stores the viewport at the end of every pan or zoom.
export function useViewportMemory(canvasId: string): (event: unknown, viewport: Viewport) => void {
  return useCallback(
    (_event: unknown, viewport: Viewport) => writeViewport(window.localStorage, canvasId, viewport),
    [canvasId],
  );
}
