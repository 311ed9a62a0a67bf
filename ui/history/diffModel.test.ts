import { describe, expect, test } from "vitest";
import {
  foldUnchanged,
  lineCounts,
  lineMarkers,
  lineNumbers,
  sideSegments,
  splitRows,
  textChangeOf,
  type BlockDiffEntry,
  type BlockLine,
  type Change,
  type TextSegment,
} from "./diffModel";

const line = (type: string, depth = 0, extra: Partial<BlockLine> = {}): BlockLine => ({
  type,
  depth,
  text: "x",
  ...extra,
});
const entry = (change: BlockDiffEntry["change"], text = "x"): BlockDiffEntry => ({
  change,
  line: { type: "paragraph", depth: 0, text },
});

describe("sideSegments", () => {
  // "a b c" against "a x c": the engine's order puts the addition before the removal.
  const segments: TextSegment[] = [
    { value: "a ", change: "same" },
    { value: "x", change: "added" },
    { value: "b", change: "removed" },
    { value: " c", change: "same" },
  ];
  test.each([
    ["old", ["a ", "b", " c"]],
    ["new", ["a ", "x", " c"]],
  ] as const)("the %s side", (side, values) => {
    expect(sideSegments(segments, side).map((s) => s.value)).toEqual(values);
  });
});

describe("lineNumbers", () => {
  test("added lines have no old number, removed lines no new one", () => {
    const entries = [
      entry("same"),
      entry("removed"),
      entry("added"),
      entry("edited"),
      entry("same"),
    ];
    expect(lineNumbers(entries)).toEqual([
      { old: 1, new: 1 },
      { old: 2, new: null },
      { old: null, new: 2 },
      { old: 3, new: 3 },
      { old: 4, new: 4 },
    ]);
  });
});

describe("lineMarkers", () => {
  test.each([
    ["heading levels", [line("heading", 0, { level: 2 }), line("heading")], ["## ", "# "]],
    ["bullets and toggles", [line("bulletListItem"), line("toggleListItem")], ["- ", "- "]],
    [
      "check boxes",
      [line("checkListItem", 0, { checked: true }), line("checkListItem", 0, { checked: false })],
      ["[x] ", "[ ] "],
    ],
    [
      "quotes, code, paragraphs",
      [line("quote"), line("codeBlock"), line("paragraph")],
      ["> ", "``` ", ""],
    ],
    [
      "numbers count per depth; a deeper level starts again",
      [
        line("numberedListItem"),
        line("numberedListItem", 1),
        line("numberedListItem", 1),
        line("numberedListItem"),
      ],
      ["1. ", "1. ", "2. ", "2. "],
    ],
    [
      "another block at the same depth resets the count",
      [line("numberedListItem"), line("paragraph"), line("numberedListItem")],
      ["1. ", "", "1. "],
    ],
    [
      "a deeper list after returning starts from 1",
      [
        line("numberedListItem"),
        line("numberedListItem", 1),
        line("numberedListItem"),
        line("numberedListItem", 1),
      ],
      ["1. ", "1. ", "2. ", "1. "],
    ],
  ])("%s", (_name, lines, expected) => {
    expect(lineMarkers(lines)).toEqual(expected);
  });
});

describe("foldUnchanged", () => {
  const run = (pattern: string) =>
    [...pattern].map((c) => entry(c === "=" ? "same" : c === "+" ? "added" : "edited"));
  const shape = (rows: ReturnType<typeof foldUnchanged>) =>
    rows.map((row) => (row.kind === "fold" ? `fold${row.count}` : row.index)).join(",");
  test.each([
    ["nothing changed: one fold", "=====", "fold5"],
    ["two lines either side stay", "=====+=====", "fold3,3,4,5,6,7,fold3"],
    ["a gap of five between changes folds one", "+=====+", "0,1,2,fold1,4,5,6"],
    ["a gap of four stays whole", "+====+", "0,1,2,3,4,5"],
  ])("%s", (_name, pattern, expected) => {
    expect(shape(foldUnchanged(run(pattern)))).toBe(expected);
  });

  test("an opened fold shows its lines", () => {
    expect(shape(foldUnchanged(run("=====+"), 2, new Set([0])))).toBe("0,1,2,3,4,5");
  });
});

describe("splitRows", () => {
  const entries = (pattern: string) =>
    [...pattern].map((c) =>
      entry(c === "=" ? "same" : c === "+" ? "added" : c === "-" ? "removed" : "edited"),
    );
  test.each([
    [
      "unchanged lines side by side",
      "==",
      [
        [0, 0],
        [1, 1],
      ],
    ],
    ["removed left, added right", "-+", [[0, 1]]],
    [
      "an edited pair is padded to line up",
      "+e",
      [
        [null, 0],
        [1, 1],
      ],
    ],
    [
      "longer runs fill their columns",
      "--+=",
      [
        [0, 2],
        [1, null],
        [3, 3],
      ],
    ],
  ] as [string, string, [number | null, number | null][]][])("%s", (_name, pattern, expected) => {
    expect(splitRows(entries(pattern)).map((row) => [row.left, row.right])).toEqual(expected);
  });
});

describe("textChangeOf and lineCounts", () => {
  test("the first change with a diff is the note's text change", () => {
    const changes: Change[] = [
      { kind: "layout", label: "Resized", key: "resized" },
      { kind: "text", label: "Text changed", key: "textChanged", diff: [] },
      { kind: "text", label: "Text changed", key: "textChanged", blocks: [] },
    ];
    expect(textChangeOf(changes)).toBe(changes[1]);
    expect(textChangeOf(changes.slice(0, 1))).toBeNull();
  });

  test("counts each kind of changed line", () => {
    expect(
      lineCounts([
        entry("same"),
        entry("added"),
        entry("added"),
        entry("edited"),
        entry("removed"),
      ]),
    ).toEqual({ added: 2, edited: 1, removed: 1 });
  });
});
