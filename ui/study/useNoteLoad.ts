import { useEffect, useState } from "react";
import { useBridge } from "../storage/useBridge";
import { loadNoteBlocks } from "./loadNoteBlocks";
import type { NoteBlocks } from "./noteBlocks";

export type NoteLoad =
  | { readonly state: "loading" }
  | { readonly state: "loaded"; readonly blocks: NoteBlocks | null }
  | { readonly state: "failed"; readonly error: unknown };

// Reads the note `noteId` opens with. A read that completes after the editor moved on to
// another note is ignored.
export function useNoteLoad(noteId: string): NoteLoad {
  const client = useBridge();
  const [result, setResult] = useState<{ id: string; load: NoteLoad } | null>(null);
  useEffect(() => {
    let current = true;
    loadNoteBlocks(noteId, (command, args) => client.invoke(command, args)).then(
      (blocks) => {
        if (current) setResult({ id: noteId, load: { state: "loaded", blocks } });
      },
      (error: unknown) => {
        if (current) setResult({ id: noteId, load: { state: "failed", error } });
      },
    );
    return () => {
      current = false;
    };
  }, [client, noteId]);
  return result !== null && result.id === noteId ? result.load : { state: "loading" };
}
