import { describe, expect, it } from "vitest";
import type { ItemRecord } from "../storage/records";
import type { EdgeRecord } from "./connections";
import { dependencyTargetAt, folderTargetAt } from "./dependencyDrop";
import { folderDropScale } from "./useDependencyDrop";

function card(id: string, type: string, x: number, y: number): ItemRecord {
  return {
    id,
    name: "",
    kind: "node",
    xynode: { id, type, position: { x, y }, width: 100, height: 100, data: {} },
    parentId: "root",
  };
}

// d → x already. Stacking order: later cards are on top. The note n overlaps the sticky s at (150, 150).
const children = [
  card("x", "excerpt", 0, 0),
  card("s", "sticky", 100, 100),
  card("n", "blockNote", 120, 120),
  card("d", "excerpt", 500, 0),
  card("f", "file", 600, 0),
  card("t", "text", 700, 0),
];
const byId = new Map(children.map((child) => [child.id, child]));
const boxOf = (id: string) => {
  const { x, y } = byId.get(id)!.xynode.position;
  return { x, y, width: 100, height: 100 };
};
const edges: EdgeRecord[] = [{ id: "e", source: "d", target: "x" }];

describe("dependencyTargetAt", () => {
  it.each([
    {
      why: "an excerpt under the pointer takes a dragged file",
      at: [50, 50],
      dragged: ["f"],
      target: "x",
    },
    { why: "the sticky beneath a note still counts", at: [150, 150], dragged: ["f"], target: "s" },
    { why: "a text card cannot hang", at: [50, 50], dragged: ["t"], target: null },
    { why: "one refusing card refuses the drop", at: [50, 50], dragged: ["f", "t"], target: null },
    {
      why: "a cycle is refused: x is already reached from d",
      at: [50, 50],
      dragged: ["d"],
      target: null,
    },
    { why: "a dragged card is no target for itself", at: [50, 50], dragged: ["x"], target: null },
    { why: "empty canvas", at: [400, 400], dragged: ["f"], target: null },
  ])("$why", ({ at, dragged, target }) => {
    expect(
      dependencyTargetAt(children, byId, edges, boxOf, { x: at[0]!, y: at[1]! }, dragged),
    ).toBe(target);
  });
});

describe("folderTargetAt", () => {
  const folder = {
    id: "box",
    name: "Box",
    kind: "canvas" as const,
    xynode: { id: "box", type: "canvas", position: { x: 0, y: 400 }, data: {} },
    parentId: "root",
    itemIds: [],
  };
  const all = [...children, folder];
  const boxes = (id: string) =>
    id === "box" ? { x: 0, y: 400, width: 240, height: 200 } : boxOf(id);
  it.each([
    { why: "a folder under the pointer", at: [100, 500], dragged: ["t"], target: "box" },
    { why: "a dragged folder is no target", at: [100, 500], dragged: ["box"], target: null },
    { why: "cards are no folder targets", at: [50, 50], dragged: ["f"], target: null },
  ])("$why", ({ at, dragged, target }) => {
    expect(folderTargetAt(all, boxes, { x: at[0]!, y: at[1]! }, dragged)).toBe(target);
  });
});

describe("folderDropScale", () => {
  it.each([
    { why: "a sticky shrinks to the front's height share", size: [200, 200], scale: 0.637 },
    { why: "a wide card shrinks to the front's width share", size: [600, 100], scale: 0.248 },
    { why: "a small card is never grown", size: [100, 50], scale: 1 },
    { why: "a card not measured yet stays as it is", size: [0, 0], scale: 1 },
  ])("$why", ({ size, scale }) => {
    expect(folderDropScale(size[0]!, size[1]!)).toBeCloseTo(scale, 3);
  });
});
