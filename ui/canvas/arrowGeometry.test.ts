import { describe, expect, test } from "vitest";
import { arrowsAndConnectionsCases } from "./testing/engineCases";
import {
  arrowBox,
  arrowHead,
  arrowHeads,
  arrowPath,
  bendFromPoint,
  curveControl,
  curvedBend,
  curveMidpoint,
  dashArray,
  handleBend,
  hitWidth,
  snapAngle,
  type Point,
} from "./arrowGeometry";

// The engine's table of cases: the drawing rules here must give the engine's numbers.
type Pair = [number, number];
interface Cases {
  curve: { start: Pair; end: Pair; bend: number; control: Pair; midpoint: Pair }[];
  bendFromPoint: { start: Pair; end: Pair; point: Pair; bend: number }[];
  handleBend: { start: Pair; end: Pair; pointer: Pair; bend: number }[];
  curvedBend: { start: Pair; end: Pair; bend: number }[];
  arrowBox: {
    start: Pair;
    end: Pair;
    bend: number;
    position: Pair;
    width: number;
    height: number;
    relStart: Pair;
    relEnd: Pair;
  }[];
}
const cases = arrowsAndConnectionsCases<Cases>();

const p = ([x, y]: Pair): Point => ({ x, y });
const label = (c: object) => JSON.stringify(c);

function expectPoint(actual: Point, expected: Pair) {
  expect(actual.x).toBeCloseTo(expected[0], 9);
  expect(actual.y).toBeCloseTo(expected[1], 9);
}

describe("arrow geometry matches the engine's cases", () => {
  test.each(cases.curve.map((c) => [label(c), c] as const))("curve %s", (_name, c) => {
    expectPoint(curveControl(p(c.start), p(c.end), c.bend), c.control);
    expectPoint(curveMidpoint(p(c.start), p(c.end), c.bend), c.midpoint);
  });

  test.each(cases.bendFromPoint.map((c) => [label(c), c] as const))(
    "bendFromPoint %s",
    (_name, c) => {
      const bend = bendFromPoint(p(c.start), p(c.end), p(c.point));
      expect(bend).toBeCloseTo(c.bend, 9);
      // The curve with that bend passes through the point's projection on the normal line.
      if (c.start[0] !== c.end[0] || c.start[1] !== c.end[1]) {
        const mid = curveMidpoint(p(c.start), p(c.end), bend);
        expect(bendFromPoint(p(c.start), p(c.end), mid)).toBeCloseTo(bend, 9);
      }
    },
  );

  test.each(cases.handleBend.map((c) => [label(c), c] as const))("handleBend %s", (_name, c) => {
    const bend = handleBend(p(c.start), p(c.end), p(c.pointer));
    expect(bend).toBe(c.bend);
    expect(Object.is(bend, -0)).toBe(false);
  });

  test.each(cases.curvedBend.map((c) => [label(c), c] as const))("curvedBend %s", (_name, c) => {
    expect(curvedBend(p(c.start), p(c.end))).toBe(c.bend);
  });

  test.each(cases.arrowBox.map((c) => [label(c), c] as const))("arrowBox %s", (_name, c) => {
    const box = arrowBox(p(c.start), p(c.end), c.bend);
    expectPoint(box.position, c.position);
    expect(box.width).toBeCloseTo(c.width, 9);
    expect(box.height).toBeCloseTo(c.height, 9);
    expectPoint(box.start, c.relStart);
    expectPoint(box.end, c.relEnd);
  });
});

describe("arrow drawing", () => {
  test("a straight arrow is a line, a bent one a quadratic curve through its control", () => {
    expect(arrowPath({ x: 0, y: 0 }, { x: 100, y: 0 }, 0)).toBe("M0 0L100 0");
    expect(arrowPath({ x: 0, y: 0 }, { x: 100, y: 0 }, 30)).toBe("M0 0Q50 60 100 0");
  });

  test("a head's wings are 10 + 2.2w long at ±π/7 behind the tip", () => {
    // Tip at (100, 0) coming from the left, width 5: wings 21 long.
    const path = arrowHead({ x: 100, y: 0 }, { x: 0, y: 0 }, 5);
    const numbers = path.match(/-?[\d.]+/g)!.map(Number);
    const [ax, ay, tx, ty, bx, by] = numbers as [number, number, number, number, number, number];
    expect([tx, ty]).toEqual([100, 0]);
    expect(Math.hypot(ax - tx, ay - ty)).toBeCloseTo(21, 1);
    expect(Math.hypot(bx - tx, by - ty)).toBeCloseTo(21, 1);
    expect(ax).toBeLessThan(100);
    expect(ay).toBeCloseTo(-21 * Math.sin(Math.PI / 7), 1);
    expect(by).toBeCloseTo(21 * Math.sin(Math.PI / 7), 1);
  });

  test.each([
    ["none", 0],
    ["end", 1],
    ["both", 2],
  ] as const)("heads %s draws %i heads", (heads, count) => {
    expect(arrowHeads({ x: 0, y: 0 }, { x: 100, y: 0 }, 0, heads, 3.5)).toHaveLength(count);
  });

  test("a curved arrow's head points along the curve, away from the control point", () => {
    // Bend 30 from (0,0) to (100,0): control (50, 60); the head at the end aims up-right.
    const [head] = arrowHeads({ x: 0, y: 0 }, { x: 100, y: 0 }, 30, "end", 2);
    expect(head).toBe(arrowHead({ x: 100, y: 0 }, { x: 50, y: 60 }, 2));
  });

  test.each([
    ["solid", 2, undefined],
    ["dashed", 2, "10 10"],
    ["dashed", 6, "22 18"],
    ["dotted", 3.5, "0 10"],
  ] as const)("%s at width %d dashes as %s", (dash, width, expected) => {
    expect(dashArray(dash, width)).toBe(expected);
  });

  test.each([
    [2, 18],
    [6, 18],
    [10, 22],
  ])("width %d takes the pointer over %d", (width, expected) => {
    expect(hitWidth(width)).toBe(expected);
  });
});

describe("snapping to 15°", () => {
  test.each([
    ["almost level", { x: 100, y: 3 }, 0],
    ["near 30°", { x: 86, y: 52 }, 30],
    ["straight up", { x: 2, y: -80 }, -90],
    ["leftwards", { x: -100, y: -4 }, 180],
    ["between 15° and 30°, nearer 15°", { x: 100, y: 33 }, 15],
  ])("%s snaps to %d°", (_name, point, degrees) => {
    const origin = { x: 0, y: 0 };
    const snapped = snapAngle(origin, point);
    const angle = (Math.atan2(snapped.y, snapped.x) * 180) / Math.PI;
    expect(Math.abs(((angle - degrees + 540) % 360) - 180)).toBeCloseTo(0, 6);
    expect(Math.hypot(snapped.x, snapped.y)).toBeCloseTo(Math.hypot(point.x, point.y), 6);
  });

  test("snapping turns about the origin, not about (0, 0)", () => {
    const snapped = snapAngle({ x: 50, y: 50 }, { x: 150, y: 53 });
    expect(snapped.y).toBeCloseTo(50, 6);
    expect(snapped.x).toBeCloseTo(50 + Math.hypot(100, 3), 6);
  });
});
