import { describe, expect, it } from "vitest";
import { arrowsAndConnectionsCases } from "./testing/engineCases";
import type { ItemRecord } from "../storage/records";
import { bindingTargetAt } from "./bindingTarget";

// The engine's binding cases (engine/canvas/arrows_test.cc): the interface's choice of card
// must be the one the engine binds to.
const TABLE = arrowsAndConnectionsCases<{
  bindingAt: {
    canvas: { items: Omit<ItemRecord, "parentId">[] };
    cases: { why?: string; point: [number, number]; binding: { id: string } | null }[];
  };
}>();

const children = TABLE.bindingAt.canvas.items.map(
  (item) => ({ ...item, parentId: "root" }) as ItemRecord,
);
const boxOf = (id: string) => {
  const { position, width, height } = children.find((child) => child.id === id)!.xynode;
  return { ...position, width: width ?? 0, height: height ?? 0 };
};

describe("bindingTargetAt", () => {
  it.each(TABLE.bindingAt.cases.map((c) => [c.why ?? JSON.stringify(c.point), c] as const))(
    "%s",
    (_why, c) => {
      const [x, y] = c.point;
      expect(bindingTargetAt(children, boxOf, { x, y })).toBe(c.binding?.id ?? null);
    },
  );

  it("skips the cards it is told to", () => {
    expect(bindingTargetAt(children, boxOf, { x: 175, y: 175 }, new Set(["c2"]))).toBe("c1");
  });
});
