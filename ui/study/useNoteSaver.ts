import { useEffect, useMemo, useState } from "react";
import { errorMessage } from "../bridge/errorMessage";
import { useBridge } from "../storage/useBridge";
import { useFlushRegistry } from "../storage/useFlushRegistry";
import { flushOnLeave } from "./flushOnLeave";
import { NoteSaver } from "./noteSaver";

// The saver of one open note, flushed when the page may go away, when the session's flush
// registry runs and when the editor closes (unmounts or moves to another note). The note's card
// follows by the engine's notes.changed event. `saveError` is the message of the last save the
// engine refused, until one succeeds.
export function useNoteSaver(
  noteId: string,
  readOnly: boolean,
): { saver: NoteSaver; saveError: string | null } {
  const client = useBridge();
  const registry = useFlushRegistry();
  const [saveError, setSaveError] = useState<string | null>(null);
  const saver = useMemo(
    () =>
      new NoteSaver({
        noteId,
        readOnly,
        save: (args) => client.invoke("notes.save", args),
        onSaved: () => setSaveError(null),
        onSaveFailed: (error) => setSaveError(errorMessage(error)),
      }),
    [client, noteId, readOnly],
  );
  useEffect(() => {
    const stop = flushOnLeave(() => saver.flush(), { document, window, registry });
    return () => {
      stop();
      saver.flush().catch(() => undefined);
    };
  }, [saver, registry]);
  return { saver, saveError };
}
