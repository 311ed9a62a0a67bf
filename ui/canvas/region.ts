// The part of a big canvas whose cards are handed to the view: the visible area with a margin
// of one view on every side. It changes only when the visible area leaves it, so a pan costs
// the view library the cards near the screen, not every card of the canvas.
import type { CanvasChild } from "../storage/records";
import { cardSize } from "./cardSizes";

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

// Canvases up to this many cards give every card to the view.
export const REGION_MIN_CARDS = 200;

// The visible canvas area of a view `width` × `height` pixels at `transform` [x, y, zoom].
export function visibleRect(
  transform: readonly [number, number, number],
  width: number,
  height: number,
): Rect {
  const [x, y, zoom] = transform;
  return { x: -x / zoom, y: -y / zoom, width: width / zoom, height: height / zoom };
}

export function expand(rect: Rect, margin: number): Rect {
  return {
    x: rect.x - rect.width * margin,
    y: rect.y - rect.height * margin,
    width: rect.width * (1 + 2 * margin),
    height: rect.height * (1 + 2 * margin),
  };
}

export function contains(outer: Rect, inner: Rect): boolean {
  return (
    inner.x >= outer.x &&
    inner.y >= outer.y &&
    inner.x + inner.width <= outer.x + outer.width &&
    inner.y + inner.height <= outer.y + outer.height
  );
}

// The region to use for a visible area: `current` while it still holds the area and is not
// much larger than needed (after zooming in), else a new one around the area.
export function nextRegion(current: Rect | null, visible: Rect): Rect {
  const fresh = expand(visible, 1);
  if (current === null || !contains(current, visible)) return fresh;
  // Zoomed in a lot: a region nine times too wide would hand the view too many cards.
  if (current.width > fresh.width * 3) return fresh;
  return current;
}

export function inRegion(child: CanvasChild, region: Rect): boolean {
  const { x, y } = child.xynode.position;
  const size = cardSize(child);
  return (
    x < region.x + region.width &&
    x + size.width > region.x &&
    y < region.y + region.height &&
    y + size.height > region.y
  );
}
