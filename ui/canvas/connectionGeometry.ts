import { getBezierPath, Position } from "@xyflow/react";

export interface Box {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
}

export type Side = "top" | "right" | "bottom" | "left";

export interface ConnectionSides {
  readonly from: { readonly x: number; readonly y: number };
  readonly fromSide: Side;
  readonly to: { readonly x: number; readonly y: number };
  readonly toSide: Side;
}

// Where a connection leaves its source and enters its target: the middles of facing sides.
// It runs horizontally when asked to go sideways and the boxes do not overlap horizontally,
// or when the centres lie further apart across than down (each distance relative to the two
// boxes' combined size); otherwise vertically. The engine keeps the same rule
// (engine/canvas/connections.h); both read engine/canvas/testdata/arrows_and_connections.json.
export function connectionSides(a: Box, b: Box, sideways: boolean): ConnectionSides {
  const dx = b.x + b.width / 2 - (a.x + a.width / 2);
  const dy = b.y + b.height / 2 - (a.y + a.height / 2);
  const overlapX = !(b.x >= a.x + a.width || a.x >= b.x + b.width);
  const across =
    (sideways && !overlapX) ||
    Math.abs(dx) / Math.max(1, a.width + b.width) >=
      Math.abs(dy) / Math.max(1, a.height + b.height);
  const middleY = (box: Box) => box.y + box.height / 2;
  const middleX = (box: Box) => box.x + box.width / 2;
  if (across) {
    return dx >= 0
      ? {
          from: { x: a.x + a.width, y: middleY(a) },
          fromSide: "right",
          to: { x: b.x, y: middleY(b) },
          toSide: "left",
        }
      : {
          from: { x: a.x, y: middleY(a) },
          fromSide: "left",
          to: { x: b.x + b.width, y: middleY(b) },
          toSide: "right",
        };
  }
  return dy >= 0
    ? {
        from: { x: middleX(a), y: a.y + a.height },
        fromSide: "bottom",
        to: { x: middleX(b), y: b.y },
        toSide: "top",
      }
    : {
        from: { x: middleX(a), y: a.y },
        fromSide: "top",
        to: { x: middleX(b), y: b.y + b.height },
        toSide: "bottom",
      };
}

const POSITIONS: Record<Side, Position> = {
  top: Position.Top,
  right: Position.Right,
  bottom: Position.Bottom,
  left: Position.Left,
};

export interface ConnectionCurve {
  readonly path: string;
  // The curve's middle, where the label and the toolbar sit.
  readonly middle: { readonly x: number; readonly y: number };
}

// The cubic curve leaving and entering perpendicular to the sides, with the graph view's
// standard curvature.
export function connectionCurve(sides: ConnectionSides): ConnectionCurve {
  const [path, x, y] = getBezierPath({
    sourceX: sides.from.x,
    sourceY: sides.from.y,
    sourcePosition: POSITIONS[sides.fromSide],
    targetX: sides.to.x,
    targetY: sides.to.y,
    targetPosition: POSITIONS[sides.toSide],
    curvature: 0.25,
  });
  return { path, middle: { x, y } };
}

// A closed 16 × 16 triangle with its tip at `tip`, pointing along the side it enters.
export function connectionHead(tip: { x: number; y: number }, side: Side): string {
  const half = 8;
  const length = 16;
  // The direction the line travels as it reaches `tip`: into the box through `side`.
  const [ux, uy] =
    side === "left" ? [1, 0] : side === "right" ? [-1, 0] : side === "top" ? [0, 1] : [0, -1];
  const bx = tip.x - ux * length;
  const by = tip.y - uy * length;
  const px = -uy * half;
  const py = ux * half;
  return `M${tip.x},${tip.y}L${bx + px},${by + py}L${bx - px},${by - py}Z`;
}
