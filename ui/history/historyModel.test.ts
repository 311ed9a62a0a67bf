import { describe, expect, test } from "vitest";
import type { CanvasChild } from "../storage/records";
import {
  batches,
  contentCounts,
  countPairs,
  dayLabel,
  offersHistory,
  readDiffLayout,
  readGrouping,
  readNamedOnly,
  sessionRows,
  shownCounts,
  type VersionList,
  type VersionRecord,
  type VersionSession,
} from "./historyModel";

const version = (id: number, reason = "auto", createdAt = id * 1000): VersionRecord => ({
  id,
  createdAt,
  day: "2026-12-14",
  reason,
  noteCount: 0,
  canvasCount: 0,
});

const session = (...versions: VersionRecord[]): VersionSession => ({
  versions,
  first: versions[versions.length - 1]!.createdAt,
  last: versions[0]!.createdAt,
});

describe("dayLabel", () => {
  // Noon local time on 14 December 2026.
  const now = new Date(2026, 11, 14, 12, 0).getTime();
  test.each([
    ["the same day", "2026-12-14", { kind: "today" }],
    ["the day before", "2026-12-13", { kind: "yesterday" }],
    ["earlier this year, without the year", "2026-03-05", { kind: "date", text: "Thu, Mar 5" }],
    ["another year, with the year", "2025-12-13", { kind: "date", text: "Sat, Dec 13, 2025" }],
  ])("%s", (_name, day, expected) => {
    expect(dayLabel(day, now, "en-US")).toEqual(expected);
  });

  test("yesterday across a month and a year boundary", () => {
    const newYear = new Date(2027, 0, 1, 0, 30).getTime();
    expect(dayLabel("2026-12-31", newYear, "en-US")).toEqual({ kind: "yesterday" });
  });
});

describe("countPairs", () => {
  test("each version against the next older one, then sessions against the version before", () => {
    const list: VersionList = {
      days: [
        { day: "b", sessions: [session(version(6), version(5), version(4)), session(version(3))] },
        { day: "a", sessions: [session(version(2), version(1))] },
      ],
      foldable: true,
    };
    expect(countPairs(list)).toEqual([
      { newer: 6, older: 5 },
      { newer: 5, older: 4 },
      { newer: 4, older: 3 },
      { newer: 3, older: 2 },
      { newer: 2, older: 1 },
      // 6..4 folded: from 6 back to 3; the oldest session has nothing before it.
      { newer: 6, older: 3 },
    ]);
  });

  test("a lone version has nothing to compare with", () => {
    expect(
      countPairs({ days: [{ day: "a", sessions: [session(version(1))] }], foldable: false }),
    ).toEqual([]);
  });

  test("a session of two whose pair equals a version pair is asked once", () => {
    const list: VersionList = {
      days: [{ day: "a", sessions: [session(version(3)), session(version(2), version(1))] }],
      foldable: true,
    };
    // 2..1 holds the oldest version: no session pair; 3→2 and 2→1 only.
    expect(countPairs(list)).toEqual([
      { newer: 3, older: 2 },
      { newer: 2, older: 1 },
    ]);
  });
});

describe("batches", () => {
  test.each([
    [[], []],
    [[1, 2, 3], [[1, 2, 3]]],
    [
      [1, 2, 3, 4, 5, 6, 7],
      [
        [1, 2, 3, 4, 5],
        [6, 7],
      ],
    ],
  ])("%j in fives", (items, expected) => {
    expect(batches(items, 5)).toEqual(expected);
  });
});

describe("sessionRows", () => {
  const folded = session(version(5), version(4, "manual"), version(3), version(2), version(1));
  test.each([
    ["unfolded: every version", true, null, [5, 4, 3, 2, 1], 0],
    ["folded: the newest and the manual ones", false, null, [5, 4], 3],
    ["folded: a selected one stays visible", false, 2, [5, 4, 2], 2],
    ["folded, the newest selected: nothing extra", false, 5, [5, 4], 3],
  ])("%s", (_name, open, selected, ids, hidden) => {
    const rows = sessionRows(folded, open, selected);
    expect(rows.shown.map((v) => v.id)).toEqual(ids);
    expect(rows.hidden).toBe(hidden);
  });
});

describe("shownCounts", () => {
  test("only the non-zero kinds, in their fixed order", () => {
    expect(shownCounts({ added: 0, edited: 2, moved: 0, removed: 1 })).toEqual([
      { kind: "edited", count: 2 },
      { kind: "removed", count: 1 },
    ]);
    expect(shownCounts({ added: 0, edited: 0, moved: 0, removed: 0 })).toEqual([]);
  });
});

describe("preferences", () => {
  test.each([
    [readGrouping, "all", "all"],
    [readGrouping, "sessions", "sessions"],
    [readGrouping, "anything", "sessions"],
    [readGrouping, null, "sessions"],
    [readNamedOnly, "true", true],
    [readNamedOnly, "yes", false],
    [readNamedOnly, null, false],
    [readDiffLayout, "split", "split"],
    [readDiffLayout, "Split", "unified"],
    [readDiffLayout, null, "unified"],
  ] as [(stored: string | null) => unknown, string | null, unknown][])(
    "%o reads %j as %j",
    (read, stored, expected) => {
      expect(read(stored)).toEqual(expected);
    },
  );
});

describe("offersHistory", () => {
  const card = (type: string, data: Record<string, unknown> = {}): CanvasChild => ({
    id: "c",
    name: "",
    kind: "node",
    parentId: "root",
    xynode: { id: "c", type, position: { x: 0, y: 0 }, data },
  });
  const folder: CanvasChild = {
    id: "f",
    name: "F",
    kind: "canvas",
    parentId: "root",
    itemIds: [],
    xynode: { id: "f", type: "canvas", position: { x: 0, y: 0 }, data: {} },
  };
  test.each([
    ["a note card", card("blockNote"), true],
    ["a sticky note", card("sticky"), true],
    ["a PDF file", card("file", { mimeType: "application/pdf" }), true],
    ["another file", card("file", { mimeType: "text/plain" }), false],
    ["a file without a type", card("file"), false],
    ["a picture", card("image"), false],
    ["a text card", card("text"), false],
    ["a link", card("link"), false],
    ["a folder", folder, false],
  ])("%s: %s", (_name, child, expected) => {
    expect(offersHistory(child)).toBe(expected);
  });
});

describe("contentCounts", () => {
  test("notes, folders and cards at any depth", () => {
    const note = { kind: "node", xynode: { type: "blockNote" } };
    const sticky = { kind: "node", xynode: { type: "sticky" } };
    const root = {
      items: [note, sticky, { kind: "canvas", items: [note, { kind: "canvas", items: [note] }] }],
    };
    expect(contentCounts(root)).toEqual({ notes: 3, folders: 2, cards: 4 });
  });
});
