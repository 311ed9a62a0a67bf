import type { CanvasChild } from "../storage/records";
import type { Box } from "./connectionGeometry";

// How far outside a card an arrow end still binds to it.
export const BINDING_MARGIN = 16;

// The card an arrow end at `point` binds to: the topmost card (arrows skipped) whose box, grown
// by the margin on every side, holds the point. The engine makes the binding itself when the
// arrow is stored (engine/canvas/arrows.h); the interface uses this to show which card an end
// being drawn would attach to. Both read the shared table of cases.
export function bindingTargetAt(
  children: readonly CanvasChild[],
  boxOf: (id: string) => Box,
  point: { x: number; y: number },
  skip: ReadonlySet<string> = new Set(),
): string | null {
  for (let index = children.length - 1; index >= 0; index -= 1) {
    const child = children[index]!;
    if (skip.has(child.id)) continue;
    if (child.kind !== "canvas" && child.xynode.type === "arrow") continue;
    const box = boxOf(child.id);
    if (
      point.x >= box.x - BINDING_MARGIN &&
      point.y >= box.y - BINDING_MARGIN &&
      point.x <= box.x + box.width + BINDING_MARGIN &&
      point.y <= box.y + box.height + BINDING_MARGIN
    ) {
      return child.id;
    }
  }
  return null;
}
