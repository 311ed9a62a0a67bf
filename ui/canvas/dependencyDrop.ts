import type { CanvasChild } from "../storage/records";
import type { Box } from "./connectionGeometry";
import { canDependOn, type EdgeRecord } from "./connections";

// The card that dragged cards would hang off if dropped at `point`: when every dragged card is
// an excerpt, sticky or file card, the topmost excerpt or sticky under the point that is not
// dragged, provided each dragged card may depend on it. Null otherwise.
export function dependencyTargetAt(
  children: readonly CanvasChild[],
  byId: ReadonlyMap<string, CanvasChild>,
  edges: readonly EdgeRecord[],
  boxOf: (id: string) => Box,
  point: { x: number; y: number },
  draggedIds: readonly string[],
): string | null {
  if (draggedIds.length === 0) return null;
  const dragged = new Set(draggedIds);
  for (let index = children.length - 1; index >= 0; index -= 1) {
    const child = children[index]!;
    if (dragged.has(child.id) || child.kind === "canvas") continue;
    const type = child.xynode.type;
    if (type !== "excerpt" && type !== "sticky") continue;
    const box = boxOf(child.id);
    if (
      point.x < box.x ||
      point.y < box.y ||
      point.x > box.x + box.width ||
      point.y > box.y + box.height
    ) {
      continue;
    }
    // The topmost card under the pointer decides: one that refuses is no target.
    return draggedIds.every((id) => canDependOn(byId, edges, child.id, id)) ? child.id : null;
  }
  return null;
}

// The folder card under `point` that dragged cards would move into: the topmost folder on the
// canvas that is not itself dragged. Folders win over card targets.
export function folderTargetAt(
  children: readonly CanvasChild[],
  boxOf: (id: string) => Box,
  point: { x: number; y: number },
  draggedIds: readonly string[],
): string | null {
  const dragged = new Set(draggedIds);
  for (let index = children.length - 1; index >= 0; index -= 1) {
    const child = children[index]!;
    if (child.kind !== "canvas" || dragged.has(child.id)) continue;
    const box = boxOf(child.id);
    if (
      point.x >= box.x &&
      point.y >= box.y &&
      point.x <= box.x + box.width &&
      point.y <= box.y + box.height
    ) {
      return child.id;
    }
  }
  return null;
}
