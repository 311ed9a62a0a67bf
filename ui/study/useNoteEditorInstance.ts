import {
  BlockNoteEditor,
  createExtension,
  type Dictionary,
  type PartialBlock,
} from "@blocknote/core";
import { useEffect, useMemo, useRef } from "react";
import { liveBlocksPlugin } from "./liveBlocks";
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

// How the editor stores the files put into a note and finds the address to show one with.
export interface NoteFiles {
  // Stores `file` for block `blockId` of `editor` and answers the block's new `url`. Rejects
  // when the file was not stored (the block then stays as it was).
  upload(file: File, blockId: string | undefined, editor: NoteEditorInstance): Promise<string>;
  // An address the page can load for a file block's `url`; never rejects.
  resolveUrl(url: string): Promise<string>;
}

// The block editor of one loaded note, made once its content and texts are there (neither
// member set until then); each load (a new note id) makes a new editor. Content the editor
// cannot take gives `error` and no editor, so nothing is ever saved over it. A change of
// language replaces the editor's texts in place, so the note stays open as it is. The latest
// `files` is used whenever a file is stored or shown.
export function useNoteEditorInstance(
  load: NoteLoad,
  dictionary: Dictionary | null | undefined,
  files: NoteFiles,
): EditorMaking {
  const filesRef = useRef(files);
  filesRef.current = files;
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
        uploadFile: (file, blockId) => filesRef.current.upload(file, blockId, editor),
        resolveFileUrl: (url) => filesRef.current.resolveUrl(url),
        // Marks the blocks typing can reach, so a long note's other blocks may be skipped.
        extensions: [
          createExtension({ key: "liveBlocks", prosemirrorPlugins: [liveBlocksPlugin()] }),
        ],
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
