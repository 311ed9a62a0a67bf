import { canvasChildren, type Mirror } from "./mirror";
import type { CanvasChild } from "./records";

// A selector of one canvas's children that returns the previous array while the canvas and
// every child keep their objects, so a patch elsewhere in the document re-renders nothing
// here. One selector per view (it remembers one answer).
export function createCanvasChildrenSelector(): (
  mirror: Mirror,
  canvasId: string,
) => readonly CanvasChild[] {
  let lastCanvasId: string | null = null;
  let lastCanvas: unknown = null;
  let lastMirror: Mirror | null = null;
  let lastChildren: readonly CanvasChild[] = [];
  return (mirror, canvasId) => {
    // The mirror is immutable: the same mirror has the same children (the view asks on every
    // render, and a big canvas has thousands of them to compare).
    if (mirror === lastMirror && canvasId === lastCanvasId) return lastChildren;
    lastMirror = mirror;
    const canvas = mirror.canvases.get(canvasId);
    if (canvasId === lastCanvasId && canvas === lastCanvas) {
      // Same canvas object: same ids in the same order; a child may still have changed.
      let same = true;
      const ids = canvas?.itemIds ?? [];
      let index = 0;
      for (const id of ids) {
        const child = mirror.items.get(id) ?? mirror.canvases.get(id);
        if (child === undefined) continue;
        if (lastChildren[index] !== child) {
          same = false;
          break;
        }
        index += 1;
      }
      if (same && index === lastChildren.length) return lastChildren;
    }
    lastCanvasId = canvasId;
    lastCanvas = canvas;
    lastChildren = canvasChildren(mirror, canvasId);
    return lastChildren;
  };
}
