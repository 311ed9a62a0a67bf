import { describe, expect, it } from "vitest";
import { toolbarPosition, toolsInMenu } from "./Toolbar";

describe("toolbarPosition", () => {
  const stored = (value: string | null) => ({ getItem: () => value });
  it.each([
    [null, "bottom"],
    ["top", "top"],
    ["left", "left"],
    ["right", "right"],
    ["middle", "bottom"],
    ["", "bottom"],
  ] as const)("%s reads as %s", (value, expected) => {
    expect(toolbarPosition(stored(value))).toBe(expected);
  });
  it("a storage that throws reads as the bottom", () => {
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
    };
    expect(toolbarPosition(broken)).toBe("bottom");
  });
});

describe("toolsInMenu", () => {
  it.each([
    [1280, false, false],
    [901, false, false],
    [900, false, true],
    [769, false, true],
    [768, true, true],
    [320, true, true],
  ])("at %i pixels: adds in menu %s, undo and redo in menu %s", (width, adds, history) => {
    expect(toolsInMenu(width)).toEqual({ addsInMenu: adds, historyInMenu: history });
  });
});
