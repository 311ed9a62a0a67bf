import { describe, expect, test } from "vitest";
import type { ItemRecord } from "../storage/records";
import { contains, expand, inRegion, nextRegion, visibleRect } from "./region";

const sticky = (x: number, y: number) =>
  ({
    id: "s",
    name: "",
    kind: "node",
    parentId: "root",
    xynode: { id: "s", type: "sticky", position: { x, y }, data: {} },
  }) as ItemRecord;

describe("card region", () => {
  test("the visible area follows the transform", () => {
    expect(visibleRect([-100, 50, 0.5], 1000, 800)).toEqual({
      x: 200,
      y: -100,
      width: 2000,
      height: 1600,
    });
  });

  test("expand adds a share of the size on every side", () => {
    expect(expand({ x: 0, y: 0, width: 100, height: 50 }, 1)).toEqual({
      x: -100,
      y: -50,
      width: 300,
      height: 150,
    });
  });

  const region = { x: -100, y: -100, width: 300, height: 300 };
  test.each([
    ["a small pan inside keeps it", { x: -50, y: 0, width: 100, height: 100 }, true],
    ["a pan past its edge replaces it", { x: 150, y: 0, width: 100, height: 100 }, false],
    ["zooming out past it replaces it", { x: -200, y: -200, width: 500, height: 500 }, false],
    ["zooming far in replaces it", { x: 0, y: 0, width: 10, height: 10 }, false],
  ])("%s", (_name, visible, kept) => {
    expect(nextRegion(region, visible) === region).toBe(kept);
    expect(contains(nextRegion(region, visible), visible)).toBe(true);
  });

  test("no region yet gives one around the area", () => {
    expect(nextRegion(null, { x: 0, y: 0, width: 10, height: 10 })).toEqual({
      x: -10,
      y: -10,
      width: 30,
      height: 30,
    });
  });

  test.each([
    [sticky(0, 0), true],
    [sticky(-250, 0), false],
    [sticky(-199, 0), true],
    [sticky(0, 200), false],
  ])("card %# in region: %s", (child, expected) => {
    expect(inRegion(child, { x: 0, y: 0, width: 200, height: 200 })).toBe(expected);
  });
});
