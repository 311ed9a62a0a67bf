import { useCallback, useRef, useState } from "react";
import { flushSync } from "react-dom";
import type { WorkspaceStore } from "../storage/workspaceStore";
import type { BridgeClient } from "../bridge/client";
import { navigationDirection } from "./canvasNavigation";
import { prefersReducedMotion } from "./motion";

type TransitionDocument = Document & {
  startViewTransition?: (update: () => void) => { finished: Promise<void> };
};

// The open canvas. Going to another one asks the session for a checkpoint (a save and an
// automatic version of what was left) and, where view transitions exist and motion is welcome,
// animates the change: into a folder, out to a canvas above, or sideways. `setOpenCanvas` is
// for choices that are not navigation (the start canvas, a removed folder's fallback).
export function useCanvasNavigation(client: BridgeClient, store: WorkspaceStore) {
  const [canvasId, setOpenCanvas] = useState<string | null>(null);
  const current = useRef(canvasId);
  current.current = canvasId;

  const openCanvas = useCallback(
    (next: string) => {
      const from = current.current;
      if (from === next) return;
      if (from !== null) {
        client.invoke("session.checkpoint", {}).catch((error: unknown) => {
          console.warn("The checkpoint on leaving a canvas failed", error);
        });
      }
      const doc = document as TransitionDocument;
      if (
        from === null ||
        typeof doc.startViewTransition !== "function" ||
        prefersReducedMotion()
      ) {
        setOpenCanvas(next);
        return;
      }
      const root = document.documentElement;
      root.dataset.nav = navigationDirection(store.getState().mirror.canvases, from, next);
      const transition = doc.startViewTransition.call(doc, () => {
        flushSync(() => setOpenCanvas(next));
      });
      const done = () => delete root.dataset.nav;
      transition.finished.then(done, done);
    },
    [client, store],
  );

  return { canvasId, openCanvas, setOpenCanvas };
}
