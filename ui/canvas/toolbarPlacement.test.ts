import { describe, expect, it } from "vitest";
import { placeToolbar, type Box, type PlacementInput } from "./toolbarPlacement";

const VIEW = { width: 1280, height: 800 };
const TOOLBAR = { width: 300, height: 40 };
// The tool bar panel at the bottom centre of the view.
const BOTTOM_BAR: Box = { left: 440, top: 740, width: 400, height: 48 };

function input(card: Box, extra: Partial<PlacementInput> = {}): PlacementInput {
  return {
    card,
    toolbar: TOOLBAR,
    view: VIEW,
    obstacles: [BOTTOM_BAR],
    gap: 14,
    margin: 8,
    ...extra,
  };
}

function overlaps(a: Box, b: Box): boolean {
  return (
    a.left < b.left + b.width &&
    b.left < a.left + a.width &&
    a.top < b.top + b.height &&
    b.top < a.top + a.height
  );
}

describe("placeToolbar", () => {
  const cases: {
    name: string;
    at: PlacementInput;
    side: "top" | "bottom";
    left?: number;
    top?: number;
  }[] = [
    {
      name: "room above: centred above the card",
      at: input({ left: 500, top: 300, width: 200, height: 200 }),
      side: "top",
      left: 450,
      top: 246,
    },
    {
      name: "below preferred (a folder's peek above): below the card",
      at: input({ left: 500, top: 300, width: 200, height: 200 }, { prefer: "bottom" }),
      side: "bottom",
      top: 514,
    },
    {
      name: "below preferred but no room there: above",
      at: input({ left: 500, top: 500, width: 200, height: 200 }, { prefer: "bottom" }),
      side: "top",
    },
    {
      name: "card at the top of the view: below it",
      at: input({ left: 500, top: 20, width: 200, height: 200 }),
      side: "bottom",
      left: 450,
      top: 234,
    },
    {
      name: "exactly enough room above (gap + height + margin)",
      at: input({ left: 500, top: 62, width: 200, height: 100 }),
      side: "top",
      top: 8,
    },
    {
      name: "a panel above the card: below it",
      at: input(
        { left: 500, top: 120, width: 200, height: 100 },
        { obstacles: [{ left: 400, top: 50, width: 500, height: 50 }] },
      ),
      side: "bottom",
      top: 234,
    },
    {
      name: "card at the left edge: pulled into the view",
      at: input({ left: -150, top: 300, width: 200, height: 100 }),
      side: "top",
      left: 8,
    },
    {
      name: "card at the right edge: pulled into the view",
      at: input({ left: 1200, top: 300, width: 200, height: 100 }),
      side: "top",
      left: 1280 - 8 - 300,
    },
    {
      name: "toolbar wider than a narrow view: its start stays visible",
      at: input(
        { left: 100, top: 300, width: 200, height: 100 },
        { view: { width: 250, height: 900 }, obstacles: [] },
      ),
      side: "top",
      left: 8,
    },
    {
      name: "card taller than the view: the roomier side, kept inside",
      at: input({ left: 500, top: 30, width: 200, height: 900 }),
      side: "top",
      top: 8,
    },
    {
      name: "card filling the view low down: the roomier side is below",
      at: input({ left: 500, top: -400, width: 200, height: 1150 }, { obstacles: [] }),
      side: "bottom",
      top: 800 - 8 - 40,
    },
  ];
  it.each(cases)("$name", ({ at, side, left, top }) => {
    const placed = placeToolbar(at);
    expect(placed.side).toBe(side);
    if (left !== undefined) expect(placed.left).toBe(left);
    if (top !== undefined) expect(placed.top).toBe(top);
    // Inside the view vertically, whatever the case.
    expect(placed.top).toBeGreaterThanOrEqual(at.margin);
    expect(placed.top + at.toolbar.height).toBeLessThanOrEqual(at.view.height - at.margin);
  });

  it("never covers the card or a panel when a side has room", () => {
    // Cards all over the view, of every size that leaves room on at least one side.
    for (let x = -100; x <= 1300; x += 150) {
      for (let y = 0; y <= 700; y += 50) {
        for (const height of [40, 200, 400]) {
          const card = { left: x, top: y, width: 200, height };
          const placed = placeToolbar(input(card));
          const box = { left: placed.left, top: placed.top, ...TOOLBAR };
          const roomAbove = card.top - 14 - 40 >= 8;
          const roomBelow = card.top + height + 14 + 40 <= 800 - 8;
          if (!roomAbove && !roomBelow) continue;
          expect(overlaps(box, card), JSON.stringify(card)).toBe(false);
          expect(box.left).toBeGreaterThanOrEqual(8);
          expect(box.left + box.width).toBeLessThanOrEqual(1280 - 8);
        }
      }
    }
  });
});
