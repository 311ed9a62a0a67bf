import { useEffect } from "react";
import type { NoteEditorInstance } from "./useNoteEditorInstance";

// With `enabled`, on the next frame after the editor appears: the cursor goes to the end of
// the last block and the editor takes the focus.
export function useFocusAtEnd(editor: NoteEditorInstance | undefined, enabled: boolean): void {
  useEffect(() => {
    if (editor === undefined || !enabled) return;
    const frame = requestAnimationFrame(() => {
      const last = editor.document.at(-1);
      if (last !== undefined) editor.setTextCursorPosition(last, "end");
      editor.focus();
    });
    return () => cancelAnimationFrame(frame);
  }, [editor, enabled]);
}
