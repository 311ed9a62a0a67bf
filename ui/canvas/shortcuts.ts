// The keys of the canvas's actions, as the tooltips, menus and `aria-keyshortcuts` show them.
// The key handler (useCanvasKeys) must read each of these as its action: a test holds the two
// together.
import type { CanvasKey } from "./useCanvasKeys";

export interface Shortcut {
  key: string;
  // Cmd on Apple platforms, Ctrl elsewhere.
  cmd?: boolean;
  shift?: boolean;
  alt?: boolean;
}

export const CANVAS_SHORTCUTS = {
  undo: { key: "z", cmd: true },
  redo: { key: "z", cmd: true, shift: true },
  duplicate: { key: "d", cmd: true },
  lock: { key: "l", cmd: true, shift: true },
  color: { key: "c", shift: true },
  delete: { key: "Delete" },
  "open-note": { key: "Enter", cmd: true },
  escape: { key: "Escape" },
  "new-note": { key: "n" },
  "new-text": { key: "t" },
  "new-sticky": { key: "s" },
  "new-folder": { key: "f" },
  "arrow-tool": { key: "a" },
  "selection-tool": { key: "v" },
  "hand-tool": { key: "h" },
  shortcuts: { key: "?" },
  "put-in-folder": { key: "g", cmd: true },
  "wrap-in-section": { key: "g", cmd: true, shift: true },
  "move-out": { key: "d", cmd: true, shift: true },
} as const satisfies Partial<Record<Exclude<CanvasKey, null>, Shortcut>>;

// Opens the search box (handled by the screen around the canvas).
export const SEARCH_SHORTCUT: Shortcut = { key: "k", cmd: true };

// The shortcut in the form of the `aria-keyshortcuts` attribute ("Control+Shift+L",
// "Meta+Shift+L").
export function ariaKeyShortcut(shortcut: Shortcut, apple: boolean): string {
  const parts: string[] = [];
  if (shortcut.cmd === true) parts.push(apple ? "Meta" : "Control");
  if (shortcut.alt === true) parts.push("Alt");
  if (shortcut.shift === true) parts.push("Shift");
  parts.push(shortcut.key.length === 1 ? shortcut.key.toUpperCase() : shortcut.key);
  return parts.join("+");
}
