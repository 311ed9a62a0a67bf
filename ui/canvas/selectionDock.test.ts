import { describe, expect, it } from "vitest";
import type { CanvasChild } from "../storage/records";
import { dockEntries } from "./selectionDock";

function card(type: string, collapsed = false): CanvasChild {
  return {
    id: `${type}-${Math.random()}`,
    name: "",
    kind: "node",
    parentId: "root",
    ...(collapsed ? { collapsed: true } : {}),
    xynode: { type, position: { x: 0, y: 0 }, data: {} },
  } as unknown as CanvasChild;
}
const folder = {
  id: "f",
  name: "F",
  kind: "canvas",
  parentId: "root",
  itemIds: [],
  xynode: { type: "canvas", position: { x: 0, y: 0 }, data: {} },
} as unknown as CanvasChild;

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
