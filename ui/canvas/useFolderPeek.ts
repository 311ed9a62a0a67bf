import { useCallback, useRef, useState } from "react";
import { useBridge } from "../storage/useBridge";
import type { PeekLayout } from "./folderPeek";

export interface FolderPeekState {
  // The folder whose peek is open or loading, or null.
  readonly folderId: string | null;
  // The layout once loaded; null while the folder's open button shows it is loading.
  readonly layout: PeekLayout | null;
  // Opens the peek of `folderId` (a newer call supersedes one still loading).
  open(folderId: string): void;
  close(): void;
}

// The peek of one folder card: its cards fanned out above it, as the engine lays them out.
// `prepare` loads what the peeked cards draw (their pictures) before the peek shows; `onShown`
// is told once it shows.
export function useFolderPeek(
  prepare: (folderId: string, layout: PeekLayout) => Promise<void>,
  onShown: (folderId: string, layout: PeekLayout) => void,
) {
  const client = useBridge();
  const [state, setState] = useState<{ folderId: string; layout: PeekLayout | null } | null>(null);
  const request = useRef(0);
  const shown = useRef(onShown);
  shown.current = onShown;
  const prepared = useRef(prepare);
  prepared.current = prepare;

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
          await prepared.current(folderId, answer.peek);
          if (seq !== request.current) return;
          setState({ folderId, layout: answer.peek });
          shown.current(folderId, answer.peek);
        })
        .catch((error: unknown) => {
          if (seq !== request.current) return;
          setState(null);
          console.warn("Reading a folder's peek failed", error);
        });
    },
    [client],
  );
  const close = useCallback(() => {
    request.current += 1;
    setState(null);
  }, []);

  return {
    folderId: state?.folderId ?? null,
    layout: state?.layout ?? null,
    open,
    close,
  } satisfies FolderPeekState;
}
