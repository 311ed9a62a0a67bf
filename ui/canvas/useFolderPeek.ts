import { useReactFlow } from "@xyflow/react";
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { canvasChildren } from "../storage/mirror";
import type { CanvasChild } from "../storage/records";
import { useBridge } from "../storage/useBridge";
import { useWorkspaceStore } from "../storage/useWorkspaceStore";
import { loadPeekPictures, peekPan, type PeekClick, type PeekLayout } from "./folderPeek";
import { motionMs } from "./motion";

interface FolderPeekOptions {
  // The canvas's element: the view the peek must be seen in.
  wrapper: RefObject<HTMLDivElement | null>;
  // The card with this id on the open canvas, if any.
  lookup: (id: string) => CanvasChild | undefined;
  selectedIds: ReadonlySet<string>;
  // One user action (null on failure, told in a notice).
  run: <T>(command: string, args?: Record<string, unknown>) => Promise<T | null>;
  // Opens an item of the space: a folder as the canvas, a note (`focus`) over its canvas, any
  // other card revealed on its canvas.
  onOpenTarget: ((id: string, focus: boolean) => void) | undefined;
}

export interface FolderPeek {
  // The folder whose peek is open or loading, or null.
  readonly folderId: string | null;
  // The layout once loaded; null while the folder's open button shows it is loading.
  readonly layout: PeekLayout | null;
  // Opens the peek of `folderId` (a newer call supersedes one still loading).
  open(folderId: string): void;
  close(): void;
  // A click on a peeked card that is not edited in place.
  openFrom(action: Exclude<PeekClick, "edit">, child: CanvasChild): void;
  // Commits a peeked sticky's or text card's changed text, on the folder's canvas.
  commitText(id: string, text: string): void;
}

// The peek of one folder card: opened by a plain click on it, its cards fanned out above it as
// the engine lays them out. It opens once their pictures are decoded, then the view moves so
// that it can be seen; it stays while that folder is the only selected item.
export function useFolderPeek({
  wrapper,
  lookup,
  selectedIds,
  run,
  onOpenTarget,
}: FolderPeekOptions): FolderPeek {
  const client = useBridge();
  const store = useWorkspaceStore();
  const { getViewport, setCenter, fitBounds } = useReactFlow();
  const [state, setState] = useState<{ folderId: string; layout: PeekLayout | null } | null>(null);
  const request = useRef(0);

  const show = useCallback(
    (folderId: string, layout: PeekLayout) => {
      const folder = lookup(folderId);
      const rect = wrapper.current?.getBoundingClientRect();
      if (folder === undefined || rect === undefined) return;
      const area = {
        x: folder.xynode.position.x + layout.bounds.x,
        y: folder.xynode.position.y + layout.bounds.y,
        width: layout.bounds.width,
        height: layout.bounds.height,
      };
      const viewport = getViewport();
      const pan = peekPan(area, viewport, rect);
      const duration = motionMs(450);
      if (pan.kind === "center") void setCenter(pan.x, pan.y, { zoom: viewport.zoom, duration });
      else if (pan.kind === "fit") void fitBounds(area, { padding: 0.12, duration });
    },
    [lookup, wrapper, getViewport, setCenter, fitBounds],
  );

  const open = useCallback(
    (folderId: string) => {
      request.current += 1;
      const seq = request.current;
      setState((current) =>
        current?.folderId === folderId && current.layout !== null
          ? current
          : { folderId, layout: null },
      );
      client
        .invoke<{ peek: PeekLayout }>("canvas.folderPreview", { id: folderId })
        .then(async (answer) => {
          if (seq !== request.current) return;
          await loadPeekPictures(canvasChildren(store.getState().mirror, folderId), answer.peek);
          if (seq !== request.current) return;
          setState({ folderId, layout: answer.peek });
          show(folderId, answer.peek);
        })
        .catch((error: unknown) => {
          if (seq !== request.current) return;
          setState(null);
          console.warn("Reading a folder's peek failed", error);
        });
    },
    [client, store, show],
  );
  const close = useCallback(() => {
    request.current += 1;
    setState(null);
  }, []);

  const folderId = state?.folderId ?? null;
  useEffect(() => {
    if (folderId !== null && !(selectedIds.size === 1 && selectedIds.has(folderId))) close();
  }, [selectedIds, folderId, close]);

  const openFrom = useCallback(
    (action: Exclude<PeekClick, "edit">, child: CanvasChild) => {
      if (action === "link") {
        const url = child.xynode.data.url;
        if (typeof url === "string") window.open(url, "_blank", "noopener,noreferrer");
        return;
      }
      close();
      onOpenTarget?.(child.id, action === "note");
    },
    [close, onOpenTarget],
  );
  const commitText = useCallback(
    (id: string, text: string) => {
      if (folderId !== null) void run("canvas.commitText", { canvasId: folderId, id, text });
    },
    [run, folderId],
  );

  return { folderId, layout: state?.layout ?? null, open, close, openFrom, commitText };
}
