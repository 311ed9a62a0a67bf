import { describe, expect, it } from "vitest";
import { snapMove, unionBox } from "./snapping";

const box = (x: number, y: number, width = 100, height = 50) => ({ x, y, width, height });

describe("snapMove", () => {
  it.each([
    {
      why: "left edges within reach line up",
      moving: box(104, 300),
      others: [box(100, 0)],
      reach: 6,
      dx: -4,
      dy: 0,
    },
    {
      why: "a distance of exactly the reach still snaps",
      moving: box(106, 300),
      others: [box(100, 0)],
      reach: 6,
      dx: -6,
      dy: 0,
    },
    {
      why: "beyond the reach nothing moves",
      moving: box(106.5, 300),
      others: [box(100, 0)],
      reach: 6,
      dx: 0,
      dy: 0,
    },
    {
      why: "centre to centre, on the other axis too",
      moving: box(500, 2, 40, 46),
      others: [box(0, 0, 100, 50)],
      reach: 6,
      dx: 0,
      dy: 0,
    },
    {
      why: "right edge to another card's left edge; top to top",
      moving: box(-97, 3),
      others: [box(5, 0)],
      reach: 6,
      dx: 2,
      dy: -3,
    },
    {
      why: "the nearest line wins over a farther one",
      moving: box(200, 300),
      others: [box(195, 0), box(202, 100)],
      reach: 6,
      dx: 2,
      dy: 0,
    },
    {
      why: "the reach is in canvas units: zoomed out, farther lines snap",
      moving: box(220, 300),
      others: [box(200, 0)],
      reach: 60,
      dx: -20,
      dy: 0,
    },
  ])("$why", ({ moving, others, reach, dx, dy }) => {
    const snap = snapMove(moving, others, reach);
    expect({ dx: snap.dx, dy: snap.dy }).toEqual({ dx, dy });
  });

  it("draws a guide from the moving box to the farthest card on the line", () => {
    const snap = snapMove(box(103, 500), [box(100, 0), box(50, 200, 50), box(400, 900)], 6);
    // x = 100 is the left of the first card and the right of the second; the third is off it.
    expect(snap.guides).toEqual([{ axis: "x", at: 100, from: 0, to: 550 }]);
  });

  it("draws no guide on an axis that did not snap", () => {
    expect(snapMove(box(300, 300), [box(0, 0)], 6).guides).toEqual([]);
  });
});

describe("unionBox", () => {
  it("holds every box; none for no boxes", () => {
    expect(unionBox([box(0, 0), box(200, -50, 10, 10)])).toEqual({
      x: 0,
      y: -50,
      width: 210,
      height: 100,
    });
    expect(unionBox([])).toBeNull();
  });
});
