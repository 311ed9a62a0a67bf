import { useEffect, useRef } from "react";

export interface CanvasKeyActions {
  undo(): void;
  redo(): void;
  deleteSelection(): void;
}

export function isApplePlatform(): boolean {
  const platform =
    (navigator as Navigator & { userAgentData?: { platform?: string } }).userAgentData?.platform ??
    navigator.platform ??
    "";
  return /mac|iphone|ipad|ipod/i.test(platform);
}

// Keys typed into a field belong to the field.
export function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  return ["INPUT", "TEXTAREA", "SELECT"].includes(target.tagName);
}

export type CanvasKey = "undo" | "redo" | "delete" | null;

// Which canvas action a key press asks for. Cmd is Cmd on Apple platforms, Ctrl elsewhere.
export function canvasKeyOf(
  event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">,
  apple: boolean,
): CanvasKey {
  const command = apple ? event.metaKey : event.ctrlKey;
  const other = apple ? event.ctrlKey : event.metaKey;
  const key = event.key.toLowerCase();
  if (command && !other && !event.altKey) {
    if (key === "z") return event.shiftKey ? "redo" : "undo";
    if (key === "y" && !event.shiftKey) return "redo";
    return null;
  }
  if (!command && !other && !event.altKey && (key === "delete" || key === "backspace")) {
    return "delete";
  }
  return null;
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
      event.preventDefault();
      if (action === "undo") latest.current.undo();
      else if (action === "redo") latest.current.redo();
      else latest.current.deleteSelection();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}
