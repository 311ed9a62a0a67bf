// What each kind of card can do: collapse, take the card colour, be renamed.
import type { CanvasChild } from "../storage/records";

// Kinds that can be shown collapsed.
const COLLAPSIBLE = new Set(["blockNote", "image", "file", "excerpt", "link", "sticky"]);
export function isCollapsible(child: CanvasChild): boolean {
  return child.kind !== "canvas" && COLLAPSIBLE.has(child.xynode.type);
}

// Kinds whose colour is the card colour set by `canvas.setColor`.
export function takesCardColor(child: CanvasChild): boolean {
  return child.kind === "canvas" || ["blockNote", "section"].includes(child.xynode.type);
}

// Kinds with a name of their own that the user can rename (stickies and text cards are named
// by their text).
export function isRenamable(child: CanvasChild): boolean {
  return child.kind === "canvas" || !["sticky", "text"].includes(child.xynode.type);
}

export function isCollapsed(child: CanvasChild): boolean {
  return child.kind !== "canvas" && child.collapsed === true;
}
