import { describe, expect, test } from "vitest";
import type { ItemRecord } from "../storage/records";
import { cardAt, tinyColor } from "./tinyBoxes";
import { isLifted } from "./useCardNodes";

function card(id: string, type: string, x: number, data: Record<string, unknown> = {}) {
  return {
    id,
    name: "",
    kind: "node",
    parentId: "root",
    xynode: { id, type, position: { x, y: 0 }, data },
  } as ItemRecord;
}

describe("far-level drawing", () => {
  // b overlaps a's right half and lies above it.
  const a = card("a", "sticky", 0);
  const b = card("b", "sticky", 100);
  const children = [a, b];

  test.each([
    [{ x: 50, y: 50 }, "a"],
    [{ x: 150, y: 50 }, "b"],
    [{ x: 290, y: 199 }, "b"],
    [{ x: 301, y: 50 }, null],
    [{ x: 50, y: 201 }, null],
  ])("the card at %j is %s (topmost wins)", (point, expected) => {
    expect(cardAt(children, point)?.id ?? null).toBe(expected);
  });

  test.each([
    [card("s", "sticky", 0, { color: "blue" }), "#b9cdea"],
    [card("s", "sticky", 0, { tint: "#ff8787" }), "#ff8787"],
    [card("n", "blockNote", 0), "#ffffff"],
  ])("box colour of %#", (child, color) => {
    expect(tinyColor(child)).toBe(color);
  });

  test("selected cards and cards whose move is pending stay view nodes", () => {
    expect(isLifted(a, new Set(["a"]), new Map())).toBe(true);
    expect(isLifted(a, new Set(), new Map([["a", { base: a, position: { x: 1, y: 1 } }]]))).toBe(
      true,
    );
    // A move the engine has answered (the record changed) no longer lifts the card.
    expect(isLifted(a, new Set(), new Map([["a", { base: b, position: { x: 1, y: 1 } }]]))).toBe(
      false,
    );
    expect(isLifted(a, new Set(["b"]), new Map())).toBe(false);
  });
});
