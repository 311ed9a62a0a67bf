import { describe, expect, test } from "vitest";
import type { ItemRecord } from "../storage/records";
import { stageCards } from "./stagedCards";

// 200 × 200 stickies at the given top-left corners, ids by position.
const sticky = (x: number, y: number) =>
  ({
    id: `${x},${y}`,
    name: "",
    kind: "node",
    parentId: "root",
    xynode: { id: `${x},${y}`, type: "sticky", position: { x, y }, data: {} },
  }) as ItemRecord;

// A row of cards 300 apart: centres at 100, 400, 700, ...
const row = (count: number) => Array.from({ length: count }, (_, index) => sticky(index * 300, 0));
const ids = (set: ReadonlySet<string>) => [...set].sort();

describe("stageCards", () => {
  test.each([
    {
      name: "a first batch takes the cards closest to the centre",
      wanted: row(6),
      before: [] as string[],
      center: { x: 1050, y: 100 },
      budget: 2,
      admitted: ["900,0", "1200,0"],
      pending: ["600,0", "1500,0", "300,0", "0,0"],
    },
    {
      name: "admitted cards stay and do not use the budget",
      wanted: row(4),
      before: ["0,0", "300,0"],
      center: { x: 0, y: 0 },
      budget: 1,
      admitted: ["0,0", "300,0", "600,0"],
      pending: ["900,0"],
    },
    {
      name: "cards no longer wanted leave at once",
      wanted: row(2),
      before: ["0,0", "300,0", "600,0", "900,0"],
      center: { x: 0, y: 0 },
      budget: 1,
      admitted: ["0,0", "300,0"],
      pending: [],
    },
    {
      name: "within the budget everything is admitted",
      wanted: row(3),
      before: [],
      center: { x: -5000, y: 0 },
      budget: 3,
      admitted: ["0,0", "300,0", "600,0"],
      pending: [],
    },
  ])("$name", ({ wanted, before, center, budget, admitted, pending }) => {
    const staged = stageCards(wanted, new Set(before), center, budget);
    expect(ids(staged.admitted)).toEqual([...admitted].sort());
    expect(staged.pending.map((child) => child.id)).toEqual(pending);
  });

  test("batch after batch, every wanted card is admitted", () => {
    const wanted = row(25);
    let staged = stageCards(wanted, new Set(), { x: 0, y: 0 }, 10);
    const sizes = [staged.admitted.size];
    while (staged.pending.length > 0) {
      staged = stageCards(wanted, staged.admitted, { x: 0, y: 0 }, 10);
      sizes.push(staged.admitted.size);
    }
    expect(sizes).toEqual([10, 20, 25]);
  });
});
