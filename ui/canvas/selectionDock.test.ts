import { describe, expect, it } from "vitest";
import { cardRecord, folderRecord } from "./testing/records";
import { dockEntries } from "./selectionDock";

const card = (type: string, collapsed = false) => cardRecord(type, {}, { collapsed });
const folder = folderRecord();

const IDLE = { selectionTool: true, editing: false };

describe("dockEntries", () => {
  it.each([
    ["nothing selected", [], null],
    ["one sticky: its own toolbar", [card("sticky")], null],
    [
      "two stickies: collapse",
      [card("sticky"), card("sticky")],
      { collapse: "collapse", sectionColor: false },
    ],
    [
      "two collapsed stickies: expand",
      [card("sticky", true), card("link", true)],
      { collapse: "expand", sectionColor: false },
    ],
    [
      "one collapsed among expanded: collapse",
      [card("sticky", true), card("link")],
      { collapse: "collapse", sectionColor: false },
    ],
    ["a note among them: nothing to offer yet", [card("blockNote"), card("sticky")], null],
    [
      "two sections: their colour",
      [card("section"), card("section")],
      { collapse: null, sectionColor: true },
    ],
    [
      "a section and a sticky: both",
      [card("section"), card("sticky")],
      { collapse: "collapse", sectionColor: true },
    ],
    ["a section and a picture: nothing", [card("section"), card("image")], null],
    ["one section alone: its own toolbar", [card("section")], null],
    ["a folder and a sticky: nothing", [folder, card("sticky")], null],
    ["two texts: nothing collapses", [card("text"), card("text")], null],
  ] as const)("%s", (_name, selection, expected) => {
    expect(dockEntries(selection, IDLE)).toEqual(expected);
  });

  it.each([
    ["the hand tool", { selectionTool: false, editing: false }],
    ["a card being edited", { selectionTool: true, editing: true }],
  ])("not with %s", (_name, state) => {
    expect(dockEntries([card("sticky"), card("sticky")], state)).toBeNull();
  });
});
