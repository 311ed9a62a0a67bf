import { describe, expect, it } from "vitest";
import type { CanvasEntry } from "../storage/records";
import { navigationDirection } from "./canvasNavigation";

function canvas(id: string, parentId: string | null): [string, CanvasEntry] {
  return [
    id,
    {
      id,
      name: id,
      kind: "canvas",
      parentId,
      itemIds: [],
      xynode: { type: "canvas", position: { x: 0, y: 0 }, data: {} },
    } as unknown as CanvasEntry,
  ];
}

// root ─ a ─ a1
//      └ b
const CANVASES = new Map([
  canvas("root", null),
  canvas("a", "root"),
  canvas("a1", "a"),
  canvas("b", "root"),
]);

describe("navigationDirection", () => {
  it.each([
    ["root", "a", "in"],
    ["root", "a1", "in"],
    ["a1", "root", "out"],
    ["a1", "a", "out"],
    ["a", "b", "side"],
    ["a1", "b", "side"],
    ["a", "gone", "side"],
  ] as const)("%s → %s: %s", (from, to, direction) => {
    expect(navigationDirection(CANVASES, from, to)).toBe(direction);
  });
});
