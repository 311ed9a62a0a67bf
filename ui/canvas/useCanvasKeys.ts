import { useEffect, useRef } from "react";

export type CanvasKey =
  | "undo"
  | "redo"
  | "delete"
  | "duplicate"
  | "lock"
  | "color"
  | "enter"
  | "open-note"
  | "escape"
  | "new-note"
  | "new-text"
  | "new-sticky"
  | "new-folder"
  | "arrow-tool"
  | "selection-tool"
  | "hand-tool"
  | "shortcuts"
  | "put-in-folder"
  | "wrap-in-section"
  | "move-out"
  | null;

export type CanvasKeyActions = Record<Exclude<CanvasKey, null>, () => void>;

export function isApplePlatform(): boolean {
  const platform =
    (navigator as Navigator & { userAgentData?: { platform?: string } }).userAgentData?.platform ??
    navigator.platform ??
    "";
  return /mac|iphone|ipad|ipod/i.test(platform);
}

// How a shortcut is written for the user: Apple's symbols on Apple platforms ("⇧⌘L"), words
// joined by "+" elsewhere ("Ctrl+Shift+L"). `cmd` is Cmd on Apple platforms, Ctrl elsewhere.
export function shortcutLabel(
  shortcut: { key: string; cmd?: boolean; shift?: boolean; alt?: boolean },
  apple: boolean,
): string {
  const key = shortcut.key.length === 1 ? shortcut.key.toUpperCase() : shortcut.key;
  if (apple) {
    return `${shortcut.alt === true ? "⌥" : ""}${shortcut.shift === true ? "⇧" : ""}${
      shortcut.cmd === true ? "⌘" : ""
    }${key}`;
  }
  const parts: string[] = [];
  if (shortcut.cmd === true) parts.push("Ctrl");
  if (shortcut.alt === true) parts.push("Alt");
  if (shortcut.shift === true) parts.push("Shift");
  parts.push(key);
  return parts.join("+");
}

// Keys typed into a field belong to the field.
export function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  return ["INPUT", "TEXTAREA", "SELECT"].includes(target.tagName);
}

// Which canvas action a key press asks for. Cmd is Cmd on Apple platforms, Ctrl elsewhere.
export function canvasKeyOf(
  event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">,
  apple: boolean,
): CanvasKey {
  const command = apple ? event.metaKey : event.ctrlKey;
  const other = apple ? event.ctrlKey : event.metaKey;
  const key = event.key.toLowerCase();
  if (event.altKey || other) return null;
  if (command) {
    if (key === "z") return event.shiftKey ? "redo" : "undo";
    if (key === "y" && !event.shiftKey) return "redo";
    if (key === "d") return event.shiftKey ? "move-out" : "duplicate";
    if (key === "g") return event.shiftKey ? "wrap-in-section" : "put-in-folder";
    if (key === "l" && event.shiftKey) return "lock";
    if (key === "enter" && !event.shiftKey) return "open-note";
    return null;
  }
  if (key === "delete" || key === "backspace") return "delete";
  if (key === "escape") return "escape";
  // "?" needs Shift on most layouts and none on others.
  if (key === "?") return "shortcuts";
  if (event.shiftKey) return key === "c" ? "color" : null;
  if (key === "enter") return "enter";
  const create: Record<string, CanvasKey> = {
    n: "new-note",
    t: "new-text",
    s: "new-sticky",
    f: "new-folder",
    a: "arrow-tool",
    v: "selection-tool",
    h: "hand-tool",
  };
  return create[key] ?? null;
}

// One window-level key handler while the canvas is open.
export function useCanvasKeys(actions: CanvasKeyActions): void {
  const latest = useRef(actions);
  useEffect(() => {
    latest.current = actions;
  });
  useEffect(() => {
    const apple = isApplePlatform();
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented || isEditableTarget(event.target)) return;
      const action = canvasKeyOf(event, apple);
      if (action === null) return;
      // Enter on a focused button or link belongs to it.
      if (
        (action === "enter" || action === "open-note") &&
        event.target instanceof HTMLElement &&
        ["BUTTON", "A"].includes(event.target.tagName)
      ) {
        return;
      }
      event.preventDefault();
      latest.current[action]();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}
