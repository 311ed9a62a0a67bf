import type { Box } from "./connectionGeometry";

// The minimap is 180 × 120 pixels with the content fitted into 164 × 104 in its middle.
export const MINIMAP_WIDTH = 180;
export const MINIMAP_HEIGHT = 120;
const CONTENT_WIDTH = 164;
const CONTENT_HEIGHT = 104;
// The viewport rectangle never shrinks below this, so it can be seen and grabbed.
const VIEW_MIN_WIDTH = 8;
const VIEW_MIN_HEIGHT = 6;

// The part of the canvas the minimap shows: the cards' box, grown around its centre to at
// least 1.35 times the viewport's size, joined with the viewport. Without cards: the viewport.
export function minimapExtent(cards: Box | null, viewport: Box): Box {
  if (cards === null) return viewport;
  const width = Math.max(cards.width, viewport.width * 1.35);
  const height = Math.max(cards.height, viewport.height * 1.35);
  const grown = {
    x: cards.x + cards.width / 2 - width / 2,
    y: cards.y + cards.height / 2 - height / 2,
    width,
    height,
  };
  const x = Math.min(grown.x, viewport.x);
  const y = Math.min(grown.y, viewport.y);
  return {
    x,
    y,
    width: Math.max(grown.x + grown.width, viewport.x + viewport.width) - x,
    height: Math.max(grown.y + grown.height, viewport.y + viewport.height) - y,
  };
}

// Canvas → minimap pixels: the extent scaled to fit the content area, centred in the map.
export interface MinimapScale {
  readonly scale: number;
  readonly offsetX: number;
  readonly offsetY: number;
}

export function minimapScale(extent: Box): MinimapScale {
  const scale = Math.min(
    CONTENT_WIDTH / Math.max(extent.width, 1),
    CONTENT_HEIGHT / Math.max(extent.height, 1),
  );
  return {
    scale,
    offsetX: (MINIMAP_WIDTH - extent.width * scale) / 2 - extent.x * scale,
    offsetY: (MINIMAP_HEIGHT - extent.height * scale) / 2 - extent.y * scale,
  };
}

export function toMinimap(box: Box, { scale, offsetX, offsetY }: MinimapScale): Box {
  return {
    x: box.x * scale + offsetX,
    y: box.y * scale + offsetY,
    width: box.width * scale,
    height: box.height * scale,
  };
}

// The viewport rectangle in minimap pixels, centred where it is, at least 8 × 6.
export function viewportOnMinimap(viewport: Box, map: MinimapScale): Box {
  const box = toMinimap(viewport, map);
  const width = Math.max(box.width, VIEW_MIN_WIDTH);
  const height = Math.max(box.height, VIEW_MIN_HEIGHT);
  return {
    x: box.x + box.width / 2 - width / 2,
    y: box.y + box.height / 2 - height / 2,
    width,
    height,
  };
}

export function fromMinimap(
  point: { x: number; y: number },
  { scale, offsetX, offsetY }: MinimapScale,
): { x: number; y: number } {
  return { x: (point.x - offsetX) / scale, y: (point.y - offsetY) / scale };
}
