import { useReactFlowStoreApi } from "@xyflow/react";
import { useEffect, useRef } from "react";
import type { CanvasChild } from "../storage/records";
import { drawTinyBoxes, tinyBoxes } from "./tinyBoxes";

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
    const boxes = tinyBoxes(children.filter((child) => !skip(child)));
    let frame = 0;
    const draw = () => {
      frame = 0;
      drawTinyBoxes(
        element,
        context,
        boxes,
        viewportStore.getState(),
        window.devicePixelRatio || 1,
      );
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
