import type { CanvasEntry } from "../storage/records";
import { canvasPath } from "./openTarget";

// How the view moves from one canvas to another: into a folder below, out to a canvas above,
// or sideways to one on another branch.
export type NavigationDirection = "in" | "out" | "side";

export function navigationDirection(
  canvases: ReadonlyMap<string, CanvasEntry>,
  from: string,
  to: string,
): NavigationDirection {
  if (canvasPath(canvases, to).some((canvas) => canvas.id === from)) return "in";
  if (canvasPath(canvases, from).some((canvas) => canvas.id === to)) return "out";
  return "side";
}
