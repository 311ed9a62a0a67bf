import type { Viewport } from "@xyflow/react";
import { useCallback } from "react";
import { readViewport, writeViewport, type ViewportRecord } from "./viewportMemory";

export function storedViewport(canvasId: string): () => ViewportRecord | null {
  return () => readViewport(window.localStorage, canvasId);
}

// Stores the viewport at the end of every pan or zoom.
export function useViewportMemory(canvasId: string): (event: unknown, viewport: Viewport) => void {
  return useCallback(
    (_event: unknown, viewport: Viewport) => writeViewport(window.localStorage, canvasId, viewport),
    [canvasId],
  );
}
