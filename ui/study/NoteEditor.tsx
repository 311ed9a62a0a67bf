import "@blocknote/mantine/style.css";
import "./noteEditor.css";
import { docToBlocks, filterSuggestionItems } from "@blocknote/core";
import { BlockNoteView } from "@blocknote/mantine";
import { SuggestionMenuController } from "@blocknote/react";
import { Alert, Text } from "@mantine/core";
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../bridge/errorMessage";
import { UPLOAD_FAILED } from "../storage/assets";
import { resolveAssetFileUrl, uploadFileToAssets } from "../storage/assetFiles";
import { useBridge } from "../storage/useBridge";
import { useWorkspace } from "../storage/useWorkspace";
import { headingOutline, type OutlineEntry } from "./headingOutline";
import { LinkTargetCache, type LinkTarget } from "./linkTargets";
import { linkSuggestionItems } from "./linkSuggestions";
import { noteSlashMenuItems } from "./noteSlashMenu";
import { WikiLinkContext, type WikiLinkEnvironment } from "./wikiLinkContext";
import type { NoteBlocks } from "./noteBlocks";
import { useEditorDictionary } from "./useEditorDictionary";
import { useFocusAtEnd } from "./useFocusAtEnd";
import { useNoteEditorInstance, type NoteFiles } from "./useNoteEditorInstance";
import { useNoteLoad } from "./useNoteLoad";
import { useNoteSaver } from "./useNoteSaver";

export interface NoteEditorProps {
  noteId: string;
  autoFocus?: boolean;
  readOnly?: boolean;
  // Shown until the note has been read and the editor made.
  fallback?: ReactNode;
  onOutlineChange?: (outline: OutlineEntry[]) => void;
  // Opens the target of a wiki link clicked in the note; `focus` when Ctrl or Cmd was held.
  onOpenLink?: (target: LinkTarget, focus: boolean) => void;
}

// The block editor of one note. Loaded on first need (with its styles) by LazyNoteEditor.
// Every change is sent to the engine 300 ms after typing pauses, and at once when the page may
// go away, when the session flushes and when the editor closes. A read-only editor never saves.
export default function NoteEditor({
  noteId,
  autoFocus = false,
  readOnly = false,
  fallback = null,
  onOutlineChange,
  onOpenLink,
}: NoteEditorProps) {
  const { t } = useTranslation("study");
  const client = useBridge();
  const load = useNoteLoad(noteId);
  const dictionary = useEditorDictionary();
  // Files put into the note are stored in the space; a file that was not stored is told here
  // (the editor itself would only leave its block empty), until closed or the next failure.
  const [uploadError, setUploadError] = useState<string | null>(null);
  const files = useMemo(
    (): NoteFiles => ({
      async upload(file, blockId, editor) {
        const block = blockId === undefined ? undefined : editor.getBlock(blockId);
        const accept =
          block === undefined
            ? undefined
            : editor.schema.blockSpecs[block.type].implementation.meta?.fileBlockAccept;
        try {
          return await uploadFileToAssets(file, { accept, wrongType: t("wrongFileType") });
        } catch (error) {
          console.warn("Adding a file to the note failed", error);
          const message = errorMessage(error, UPLOAD_FAILED);
          setUploadError(t("uploadFailed", { name: file.name, message }));
          throw error;
        }
      },
      resolveUrl: resolveAssetFileUrl,
    }),
    [t],
  );
  const { editor, error } = useNoteEditorInstance(load, dictionary, files);
  const { saver, saveError } = useNoteSaver(noteId, readOnly);
  useFocusAtEnd(editor, autoFocus && !readOnly);

  const untitled = t("untitledHeading");
  const outlineRef = useRef(onOutlineChange);
  outlineRef.current = onOutlineChange;
  const report = useCallback(
    (blocks: NoteBlocks) => outlineRef.current?.(headingOutline(blocks, untitled)),
    [untitled],
  );
  // Reported once when the editor is made, then with every change.
  useEffect(() => {
    if (editor !== undefined) report(editor.document as unknown as NoteBlocks);
  }, [editor, report]);
  // Per key only the document's (immutable) state is kept; it becomes blocks when it is saved,
  // and for the outline only when someone listens.
  const onChange = useCallback(() => {
    if (editor === undefined) return;
    const doc = editor.prosemirrorState.doc;
    saver.changed(() => docToBlocks(doc) as unknown as NoteBlocks);
    if (outlineRef.current !== undefined) report(docToBlocks(doc) as unknown as NoteBlocks);
  }, [editor, saver, report]);

  // Wiki links show their targets' current titles: read again when the document or notes change.
  const mirror = useWorkspace((state) => state.mirror);
  const notes = useWorkspace((state) => state.notes);
  const [targets] = useState(() => new LinkTargetCache(client));
  const [generation, setGeneration] = useState(0);
  useEffect(() => {
    targets.reset();
    setGeneration((g) => g + 1);
  }, [targets, mirror, notes]);
  const openRef = useRef(onOpenLink);
  openRef.current = onOpenLink;
  const links = useMemo(
    (): WikiLinkEnvironment => ({
      targets,
      generation,
      open: (target, focus) => openRef.current?.(target, focus),
    }),
    [targets, generation],
  );
  // The canvas holding this note, where a note made from a typed link goes.
  const canvasId = mirror.items.get(noteId)?.parentId ?? null;
  const getLinkItems = useCallback(
    async (query: string) =>
      editor === undefined
        ? []
        : linkSuggestionItems(client, editor, {
            query,
            noteId,
            canvasId,
            createTitle: (title) => t("createNote", { title }),
            createHint: t("createNoteHint"),
          }),
    [client, editor, noteId, canvasId, t],
  );
  const pdfHint = t("pdfMenuHint");
  const getSlashItems = useCallback(
    async (query: string) =>
      editor === undefined ? [] : filterSuggestionItems(noteSlashMenuItems(editor, pdfHint), query),
    [editor, pdfHint],
  );

  if (load.state === "failed" || error !== undefined) {
    return (
      <Text c="red" className="note-editor__error" role="alert">
        {t("openFailed", { message: errorMessage(load.state === "failed" ? load.error : error) })}
      </Text>
    );
  }
  if (editor === undefined) return <>{fallback}</>;
  return (
    <div className="note-editor" data-note-id={noteId}>
      <WikiLinkContext.Provider value={links}>
        <BlockNoteView
          editor={editor}
          editable={!readOnly}
          onChange={onChange}
          theme="light"
          slashMenu={false}
        >
          {readOnly ? null : (
            <>
              <SuggestionMenuController triggerCharacter="/" getItems={getSlashItems} />
              <SuggestionMenuController triggerCharacter="[[" getItems={getLinkItems} />
            </>
          )}
        </BlockNoteView>
      </WikiLinkContext.Provider>
      {uploadError !== null ? (
        <Alert
          color="red"
          className="note-editor__error note-editor__upload-error"
          role="alert"
          withCloseButton
          closeButtonLabel={t("close")}
          onClose={() => setUploadError(null)}
        >
          {uploadError}
        </Alert>
      ) : null}
      {saveError !== null ? (
        <Text size="sm" c="red" className="note-editor__error" role="alert">
          {t("saveFailed", { message: saveError })}
        </Text>
      ) : null}
    </div>
  );
}
