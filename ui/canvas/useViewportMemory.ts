import { getViewportForBounds, useReactFlow, type Viewport } from "@xyflow/react";
import { useCallback, useLayoutEffect, useRef } from "react";
import type { CanvasChild } from "../storage/records";
import { cardSize } from "./cardLook";
import {
  DEFAULT_VIEWPORT,
  MAX_ZOOM,
  MIN_ZOOM,
  readViewport,
  writeViewport,
} from "./viewportMemory";

export const FIT_PADDING = 0.2;
export const FIT_MAX_ZOOM = 1;

// The box around every card, or null for an empty canvas.
export function contentBounds(children: readonly CanvasChild[]) {
  if (children.length === 0) return null;
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const child of children) {
    const { x, y } = child.xynode.position;
    const size = cardSize(child);
    left = Math.min(left, x);
    top = Math.min(top, y);
    right = Math.max(right, x + size.width);
    bottom = Math.max(bottom, y + size.height);
  }
  return { x: left, y: top, width: right - left, height: bottom - top };
}

// Sets the view once per opened canvas: a canvas with cards fits them, an empty one starts at
// its stored viewport or the default. Returns the handler that stores the viewport at the end
// of every pan or zoom.
export function useViewportMemory(
  canvasId: string,
  children: readonly CanvasChild[],
  ready: boolean,
  container: () => HTMLElement | null,
): (event: unknown, viewport: Viewport) => void {
  const { setViewport } = useReactFlow();
  const placedFor = useRef<string | null>(null);

  useLayoutEffect(() => {
    if (!ready || placedFor.current === canvasId) return;
    placedFor.current = canvasId;
    const bounds = contentBounds(children);
    const element = container();
    if (bounds !== null && element !== null) {
      const viewport = getViewportForBounds(
        bounds,
        element.clientWidth,
        element.clientHeight,
        MIN_ZOOM,
        Math.min(FIT_MAX_ZOOM, MAX_ZOOM),
        FIT_PADDING,
      );
      void setViewport(viewport);
      return;
    }
    void setViewport(readViewport(window.localStorage, canvasId) ?? DEFAULT_VIEWPORT);
  }, [canvasId, children, ready, container, setViewport]);

  return useCallback(
    (_event: unknown, viewport: Viewport) => writeViewport(window.localStorage, canvasId, viewport),
    [canvasId],
  );
}
