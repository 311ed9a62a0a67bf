import { useReactFlowStoreApi } from "@xyflow/react";
import { useEffect, useRef } from "react";
import type { CanvasChild } from "../storage/records";
import { cardSize, folderLook, stickyLook } from "./cardLook";

// The colour a card's box has when seen from far away.
export function tinyColor(child: CanvasChild): string {
  if (child.kind === "canvas") return folderLook(child.id, child.xynode.data).body;
  if (child.xynode.type === "sticky") return stickyLook(child.xynode.data).background;
  if (child.xynode.type === "text") return "rgba(44, 41, 32, 0.25)";
  return "#ffffff";
}

interface TinyLayerProps {
  children: readonly CanvasChild[];
  // Cards drawn as view nodes instead (selected or moving).
  skip(child: CanvasChild): boolean;
}

// Far out on a big canvas, thousands of cards are drawn as plain boxes on one 2D canvas
// instead of one element each, so panning and zooming stay within a frame. Redraws on every
// change of the view (once per animation frame) and of the cards.
export function TinyLayer({ children, skip }: TinyLayerProps) {
  const { viewportStore } = useReactFlowStoreApi();
  const canvas = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const element = canvas.current;
    const context = element?.getContext("2d");
    if (element === null || context === null || context === undefined) return;
    const boxes = children
      .filter((child) => !skip(child))
      .map((child) => ({ ...child.xynode.position, ...cardSize(child), color: tinyColor(child) }));
    let frame = 0;
    const draw = () => {
      frame = 0;
      const { transform, width, height } = viewportStore.getState();
      const [tx, ty, zoom] = transform;
      const ratio = window.devicePixelRatio || 1;
      if (element.width !== Math.round(width * ratio)) element.width = Math.round(width * ratio);
      if (element.height !== Math.round(height * ratio))
        element.height = Math.round(height * ratio);
      context.setTransform(ratio, 0, 0, ratio, 0, 0);
      context.clearRect(0, 0, width, height);
      // Boxes outside the view are skipped; the rest share as few style changes as possible.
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
    };
    draw();
    const unsubscribe = viewportStore.subscribe(() => {
      if (frame === 0) frame = requestAnimationFrame(draw);
    });
    return () => {
      unsubscribe();
      if (frame !== 0) cancelAnimationFrame(frame);
    };
  }, [children, skip, viewportStore]);

  return <canvas ref={canvas} className="tiny-layer" aria-hidden="true" />;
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
