import { describe, expect, it } from "vitest";
import { arrowsAndConnectionsCases } from "./testing/engineCases";
import { connectionCurve, connectionHead, connectionSides } from "./connectionGeometry";

type Pair = [number, number];
interface SidesCase {
  why?: string;
  source: [number, number, number, number];
  target: [number, number, number, number];
  sideways: boolean;
  from: Pair;
  fromSide: string;
  to: Pair;
  toSide: string;
}

// The engine reads the same cases (engine/canvas/connections_test.cc).
const TABLE = arrowsAndConnectionsCases<{ connectionSides: SidesCase[] }>();

const box = ([x, y, width, height]: SidesCase["source"]) => ({ x, y, width, height });

describe("connectionSides", () => {
  it.each(TABLE.connectionSides.map((c) => [c.why ?? JSON.stringify(c), c] as const))(
    "%s",
    (_why, c) => {
      const sides = connectionSides(box(c.source), box(c.target), c.sideways);
      expect(sides).toEqual({
        from: { x: c.from[0], y: c.from[1] },
        fromSide: c.fromSide,
        to: { x: c.to[0], y: c.to[1] },
        toSide: c.toSide,
      });
    },
  );
});

describe("connectionCurve", () => {
  it("leaves and enters perpendicular to the sides, its middle halfway", () => {
    const { path, middle } = connectionCurve({
      from: { x: 100, y: 25 },
      fromSide: "right",
      to: { x: 300, y: 25 },
      toSide: "left",
    });
    // Control points lie on the line through each end, out of its side.
    const numbers = path.match(/-?\d+(\.\d+)?/g)!.map(Number);
    expect(numbers.slice(0, 2)).toEqual([100, 25]);
    expect(numbers[3]).toBe(25);
    expect(numbers[2]).toBeGreaterThan(100);
    expect(numbers[5]).toBe(25);
    expect(numbers[4]).toBeLessThan(300);
    expect(numbers.slice(6, 8)).toEqual([300, 25]);
    expect(middle).toEqual({ x: 200, y: 25 });
  });
});

describe("connectionHead", () => {
  it.each([
    ["left", "M300,25L284,33L284,17Z"],
    ["right", "M100,25L116,17L116,33Z"],
    ["top", "M50,0L42,-16L58,-16Z"],
    ["bottom", "M50,100L58,116L42,116Z"],
  ] as const)("a 16 × 16 triangle entering through the %s side", (side, path) => {
    const tip =
      side === "left"
        ? { x: 300, y: 25 }
        : side === "right"
          ? { x: 100, y: 25 }
          : side === "top"
            ? { x: 50, y: 0 }
            : { x: 50, y: 100 };
    expect(connectionHead(tip, side)).toBe(path);
  });
});
