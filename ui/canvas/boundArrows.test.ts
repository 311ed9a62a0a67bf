import { describe, expect, test } from "vitest";
import type { CanvasChild, ItemRecord } from "../storage/records";
import { arrowsByCard, followedArrows } from "./boundArrows";
import type { DraggedPosition } from "./flowNodes";

function card(id: string, x: number, y: number): ItemRecord {
  return {
    id,
    name: "",
    kind: "node",
    parentId: "root",
    xynode: { id, type: "sticky", position: { x, y }, width: 200, height: 100, data: {} },
  };
}

// An arrow from (0, 50) to (300, 50) with its box at (-20, 30); bound as asked.
function arrow(id: string, data: Record<string, unknown>, locked = false): ItemRecord {
  return {
    id,
    name: "",
    kind: "node",
    parentId: "root",
    ...(locked ? { locked: true as const } : {}),
    xynode: {
      id,
      type: "arrow",
      position: { x: -20, y: 30 },
      width: 340,
      height: 40,
      data: { start: { x: 20, y: 20 }, end: { x: 320, y: 20 }, bend: 12, ...data },
    },
  };
}

const a = card("a", 0, 0);
const b = card("b", 300, 0);
const toB = { endBinding: { id: "b", x: 0, y: 0.5 } };
const both = { startBinding: { id: "a", x: 0, y: 0.5 }, ...toB };

function follow(children: CanvasChild[], moves: [CanvasChild, number, number][]) {
  const dragged = new Map<string, DraggedPosition>(
    moves.map(([base, x, y]) => [base.id, { base, position: { x, y } }]),
  );
  const byId = new Map(children.map((child) => [child.id, child]));
  const result = followedArrows(arrowsByCard(children), byId, dragged);
  return Object.fromEntries(
    [...result].map(([id, f]) => [id, { start: f.start, end: f.end, bend: f.bend }]),
  );
}

describe("arrows following dragged cards", () => {
  test.each([
    [
      "the bound end goes to its point of the dragged box; the other end and the bend stay",
      [a, b, arrow("x", toB)],
      [[b, 300, 200]],
      { x: { start: { x: 0, y: 50 }, end: { x: 300, y: 250 }, bend: 12 } },
    ],
    [
      "both ends follow their own cards",
      [a, b, arrow("x", both)],
      [
        [a, 0, 100],
        [b, 400, 0],
      ],
      { x: { start: { x: 0, y: 150 }, end: { x: 400, y: 50 }, bend: 12 } },
    ],
    ["an unbound arrow stays", [a, b, arrow("x", {})], [[b, 300, 200]], {}],
    ["a locked arrow stays", [a, b, arrow("x", toB, true)], [[b, 300, 200]], {}],
  ] as const)("%s", (_name, children, moves, expected) => {
    expect(
      follow(
        children as unknown as CanvasChild[],
        moves as unknown as [CanvasChild, number, number][],
      ),
    ).toEqual(expected);
  });

  test("an arrow dragged along with its card moves whole, not stretched", () => {
    const x = arrow("x", toB);
    expect(
      follow(
        [a, b, x],
        [
          [b, 300, 200],
          [x, 0, 0],
        ],
      ),
    ).toEqual({});
  });

  test("a held position of a card whose record has since changed is not followed", () => {
    const x = arrow("x", toB);
    const newer = card("b", 300, 200);
    const dragged = new Map<string, DraggedPosition>([
      ["b", { base: b, position: { x: 300, y: 200 } }],
    ]);
    const children = [a, newer, x];
    const byId = new Map(children.map((child) => [child.id, child]));
    expect(followedArrows(arrowsByCard(children), byId, dragged).size).toBe(0);
  });
});
