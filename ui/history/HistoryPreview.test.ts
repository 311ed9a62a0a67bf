import { describe, expect, test } from "vitest";
import { fitView } from "./HistoryPreview";

describe("fitView", () => {
  // A 1000 × 600 view; 40 pixels of padding on each side.
  test.each([
    ["nothing to fit: the origin in the middle", [], { zoom: 1, x: 500, y: 300 }],
    [
      "one card shown at its size, centred",
      [{ x: 0, y: 0, width: 200, height: 100 }],
      { zoom: 1.5, x: 350, y: 225 },
    ],
    [
      "a wide spread scaled to the width",
      [
        { x: 0, y: 0, width: 100, height: 100 },
        { x: 1740, y: 0, width: 100, height: 100 },
      ],
      { zoom: 0.5, x: 40, y: 275 },
    ],
    [
      "a tall spread scaled to the height",
      [
        { x: -100, y: -1000, width: 100, height: 100 },
        { x: -100, y: 980, width: 100, height: 100 },
      ],
      { zoom: 0.25, x: 512.5, y: 290 },
    ],
  ])("%s", (_name, boxes, expected) => {
    expect(fitView(boxes, 1000, 600)).toEqual(expected);
  });
});
