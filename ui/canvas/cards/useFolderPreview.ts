import { useEffect, useState } from "react";
import type { CanvasEntry } from "../../storage/records";
import { useBridge } from "../../storage/useBridge";

export interface FolderSheet {
  readonly id: string;
  // Units above the folder card's top and from its left, and the turn in degrees.
  readonly above: number;
  readonly left: number;
  readonly degrees: number;
}

export interface FolderPreview {
  // Items inside (study canvases not counted).
  readonly count: number;
  readonly sheets: readonly FolderSheet[];
}

// What a folder card shows of its contents, from the engine (its rule picks the sheets). Asked
// again whenever the folder's entry changes (its items were added, removed or reordered).
export function useFolderPreview(folder: CanvasEntry): FolderPreview | null {
  const client = useBridge();
  const [preview, setPreview] = useState<{ of: CanvasEntry; value: FolderPreview } | null>(null);
  useEffect(() => {
    let current = true;
    client.invoke<FolderPreview>("canvas.folderPreview", { id: folder.id }).then(
      (value) => {
        if (current) setPreview({ of: folder, value });
      },
      (error: unknown) => console.warn("Reading a folder's preview failed", error),
    );
    return () => {
      current = false;
    };
  }, [client, folder]);
  // An answer about an older entry still shows until the new one arrives.
  return preview?.value ?? null;
}
