import { insertOrUpdateBlockForSlashMenu } from "@blocknote/core";
import { FilePanelExtension, FormattingToolbarExtension } from "@blocknote/core/extensions";
import { getDefaultReactSlashMenuItems, type DefaultReactSuggestionItem } from "@blocknote/react";
import { PdfIcon } from "./PdfBlockView";
import type { NoteEditorInstance } from "./useNoteEditorInstance";

// The slash menu of a note: the editor's own items, with a PDF item after the other files. As
// with the editor's file items, choosing it adds an empty PDF block and opens its file panel.
export function noteSlashMenuItems(
  editor: NoteEditorInstance,
  pdfHint: string,
): DefaultReactSuggestionItem[] {
  const items = getDefaultReactSlashMenuItems(editor);
  const media = editor.dictionary.slash_menu.file.group;
  const pdf: DefaultReactSuggestionItem = {
    title: "PDF",
    subtext: pdfHint,
    aliases: ["pdf", "document", "paper"],
    group: media,
    icon: <PdfIcon size={18} />,
    onItemClick: () => {
      const block = insertOrUpdateBlockForSlashMenu(editor, { type: "pdf" });
      editor.getExtension(FilePanelExtension)?.showMenu(block.id);
      editor.getExtension(FormattingToolbarExtension)?.store.setState(false);
    },
  };
  const lastMedia = items.findLastIndex((item) => item.group === media);
  items.splice(lastMedia === -1 ? items.length : lastMedia + 1, 0, pdf);
  return items;
}
