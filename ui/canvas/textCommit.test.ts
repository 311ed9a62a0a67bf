import { describe, expect, test } from "vitest";
import type { ItemRecord } from "../storage/records";
import { classifyTextCommit, MAX_CARD_TEXT_LENGTH } from "./textCommit";

const sticky = (text: string): ItemRecord => ({
  id: "s",
  name: "",
  kind: "node",
  parentId: "root",
  xynode: { id: "s", type: "sticky", position: { x: 0, y: 0 }, data: { text } },
});

describe("classifyTextCommit", () => {
  test.each([
    ["typed text on an unchanged card", sticky("old"), "old", "new", "commit"],
    ["nothing typed is still committed (an empty text card goes)", sticky(""), "", "", "commit"],
    ["the card changed elsewhere, nothing typed", sticky("theirs"), "old", "old", "commit"],
    ["both typed the same text", sticky("same"), "old", "same", "commit"],
    [
      "the card changed elsewhere and text typed",
      sticky("theirs"),
      "old",
      "mine",
      "changedElsewhere",
    ],
    ["the card deleted, text typed", undefined, "old", "mine", "deleted"],
    ["the card deleted, nothing typed", undefined, "old", "old", "unchanged"],
    ["exactly at the limit", sticky(""), "", "x".repeat(MAX_CARD_TEXT_LENGTH), "commit"],
    ["one over the limit", sticky(""), "", "x".repeat(MAX_CARD_TEXT_LENGTH + 1), "tooLong"],
  ] as const)("%s", (_name, card, base, typed, kind) => {
    expect(classifyTextCommit(card, base, typed).kind).toBe(kind);
  });

  test("this page's own last commit arriving under a reopened editor is no one else's change", () => {
    expect(classifyTextCommit(sticky("mine"), "old", "mine, more", "mine").kind).toBe("commit");
    expect(classifyTextCommit(sticky("theirs"), "old", "mine, more", "mine").kind).toBe(
      "changedElsewhere",
    );
  });

  test("the verdicts carry what the user is told", () => {
    expect(classifyTextCommit(sticky(""), "", "x".repeat(17_000_000))).toEqual({
      kind: "tooLong",
      length: 17_000_000,
      limit: 200_000,
    });
    expect(classifyTextCommit(sticky("theirs"), "old", "mine")).toEqual({
      kind: "changedElsewhere",
      theirs: "theirs",
    });
  });
});
