import { describe, expect, it } from "vitest";
import { excerptToolbarKind } from "./excerptToolbar";
import { cardRecord, folderRecord } from "./testing/records";

const IDLE = { selectionTool: true, editing: false };
const fit = () => cardRecord("section", { fit: true });

describe("excerptToolbarKind", () => {
  it.each([
    ["nothing selected", [], null],
    ["one excerpt: its own toolbar", [cardRecord("excerpt")], null],
    ["an excerpt and a sticky", [cardRecord("excerpt"), cardRecord("sticky")], "group"],
    ["two excerpts", [cardRecord("excerpt"), cardRecord("excerpt")], "group"],
    ["two stickies: no excerpt", [cardRecord("sticky"), cardRecord("sticky")], null],
    ["a group", [fit()], "fitSections"],
    ["two groups", [fit(), fit()], "fitSections"],
    ["a plain section", [cardRecord("section")], null],
    ["a group and an excerpt", [fit(), cardRecord("excerpt")], "group"],
    ["an excerpt and a folder", [cardRecord("excerpt"), folderRecord()], "group"],
  ] as const)("%s", (_name, selection, expected) => {
    expect(excerptToolbarKind(selection, IDLE)).toBe(expected);
  });

  it.each([
    ["the hand tool", { selectionTool: false, editing: false }],
    ["a card being edited", { selectionTool: true, editing: true }],
  ])("not with %s", (_name, state) => {
    expect(excerptToolbarKind([cardRecord("excerpt"), cardRecord("excerpt")], state)).toBeNull();
  });
});
