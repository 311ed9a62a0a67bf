import { describe, expect, test } from "vitest";
import { canvasKeyOf, shortcutLabel } from "./useCanvasKeys";

const press = (
  key: string,
  mods: Partial<Record<"ctrl" | "meta" | "shift" | "alt", boolean>> = {},
) => ({
  key,
  ctrlKey: mods.ctrl ?? false,
  metaKey: mods.meta ?? false,
  shiftKey: mods.shift ?? false,
  altKey: mods.alt ?? false,
});

describe("canvasKeyOf", () => {
  test.each([
    ["Ctrl Z", press("z", { ctrl: true }), false, "undo"],
    ["Ctrl Shift Z", press("Z", { ctrl: true, shift: true }), false, "redo"],
    ["Ctrl Y", press("y", { ctrl: true }), false, "redo"],
    ["Cmd Z on Apple", press("z", { meta: true }), true, "undo"],
    ["Cmd Shift Z on Apple", press("z", { meta: true, shift: true }), true, "redo"],
    ["Ctrl Z on Apple", press("z", { ctrl: true }), true, null],
    ["Cmd Z elsewhere", press("z", { meta: true }), false, null],
    ["plain Z", press("z"), false, null],
    ["Delete", press("Delete"), false, "delete"],
    ["Backspace", press("Backspace"), true, "delete"],
    ["Ctrl Backspace", press("Backspace", { ctrl: true }), false, null],
    ["Alt Ctrl Z", press("z", { ctrl: true, alt: true }), false, null],
    ["Ctrl D", press("d", { ctrl: true }), false, "duplicate"],
    [
      "Ctrl Shift D moves out of the folder",
      press("D", { ctrl: true, shift: true }),
      false,
      "move-out",
    ],
    ["Ctrl G puts in a folder", press("g", { ctrl: true }), false, "put-in-folder"],
    [
      "Cmd Shift G wraps in a section",
      press("G", { meta: true, shift: true }),
      true,
      "wrap-in-section",
    ],
    ["plain G is nothing", press("g"), false, null],
    ["Cmd Shift L on Apple", press("L", { meta: true, shift: true }), true, "lock"],
    ["Ctrl L without Shift", press("l", { ctrl: true }), false, null],
    ["Shift C", press("C", { shift: true }), false, "color"],
    ["plain C is the comment key, not colour", press("c"), false, null],
    ["Enter", press("Enter"), false, "enter"],
    ["Ctrl Enter", press("Enter", { ctrl: true }), false, "open-note"],
    ["Cmd Enter on Apple", press("Enter", { meta: true }), true, "open-note"],
    ["Cmd Enter elsewhere", press("Enter", { meta: true }), false, null],
    ["Ctrl Shift Enter", press("Enter", { ctrl: true, shift: true }), false, null],
    ["Escape", press("Escape"), false, "escape"],
    ["N", press("n"), false, "new-note"],
    ["T", press("t"), false, "new-text"],
    ["S", press("s"), false, "new-sticky"],
    ["F", press("f"), false, "new-folder"],
    ["A", press("a"), false, "arrow-tool"],
    ["V", press("v"), false, "selection-tool"],
    ["H", press("H"), false, "hand-tool"],
    ["Ctrl V is paste, not a tool", press("v", { ctrl: true }), false, null],
    ["? with Shift", press("?", { shift: true }), false, "shortcuts"],
    ["? without Shift (some layouts)", press("?"), true, "shortcuts"],
    ["Ctrl A is not the arrow tool", press("a", { ctrl: true }), false, null],
    ["Shift S", press("S", { shift: true }), false, null],
    ["Ctrl S", press("s", { ctrl: true }), false, null],
  ])("%s", (_name, event, apple, expected) => {
    expect(canvasKeyOf(event, apple)).toBe(expected);
  });
});

describe("shortcutLabel", () => {
  test.each([
    ["lock on Linux", { key: "l", cmd: true, shift: true }, false, "Ctrl+Shift+L"],
    ["lock on a Mac", { key: "l", cmd: true, shift: true }, true, "⇧⌘L"],
    ["colour on Linux", { key: "c", shift: true }, false, "Shift+C"],
    ["colour on a Mac", { key: "c", shift: true }, true, "⇧C"],
    ["a named key", { key: "Enter", cmd: true }, false, "Ctrl+Enter"],
    ["with Alt on a Mac", { key: "g", cmd: true, alt: true }, true, "⌥⌘G"],
  ])("%s", (_name, shortcut, apple, label) => {
    expect(shortcutLabel(shortcut, apple)).toBe(label);
  });
});
