import type { CanvasChild } from "../storage/records";
import type { Point } from "./arrowGeometry";
import { drawnArrow } from "./arrowItem";
import { cardSize } from "./cardSizes";
import type { DraggedPosition } from "./flowNodes";

export interface FollowedArrow {
  // The arrow record the geometry was computed from.
  base: CanvasChild;
  start: Point;
  end: Point;
  bend: number;
}

interface Binding {
  id: string;
  x: number;
  y: number;
}

function bindingOf(value: unknown): Binding | null {
  if (typeof value !== "object" || value === null) return null;
  const { id, x, y } = value as { id?: unknown; x?: unknown; y?: unknown };
  return typeof id === "string" && typeof x === "number" && typeof y === "number"
    ? { id, x, y }
    : null;
}

// The arrows bound to each card, by card id.
export function arrowsByCard(children: readonly CanvasChild[]): Map<string, CanvasChild[]> {
  const index = new Map<string, CanvasChild[]>();
  for (const child of children) {
    if (child.kind !== "node" || child.xynode.type !== "arrow") continue;
    const ids = new Set<string>();
    for (const key of ["startBinding", "endBinding"]) {
      const binding = bindingOf(child.xynode.data[key]);
      if (binding !== null) ids.add(binding.id);
    }
    for (const id of ids) {
      const list = index.get(id);
      if (list === undefined) index.set(id, [child]);
      else list.push(child);
    }
  }
  return index;
}

// Where the arrows bound to cards that are being dragged are drawn meanwhile: each bound end at
// its binding's point of the card's dragged box, the other end where it is, the bend kept.
// Locked arrows and arrows dragged themselves stay as they are; so does everything once the
// engine's records have replaced the dragged ones (a held position whose base is old).
export function followedArrows(
  byCard: ReadonlyMap<string, readonly CanvasChild[]>,
  byId: ReadonlyMap<string, CanvasChild>,
  dragged: ReadonlyMap<string, DraggedPosition>,
): Map<string, FollowedArrow> {
  const moving = new Map<string, { x: number; y: number; width: number; height: number }>();
  for (const [id, entry] of dragged) {
    const record = byId.get(id);
    if (record === undefined || entry.base !== record) continue;
    moving.set(id, { ...entry.position, ...cardSize(record) });
  }
  const out = new Map<string, FollowedArrow>();
  for (const cardId of moving.keys()) {
    for (const child of byCard.get(cardId) ?? []) {
      if (out.has(child.id) || moving.has(child.id)) continue;
      const arrow = drawnArrow(child);
      if (arrow === null || arrow.locked) continue;
      const place = (key: string, fallback: Point) => {
        const binding = bindingOf(child.xynode.data[key]);
        const box = binding === null ? undefined : moving.get(binding.id);
        return box === undefined || binding === null
          ? fallback
          : { x: box.x + binding.x * box.width, y: box.y + binding.y * box.height };
      };
      out.set(child.id, {
        base: child,
        start: place("startBinding", arrow.start),
        end: place("endBinding", arrow.end),
        bend: arrow.bend,
      });
    }
  }
  return out;
}
