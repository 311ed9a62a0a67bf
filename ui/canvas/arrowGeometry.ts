// The geometry of free arrows, as the interface draws them. The engine holds the same rules
// (engine/canvas/arrows.h); both are checked against one table of cases
// (engine/canvas/testdata/arrows_and_connections.json), so what is drawn during a drag is
// what the engine stores at its end.
//
// An arrow runs from start S to end E and sags by `bend`: the curve is the quadratic Bézier
// S–C–E whose middle point lies `bend` units from the line S–E, on the right of the
// direction of travel for a positive bend (y grows downwards).

export interface Point {
  x: number;
  y: number;
}

export type ArrowStroke = "thin" | "bold" | "extra";
export type ArrowDash = "solid" | "dashed" | "dotted";
export type ArrowHeads = "none" | "end" | "both";

export const ARROW_STROKES: readonly ArrowStroke[] = ["thin", "bold", "extra"];
export const ARROW_DASHES: readonly ArrowDash[] = ["solid", "dashed", "dotted"];
export const ARROW_HEADS: readonly ArrowHeads[] = ["none", "end", "both"];

export const STROKE_WIDTHS: Readonly<Record<ArrowStroke, number>> = {
  thin: 2,
  bold: 3.5,
  extra: 6,
};

// Padding around the curve's extremes in the item's box.
export const ARROW_BOX_PADDING = 20;
// A bend handle dropped closer than this to the straight line makes the arrow straight.
export const MIN_HANDLE_BEND = 6;
// Shift snaps an end's direction to multiples of this angle.
export const SNAP_DEGREES = 15;

function lengthOf(start: Point, end: Point): number {
  return Math.hypot(end.x - start.x, end.y - start.y);
}

// The unit normal (−d.y, d.x)/|d| of d = end − start; (0, 0) when the ends coincide.
function normal(start: Point, end: Point): Point {
  const dx = end.x - start.x;
  const dy = end.y - start.y;
  const length = Math.hypot(dx, dy) || 1;
  return { x: -dy / length, y: dx / length };
}

function middle(start: Point, end: Point): Point {
  return { x: (start.x + end.x) / 2, y: (start.y + end.y) / 2 };
}

// The quadratic control point: the middle of S and E moved 2·bend along the normal.
export function curveControl(start: Point, end: Point, bend: number): Point {
  const m = middle(start, end);
  const n = normal(start, end);
  return { x: m.x + n.x * 2 * bend, y: m.y + n.y * 2 * bend };
}

// The curve's middle point, (S + 2C + E)/4: where the bend handle sits.
export function curveMidpoint(start: Point, end: Point, bend: number): Point {
  const m = middle(start, end);
  const n = normal(start, end);
  return { x: m.x + n.x * bend, y: m.y + n.y * bend };
}

// The bend whose curve passes through `point` at its middle: the point's signed distance from
// the line S–E. 0 when the ends coincide.
export function bendFromPoint(start: Point, end: Point, point: Point): number {
  const dx = end.x - start.x;
  const dy = end.y - start.y;
  const length = Math.hypot(dx, dy);
  if (length === 0) return 0;
  const m = middle(start, end);
  return ((point.x - m.x) * -dy + (point.y - m.y) * dx) / length;
}

// The bend a bend handle dropped at `pointer` gives: straight (exactly 0, never −0) when the
// pointer is within MIN_HANDLE_BEND of the line, else rounded (halves up, as Math.round).
export function handleBend(start: Point, end: Point, pointer: Point): number {
  const bend = bendFromPoint(start, end, pointer);
  return Math.abs(bend) < MIN_HANDLE_BEND ? 0 : Math.round(bend);
}

// The bend a straight arrow gets when it is made curved: a fifth of its length, rounded.
export function curvedBend(start: Point, end: Point): number {
  return Math.round(0.2 * lengthOf(start, end));
}

const fmt = (value: number) => String(Math.round(value * 100) / 100);

// The SVG path of the arrow's line: straight when bend is 0, else the quadratic curve.
export function arrowPath(start: Point, end: Point, bend: number): string {
  if (bend === 0) return `M${fmt(start.x)} ${fmt(start.y)}L${fmt(end.x)} ${fmt(end.y)}`;
  const c = curveControl(start, end, bend);
  return `M${fmt(start.x)} ${fmt(start.y)}Q${fmt(c.x)} ${fmt(c.y)} ${fmt(end.x)} ${fmt(end.y)}`;
}

// An open arrowhead at `tip`, pointing away from `from` (the other end of a straight arrow,
// the control point of a curved one): two strokes of 10 + 2.2·width at ±π/7.
export function arrowHead(tip: Point, from: Point, width: number): string {
  const angle = Math.atan2(tip.y - from.y, tip.x - from.x);
  const length = 10 + 2.2 * width;
  const wing = (turn: number) => ({
    x: tip.x - length * Math.cos(angle + turn),
    y: tip.y - length * Math.sin(angle + turn),
  });
  const a = wing(Math.PI / 7);
  const b = wing(-Math.PI / 7);
  return `M${fmt(a.x)} ${fmt(a.y)}L${fmt(tip.x)} ${fmt(tip.y)}L${fmt(b.x)} ${fmt(b.y)}`;
}

// The heads of an arrow as SVG paths: at the end for `end`, at both ends for `both`.
export function arrowHeads(
  start: Point,
  end: Point,
  bend: number,
  heads: ArrowHeads,
  width: number,
): string[] {
  if (heads === "none") return [];
  const control = bend === 0 ? null : curveControl(start, end, bend);
  const out = [arrowHead(end, control ?? start, width)];
  if (heads === "both") out.push(arrowHead(start, control ?? end, width));
  return out;
}

export interface ArrowBox {
  position: Point;
  width: number;
  height: number;
  // The ends relative to `position`.
  start: Point;
  end: Point;
}

// The extremes of one coordinate of the curve: the ends, plus the turning point when it lies
// strictly inside the curve.
function extremes(p0: number, p1: number, p2: number, bent: boolean): [number, number] {
  let low = Math.min(p0, p2);
  let high = Math.max(p0, p2);
  const denominator = p0 - 2 * p1 + p2;
  if (bent && denominator !== 0) {
    const t = (p0 - p1) / denominator;
    if (t > 0 && t < 1) {
      const value = (1 - t) * (1 - t) * p0 + 2 * (1 - t) * t * p1 + t * t * p2;
      low = Math.min(low, value);
      high = Math.max(high, value);
    }
  }
  return [low, high];
}

// The item geometry of an arrow with absolute ends: the curve's bounding box padded by
// ARROW_BOX_PADDING, and the ends relative to its corner.
export function arrowBox(start: Point, end: Point, bend: number): ArrowBox {
  const c = curveControl(start, end, bend);
  const bent = bend !== 0;
  const [minX, maxX] = extremes(start.x, c.x, end.x, bent);
  const [minY, maxY] = extremes(start.y, c.y, end.y, bent);
  const position = { x: minX - ARROW_BOX_PADDING, y: minY - ARROW_BOX_PADDING };
  return {
    position,
    width: maxX + ARROW_BOX_PADDING - position.x,
    height: maxY + ARROW_BOX_PADDING - position.y,
    start: { x: start.x - position.x, y: start.y - position.y },
    end: { x: end.x - position.x, y: end.y - position.y },
  };
}

// The SVG dash array of a stroke style at width w (undefined: solid). Dots are zero-length
// dashes drawn by round caps.
export function dashArray(dash: ArrowDash, width: number): string | undefined {
  if (dash === "dashed") return `${3 * width + 4} ${2 * width + 6}`;
  if (dash === "dotted") return `0 ${2 * width + 3}`;
  return undefined;
}

// The width of the transparent stroke that takes the pointer.
export function hitWidth(width: number): number {
  return Math.max(18, width + 12);
}

// The width of the halo of a selected arrow.
export function haloWidth(width: number): number {
  return width + 10;
}

// `point` turned about `origin` to the nearest multiple of SNAP_DEGREES, at the same distance.
export function snapAngle(origin: Point, point: Point): Point {
  const dx = point.x - origin.x;
  const dy = point.y - origin.y;
  const distance = Math.hypot(dx, dy);
  if (distance === 0) return { ...point };
  const step = (SNAP_DEGREES * Math.PI) / 180;
  const angle = Math.round(Math.atan2(dy, dx) / step) * step;
  return { x: origin.x + distance * Math.cos(angle), y: origin.y + distance * Math.sin(angle) };
}
