import { curvedBend, type Point } from "./arrowGeometry";
import type { ArrowStyle } from "./arrowStyle";

// A press released closer than this (screen pixels) to where it started draws a default arrow.
export const MIN_DRAW_DISTANCE = 12;
// The default arrow: this far to the right of the press.
export const DEFAULT_ARROW_RUN: Point = { x: 160, y: 0 };

// The arrow a finished drawing makes, as the arguments of canvas.addArrow: a short drag gives
// the default arrow from the press; a curved style bends it by a fifth of its length.
export function newArrowArgs(
  start: Point,
  end: Point,
  screenDistance: number,
  style: ArrowStyle,
): {
  start: Point;
  end: Point;
  bend: number;
  color: string;
  stroke: string;
  dash: string;
  heads: string;
} {
  const to =
    screenDistance < MIN_DRAW_DISTANCE
      ? { x: start.x + DEFAULT_ARROW_RUN.x, y: start.y + DEFAULT_ARROW_RUN.y }
      : end;
  return {
    start,
    end: to,
    bend: style.curved ? curvedBend(start, to) : 0,
    color: style.color,
    stroke: style.stroke,
    dash: style.dash,
    heads: style.heads,
  };
}
