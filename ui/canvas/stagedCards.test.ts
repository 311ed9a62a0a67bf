import { describe, expect, test } from "vitest";
import type { ItemRecord } from "../storage/records";
import {
  BUDGET_MAX,
  BUDGET_MIN,
  nearestFirst,
  nextBudget,
  stageCards,
  STAGED_FRAME_MS,
} from "./stagedCards";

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
const ids = (cards: readonly { id: string }[]) => cards.map((card) => card.id);

describe("staging cards into the view", () => {
  test("the nearest cards to the centre come first, by the distance of their centres", () => {
    expect(ids(nearestFirst(row(6), { x: 1050, y: 100 }))).toEqual([
      "900,0",
      "1200,0",
      "600,0",
      "1500,0",
      "300,0",
      "0,0",
    ]);
    // Height counts too: a card straight below is nearer than one far to the side.
    expect(ids(nearestFirst([sticky(900, 0), sticky(0, 400)], { x: 100, y: 100 }))).toEqual([
      "0,400",
      "900,0",
    ]);
  });

  test.each([
    {
      name: "a first batch takes the budget's worth, in order",
      before: [] as string[],
      budget: 2,
      admitted: ["0,0", "300,0"],
      pending: ["600,0", "900,0"],
    },
    {
      name: "cards already in stay and do not use the budget",
      before: ["600,0", "900,0"],
      budget: 1,
      admitted: ["0,0", "600,0", "900,0"],
      pending: ["300,0"],
    },
    {
      name: "cards no longer wanted leave at once",
      before: ["0,0", "1200,0", "1500,0"],
      budget: 0,
      admitted: ["0,0"],
      pending: ["300,0", "600,0", "900,0"],
    },
    {
      name: "within the budget everything is in",
      before: [],
      budget: 10,
      admitted: ["0,0", "300,0", "600,0", "900,0"],
      pending: [],
    },
  ])("$name", ({ before, budget, admitted, pending }) => {
    const staged = stageCards(row(4), new Set(before), budget);
    expect([...staged.admitted].sort()).toEqual([...admitted].sort());
    expect(ids(staged.pending)).toEqual(pending);
  });

  test("batch after batch, every wanted card gets in", () => {
    const wanted = row(25);
    let staged = stageCards(wanted, new Set(), 10);
    const sizes = [staged.admitted.size];
    while (staged.pending.length > 0) {
      staged = stageCards(wanted, staged.admitted, 10);
      sizes.push(staged.admitted.size);
    }
    expect(sizes).toEqual([10, 20, 25]);
  });

  test.each([
    ["a slow frame shrinks the batch in proportion", 40, STAGED_FRAME_MS * 2, 20],
    ["a very slow frame keeps a floor", 8, 2000, BUDGET_MIN],
    ["a quick frame grows it by half", 20, 16.7, 30],
    ["growth stops at a ceiling", BUDGET_MAX, 10, BUDGET_MAX],
    ["a frame near the aim keeps it", 30, STAGED_FRAME_MS * 0.8, 30],
  ])("%s", (_name, budget, frameMs, next) => {
    expect(nextBudget(budget, frameMs)).toBe(next);
  });
});
