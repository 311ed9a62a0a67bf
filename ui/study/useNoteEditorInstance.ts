import { BlockNoteEditor, type Dictionary, type PartialBlock } from "@blocknote/core";
import { useEffect, useMemo } from "react";
import { noteSchema } from "./noteSchema";
import type { NoteLoad } from "./useNoteLoad";

export type NoteEditorInstance = BlockNoteEditor<
  typeof noteSchema.blockSchema,
  typeof noteSchema.inlineContentSchema,
  typeof noteSchema.styleSchema
>;

export type EditorMaking =
  | { readonly editor: NoteEditorInstance; readonly error?: undefined }
  | { readonly editor?: undefined; readonly error: unknown }
  | { readonly editor?: undefined; readonly error?: undefined };

// The block editor of one loaded note, made once its content and texts are there (neither
// member set until then); each load (a new note id) makes a new editor. Content the editor
// cannot take gives `error` and no editor, so nothing is ever saved over it. A change of
// language replaces the editor's texts in place, so the note stays open as it is.
export function useNoteEditorInstance(
  load: NoteLoad,
  dictionary: Dictionary | null | undefined,
): EditorMaking {
  const ready = load.state === "loaded" && dictionary !== undefined;
  const making = useMemo((): EditorMaking => {
    if (!ready || load.state !== "loaded") return {};
    try {
      const editor: NoteEditorInstance = BlockNoteEditor.create({
        schema: noteSchema,
        // A copy: replacing its texts later must never change the shared table.
        ...(dictionary ? { dictionary: { ...dictionary } } : {}),
        ...(load.blocks !== null
          ? {
              initialContent: load.blocks as PartialBlock<
                typeof noteSchema.blockSchema,
                typeof noteSchema.inlineContentSchema,
                typeof noteSchema.styleSchema
              >[],
            }
          : {}),
      });
      return { editor };
    } catch (error) {
      console.error("The note's content could not be opened in the editor", error);
      return { error };
    }
    // One editor per load; the dictionary follows in place below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ready, load]);
  const { editor } = making;
  useEffect(() => {
    if (editor === undefined || !dictionary) return;
    Object.assign(editor.dictionary, dictionary);
  }, [editor, dictionary]);
  return making;
}
