import { describe, expect, test } from "vitest";
import type { ItemRecord } from "../storage/records";
import { arrowColorHex, arrowPaint, drawnArrow } from "./arrowItem";

describe("arrow colours", () => {
  test.each([
    ["#1e1e1e", "var(--arrow-ink)", "#1e1e1e"],
    ["#1E1E1E", "var(--arrow-ink)", "#1e1e1e"],
    ["ink", "var(--arrow-ink)", "#1e1e1e"],
    ["red", "var(--arrow-red)", "#e03131"],
    ["orange", "var(--arrow-orange)", "#f08c00"],
    ["#e03131", "#e03131", "#e03131"],
    ["#a0522d", "#a0522d", "#a0522d"],
  ])("%s is drawn as %s and shown as %s", (color, paint, hex) => {
    expect(arrowPaint(color)).toBe(paint);
    expect(arrowColorHex(color)).toBe(hex);
  });
});

describe("reading an arrow item", () => {
  const item = (data: Record<string, unknown>): ItemRecord => ({
    id: "a",
    name: "",
    kind: "node",
    parentId: "root",
    xynode: { id: "a", type: "arrow", position: { x: 100, y: 50 }, data },
  });

  test("ends are absolute: the position plus the stored offsets", () => {
    const arrow = drawnArrow(
      item({ start: { x: 20, y: 30 }, end: { x: 120, y: 20 }, bend: -15, stroke: "thin" }),
    );
    expect(arrow).toMatchObject({
      start: { x: 120, y: 80 },
      end: { x: 220, y: 70 },
      bend: -15,
      stroke: "thin",
      dash: "solid",
      heads: "end",
      color: "#1e1e1e",
    });
  });

  test("a damaged payload still draws with the defaults", () => {
    const arrow = drawnArrow(
      item({ start: { x: "1" }, end: null, bend: "big", stroke: "heavy", heads: 3 }),
    );
    expect(arrow).toMatchObject({
      start: { x: 120, y: 70 },
      end: { x: 240, y: 70 },
      bend: 0,
      stroke: "bold",
      heads: "end",
    });
  });

  test("other cards are not arrows", () => {
    const sticky = { ...item({}), xynode: { ...item({}).xynode, type: "sticky" } };
    expect(drawnArrow(sticky)).toBeNull();
  });
});
