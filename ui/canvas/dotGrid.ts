// Placement of the canvas's dotted background. The dots are one repeating image on an element
// one tile larger than the view on every side; panning only moves that element by the view's
// offset modulo the tile (a compositor move), so the dots are painted again only when the zoom
// changes, not on every frame of a pan.

// Canvas units between dots, and a dot's diameter.
export const DOT_GAP = 20;
export const DOT_SIZE = 1.5;
// Where a dot sits inside its tile, in canvas units: dots fall on x, y ≡ 10.75 (mod 20), the
// grid the canvas has always shown.
export const DOT_CENTER = DOT_GAP / 2 + DOT_SIZE / 2;
export const DOT_COLOR = "#91919a";

// One tile of the pattern, in canvas units; scaled by background-size.
export const DOT_TILE = `url("data:image/svg+xml,${encodeURIComponent(
  `<svg xmlns="http://www.w3.org/2000/svg" width="${DOT_GAP}" height="${DOT_GAP}" viewBox="0 0 ${DOT_GAP} ${DOT_GAP}">` +
    `<circle cx="${DOT_CENTER}" cy="${DOT_CENTER}" r="${DOT_SIZE / 2}" fill="${DOT_COLOR}"/></svg>`,
)}")`;

export interface DotPlacement {
  // Tile size on screen, in CSS pixels.
  tile: number;
  // The element's offset from one tile up and left of the view, each in [0, tile).
  shiftX: number;
  shiftY: number;
}

// For the view transform [x, y, zoom] (screen = canvas × zoom + offset), the tile size and the
// element's shift such that tile corners land on canvas multiples of DOT_GAP.
export function dotPlacement(transform: readonly [number, number, number]): DotPlacement {
  const [x, y, zoom] = transform;
  const tile = DOT_GAP * zoom;
  const wrap = (value: number) => ((value % tile) + tile) % tile;
  return { tile, shiftX: wrap(x), shiftY: wrap(y) };
}
