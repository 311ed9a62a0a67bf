import { describe, expect, it } from "vitest";
import {
  fromMinimap,
  minimapExtent,
  minimapScale,
  toMinimap,
  viewportOnMinimap,
} from "./minimapGeometry";

const box = (x: number, y: number, width: number, height: number) => ({ x, y, width, height });

describe("minimapExtent", () => {
  it.each([
    {
      why: "cards larger than the view: their box joined with the view",
      cards: box(0, 0, 4000, 3000),
      view: box(100, 100, 1000, 600),
      extent: box(0, 0, 4000, 3000),
    },
    {
      why: "a small cluster grows to 1.35 views around its centre",
      cards: box(450, 250, 100, 100),
      view: box(0, 0, 1000, 600),
      extent: box(-175, -105, 1350, 810),
    },
    {
      why: "a view away from the cards stretches the extent to it",
      cards: box(0, 0, 2000, 2000),
      view: box(3000, 0, 1000, 600),
      extent: box(0, 0, 4000, 2000),
    },
    {
      why: "no cards: the view alone",
      cards: null,
      view: box(10, 20, 1000, 600),
      extent: box(10, 20, 1000, 600),
    },
  ])("$why", ({ cards, view, extent }) => {
    expect(minimapExtent(cards, view)).toEqual(extent);
  });
});

describe("minimap scale", () => {
  it("fits the extent into 164 × 104, centred in 180 × 120, and maps points back", () => {
    const map = minimapScale(box(-500, 0, 1640, 520));
    expect(map.scale).toBeCloseTo(0.1);
    expect(toMinimap(box(-500, 0, 1640, 520), map)).toEqual({
      x: 8,
      y: expect.closeTo(34, 6) as number,
      width: expect.closeTo(164, 6) as number,
      height: expect.closeTo(52, 6) as number,
    });
    const back = fromMinimap({ x: 90, y: 60 }, map);
    expect(back.x).toBeCloseTo(320);
    expect(back.y).toBeCloseTo(260);
  });

  it("keeps a far-zoomed viewport rectangle at least 8 × 6, around its centre", () => {
    const map = minimapScale(box(0, 0, 100_000, 60_000));
    const rect = viewportOnMinimap(box(50_000, 30_000, 100, 50), map);
    expect({ width: rect.width, height: rect.height }).toEqual({ width: 8, height: 6 });
    const centre = toMinimap(box(50_050, 30_025, 0, 0), map);
    expect(rect.x + rect.width / 2).toBeCloseTo(centre.x);
    expect(rect.y + rect.height / 2).toBeCloseTo(centre.y);
  });
});
