import { describe, expect, test } from "vitest";
import { DEFAULT_ARROW_STYLE } from "./arrowStyle";
import { newArrowArgs } from "./newArrow";
import { draggedGeometry } from "./useArrowHandleDrag";

const from = { start: { x: 0, y: 0 }, end: { x: 100, y: 0 }, bend: 20 };

describe("dragging a handle", () => {
  test.each([
    [
      "the bend handle sets a rounded bend",
      "bend",
      { x: 50, y: -30.4 },
      false,
      { ...from, bend: -30 },
    ],
    [
      "the bend handle near the line straightens",
      "bend",
      { x: 10, y: 5.9 },
      false,
      { ...from, bend: 0 },
    ],
    [
      "the end moves alone, bend kept",
      "end",
      { x: 80, y: 40 },
      false,
      { ...from, end: { x: 80, y: 40 } },
    ],
    ["the start moves alone", "start", { x: -5, y: 7 }, false, { ...from, start: { x: -5, y: 7 } }],
  ] as const)("%s", (_name, handle, pointer, shift, expected) => {
    expect(draggedGeometry(handle, from, pointer, shift)).toEqual(expected);
  });

  test("Shift snaps an end around the other end, not around the origin", () => {
    // The start dragged to 3 units above level with the end (100, 0): snapped onto the level.
    const moved = draggedGeometry("start", from, { x: 0, y: 3 }, true);
    expect(moved.start.y).toBeCloseTo(0, 9);
    expect(moved.start.x).toBeCloseTo(100 - Math.hypot(100, 3), 9);
    expect(moved.end).toEqual(from.end);
  });
});

describe("a finished drawing", () => {
  const start = { x: 10, y: 10 };
  test.each([
    ["a real drag keeps its end", { x: 110, y: 10 }, 40, false, { x: 110, y: 10 }, 0],
    ["a short drag draws the default arrow", { x: 13, y: 12 }, 11.9, false, { x: 170, y: 10 }, 0],
    ["12 screen pixels is a drag", { x: 13, y: 12 }, 12, false, { x: 13, y: 12 }, 0],
    ["a curved style bends by a fifth", { x: 110, y: 10 }, 40, true, { x: 110, y: 10 }, 20],
    ["a short curved one bends the default arrow", start, 0, true, { x: 170, y: 10 }, 32],
  ] as const)("%s", (_name, end, distance, curved, expectedEnd, bend) => {
    const args = newArrowArgs(start, end, distance, { ...DEFAULT_ARROW_STYLE, curved });
    expect(args).toEqual({
      start,
      end: expectedEnd,
      bend,
      color: "#1e1e1e",
      stroke: "bold",
      dash: "solid",
      heads: "end",
    });
  });
});
