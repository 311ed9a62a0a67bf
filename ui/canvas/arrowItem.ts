import type { CanvasChild } from "../storage/records";
import {
  ARROW_DASHES,
  ARROW_HEADS,
  ARROW_STROKES,
  type ArrowDash,
  type ArrowHeads,
  type ArrowStroke,
  type Point,
} from "./arrowGeometry";
import { DEFAULT_ARROW_STYLE, NAMED_ARROW_COLORS } from "./arrowStyle";

// An arrow item as it is drawn: its ends in absolute canvas units and its look, every field
// read with a fallback so a damaged record still draws.
export interface DrawnArrow {
  id: string;
  // The item's position; `start` and `end` are absolute (position + the stored offsets).
  position: Point;
  start: Point;
  end: Point;
  bend: number;
  color: string;
  stroke: ArrowStroke;
  dash: ArrowDash;
  heads: ArrowHeads;
  locked: boolean;
}

function pointOf(value: unknown, fallback: Point): Point {
  if (typeof value !== "object" || value === null) return fallback;
  const { x, y } = value as { x?: unknown; y?: unknown };
  return typeof x === "number" && typeof y === "number" && Number.isFinite(x + y)
    ? { x, y }
    : fallback;
}

function pick<T extends string>(allowed: readonly T[], value: unknown, fallback: T): T {
  return (allowed as readonly unknown[]).includes(value) ? (value as T) : fallback;
}

export function isArrowItem(child: CanvasChild | null | undefined): boolean {
  return child != null && child.kind === "node" && child.xynode.type === "arrow";
}

// The arrow an item holds; null for any other item. An arrow without ends runs across its
// default box.
export function drawnArrow(child: CanvasChild): DrawnArrow | null {
  if (child.kind !== "node" || child.xynode.type !== "arrow") return null;
  const { position, data } = child.xynode;
  const start = pointOf(data.start, { x: 20, y: 20 });
  const end = pointOf(data.end, { x: 140, y: 20 });
  const bend = typeof data.bend === "number" && Number.isFinite(data.bend) ? data.bend : 0;
  return {
    id: child.id,
    position,
    start: { x: position.x + start.x, y: position.y + start.y },
    end: { x: position.x + end.x, y: position.y + end.y },
    bend,
    color: typeof data.color === "string" ? data.color : DEFAULT_ARROW_STYLE.color,
    stroke: pick(ARROW_STROKES, data.stroke, DEFAULT_ARROW_STYLE.stroke),
    dash: pick(ARROW_DASHES, data.dash, DEFAULT_ARROW_STYLE.dash),
    heads: pick(ARROW_HEADS, data.heads, DEFAULT_ARROW_STYLE.heads),
    locked: child.locked === true,
  };
}

// The hex a colour shows as in the picker: a named colour as its hex.
export function arrowColorHex(color: string): string {
  return (NAMED_ARROW_COLORS[color] ?? color).toLowerCase();
}

// The CSS colour an arrow is drawn in. The default ink and the named colours follow the theme
// (the ink must stay readable on a dark canvas); any other colour is drawn as it is.
export function arrowPaint(color: string): string {
  const lower = color.toLowerCase();
  if (lower === "#1e1e1e" || lower === "ink") return "var(--arrow-ink)";
  if (color in NAMED_ARROW_COLORS) return `var(--arrow-${color})`;
  return color;
}
