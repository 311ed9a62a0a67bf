import { describe, expect, test } from "vitest";
import { ariaKeyShortcut, CANVAS_SHORTCUTS, type Shortcut } from "./shortcuts";
import { canvasKeyOf, shortcutLabel } from "./useCanvasKeys";

// The key press a shortcut describes, on either kind of platform.
function press(shortcut: Shortcut, apple: boolean) {
  const cmd = shortcut.cmd === true;
  return {
    key: shortcut.key,
    ctrlKey: cmd && !apple,
    metaKey: cmd && apple,
    shiftKey: shortcut.shift === true,
    altKey: shortcut.alt === true,
  };
}

describe("canvas shortcuts", () => {
  // A tooltip that names a key the canvas does not answer to teaches the wrong key.
  test.each(
    Object.entries(CANVAS_SHORTCUTS).flatMap(([action, s]) => [
      [action, s, true] as const,
      [action, s, false] as const,
    ]),
  )("%s: the shown key is the key the canvas reads (Apple %s)", (action, shortcut, apple) => {
    expect(canvasKeyOf(press(shortcut, apple), apple)).toBe(action);
  });

  test.each([
    [CANVAS_SHORTCUTS.lock, false, "Ctrl+Shift+L", "Control+Shift+L"],
    [CANVAS_SHORTCUTS.lock, true, "⇧⌘L", "Meta+Shift+L"],
    [CANVAS_SHORTCUTS.undo, false, "Ctrl+Z", "Control+Z"],
    [CANVAS_SHORTCUTS["new-note"], true, "N", "N"],
    [CANVAS_SHORTCUTS.delete, false, "Delete", "Delete"],
  ] as const)("written for the platform: %o on Apple %s", (shortcut, apple, label, aria) => {
    expect(shortcutLabel(shortcut, apple)).toBe(label);
    expect(ariaKeyShortcut(shortcut, apple)).toBe(aria);
  });
});
