import type { Box } from "./connectionGeometry";

// One alignment guide: a line at `at` on `axis` ("x" is a vertical line at x = at), drawn from
// `from` to `to` along the other axis.
export interface Guide {
  readonly axis: "x" | "y";
  readonly at: number;
  readonly from: number;
  readonly to: number;
}

export interface Snap {
  // The shift that aligns the moving box (0 on an axis with nothing within reach).
  readonly dx: number;
  readonly dy: number;
  readonly guides: readonly Guide[];
}

// A card counts as lying on a guide when one of its lines is this close to it.
const ON_GUIDE = 0.5;

const linesX = (box: Box) => [box.x, box.x + box.width / 2, box.x + box.width];
const linesY = (box: Box) => [box.y, box.y + box.height / 2, box.y + box.height];

function nearest(
  moving: readonly number[],
  others: readonly Box[],
  lines: (box: Box) => number[],
  reach: number,
): { shift: number; at: number } | null {
  let best: { shift: number; at: number } | null = null;
  for (const other of others) {
    for (const line of lines(other)) {
      for (const own of moving) {
        const shift = line - own;
        if (Math.abs(shift) <= reach && (best === null || Math.abs(shift) < Math.abs(best.shift))) {
          best = { shift, at: line };
        }
      }
    }
  }
  return best;
}

function guide(
  axis: "x" | "y",
  at: number,
  moved: Box,
  others: readonly Box[],
  lines: (box: Box) => number[],
): Guide {
  const start = (box: Box) => (axis === "x" ? box.y : box.x);
  const end = (box: Box) => (axis === "x" ? box.y + box.height : box.x + box.width);
  let from = start(moved);
  let to = end(moved);
  for (const other of others) {
    if (!lines(other).some((line) => Math.abs(line - at) <= ON_GUIDE)) continue;
    from = Math.min(from, start(other));
    to = Math.max(to, end(other));
  }
  return { axis, at, from, to };
}

// Snapping of a dragged group: on each axis the three lines of the moving box (left, centre,
// right; top, middle, bottom) are compared with the three lines of every other box, and the
// smallest distance within `reach` (6 screen pixels, in canvas units) shifts the whole group.
// Each matched line gets a guide spanning the moving box and every card lying on it.
export function snapMove(moving: Box, others: readonly Box[], reach: number): Snap {
  const x = nearest(linesX(moving), others, linesX, reach);
  const y = nearest(linesY(moving), others, linesY, reach);
  const dx = x?.shift ?? 0;
  const dy = y?.shift ?? 0;
  const moved = { ...moving, x: moving.x + dx, y: moving.y + dy };
  const guides: Guide[] = [];
  if (x !== null) guides.push(guide("x", x.at, moved, others, linesX));
  if (y !== null) guides.push(guide("y", y.at, moved, others, linesY));
  return { dx, dy, guides };
}

// The smallest box holding every box (null for none).
export function unionBox(boxes: readonly Box[]): Box | null {
  if (boxes.length === 0) return null;
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const box of boxes) {
    left = Math.min(left, box.x);
    top = Math.min(top, box.y);
    right = Math.max(right, box.x + box.width);
    bottom = Math.max(bottom, box.y + box.height);
  }
  return { x: left, y: top, width: right - left, height: bottom - top };
}
