import { describe, expect, it } from "vitest";
import { DOT_CENTER, DOT_GAP, dotPlacement } from "./dotGrid";

describe("dotPlacement", () => {
  // [x, y, zoom] as the view keeps it: screen = canvas × zoom + offset.
  const views: [number, number, number][] = [
    [0, 0, 1],
    [13.5, 7.25, 1],
    [-13.5, -7.25, 1],
    [-123456.7, 98765.4, 1],
    [-2594, -2594, 0.1],
    [-50000.3, 301.9, 2],
    [37, -41, 0.333],
  ];

  it.each(views)("puts the dots at (%f, %f) zoom %f where the canvas points are", (x, y, zoom) => {
    const { tile, shiftX, shiftY } = dotPlacement([x, y, zoom]);
    expect(tile).toBeCloseTo(DOT_GAP * zoom, 9);
    // The sheet starts one tile up and left of the view and never uncovers its edge.
    for (const shift of [shiftX, shiftY]) {
      expect(shift).toBeGreaterThanOrEqual(0);
      expect(shift).toBeLessThan(tile);
    }
    // A dot of the sheet lies on the canvas grid point it stands for, wherever it is.
    for (const [offset, shift] of [
      [x, shiftX],
      [y, shiftY],
    ] as const) {
      for (const gridIndex of [-3, 0, 7]) {
        const screen = (DOT_CENTER + DOT_GAP * gridIndex) * zoom + offset;
        const firstDot = -tile + shift + DOT_CENTER * zoom;
        const tiles = (screen - firstDot) / tile;
        expect(Math.abs(tiles - Math.round(tiles))).toBeLessThan(1e-6);
      }
    }
  });
});
