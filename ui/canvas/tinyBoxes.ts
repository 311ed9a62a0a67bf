// The far-out drawing of a big canvas as plain functions, shared by the tiny layer and the
// page's first frame (app/firstFrame.ts), which draws before React and xyflow have loaded.
import type { CanvasChild } from "../storage/records";
import { folderLook, stickyLook } from "./cardColors";
import { cardSize } from "./cardSizes";

export type Detail = "near" | "far" | "tiny";

// Drawing simplifies when zoomed far out; on big canvases more so.
export function levelOfDetail(zoom: number, cardCount: number): Detail {
  if (zoom < 0.25 && cardCount > 200) return "tiny";
  return zoom < 0.5 ? "far" : "near";
}

// The colour a card's box has when seen from far away.
export function tinyColor(child: CanvasChild): string {
  if (child.kind === "canvas") return folderLook(child.id, child.xynode.data).body;
  if (child.xynode.type === "sticky") return stickyLook(child.xynode.data).background;
  if (child.xynode.type === "text") return "rgba(44, 41, 32, 0.25)";
  return "#ffffff";
}

export interface TinyBox {
  x: number;
  y: number;
  width: number;
  height: number;
  color: string;
}

// Records are immutable, so a card's box is kept for as long as its record lives: the layer
// rebuilds its list whenever the cards or the cards waiting to become elements change.
const boxCache = new WeakMap<CanvasChild, TinyBox>();

export function tinyBoxes(children: readonly CanvasChild[]): TinyBox[] {
  return children.map((child) => {
    let box = boxCache.get(child);
    if (box === undefined) {
      box = { ...child.xynode.position, ...cardSize(child), color: tinyColor(child) };
      boxCache.set(child, box);
    }
    return box;
  });
}

// The view as xyflow keeps it: [x, y, zoom] and the size of the pane in CSS pixels.
export interface TinyView {
  transform: readonly [number, number, number];
  width: number;
  height: number;
}

// Draws `boxes` onto `element` for `view`, sizing its backing store to the screen's pixel ratio
// first. Boxes outside the view are skipped; the rest share as few style changes as possible.
export function drawTinyBoxes(
  element: HTMLCanvasElement,
  context: CanvasRenderingContext2D,
  boxes: readonly TinyBox[],
  view: TinyView,
  ratio: number,
): void {
  const [tx, ty, zoom] = view.transform;
  const { width, height } = view;
  if (element.width !== Math.round(width * ratio)) element.width = Math.round(width * ratio);
  if (element.height !== Math.round(height * ratio)) element.height = Math.round(height * ratio);
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.clearRect(0, 0, width, height);
  const left = -tx / zoom;
  const top = -ty / zoom;
  const right = left + width / zoom;
  const bottom = top + height / zoom;
  let color = "";
  context.strokeStyle = "rgba(0, 0, 0, 0.12)";
  context.lineWidth = 1;
  for (const box of boxes) {
    if (box.x > right || box.y > bottom || box.x + box.width < left) continue;
    if (box.y + box.height < top) continue;
    if (box.color !== color) {
      color = box.color;
      context.fillStyle = color;
    }
    const x = box.x * zoom + tx;
    const y = box.y * zoom + ty;
    context.fillRect(x, y, box.width * zoom, box.height * zoom);
    context.strokeRect(x, y, box.width * zoom, box.height * zoom);
  }
}

// The topmost card under a canvas point, or null.
export function cardAt(
  children: readonly CanvasChild[],
  point: { x: number; y: number },
): CanvasChild | null {
  for (let index = children.length - 1; index >= 0; index -= 1) {
    const child = children[index]!;
    const { x, y } = child.xynode.position;
    const size = cardSize(child);
    if (point.x >= x && point.x <= x + size.width && point.y >= y && point.y <= y + size.height) {
      return child;
    }
  }
  return null;
}
