import { BlockNoteEditor, type PartialBlock } from "@blocknote/core";
import type { NoteBlocks } from "./noteBlocks";
import { noteSchema } from "./noteSchema";

type SchemaBlock = PartialBlock<
  typeof noteSchema.blockSchema,
  typeof noteSchema.inlineContentSchema,
  typeof noteSchema.styleSchema
>;

// One editor, never shown, turns blocks into the editor's HTML; made on first use.
let converter: BlockNoteEditor<
  typeof noteSchema.blockSchema,
  typeof noteSchema.inlineContentSchema,
  typeof noteSchema.styleSchema
> | null = null;

// The HTML the note editor itself draws for `blocks` (its classes and structure, so that the
// page looks like the editor under the editor's styles), for static note pages. What needs a
// live editor is drawn in its static form: a wiki link as <span class="wiki-link"
// data-wiki-link="ID" data-label="LABEL">LABEL</span>, a PDF by its name. Every picture
// without a `decoding` attribute gets decoding="async", so a page of pictures never holds up
// the frame that shows it. File addresses are left as the blocks hold them ("asset:" + id).
export function blocksToEditorHtml(blocks: NoteBlocks): string {
  converter ??= BlockNoteEditor.create({ schema: noteSchema });
  const html = converter.blocksToFullHTML(blocks as unknown as SchemaBlock[]);
  return withAsyncDecoding(html);
}

function withAsyncDecoding(html: string): string {
  if (!/<img/i.test(html)) return html;
  const template = document.createElement("template");
  template.innerHTML = html;
  for (const image of template.content.querySelectorAll("img:not([decoding])")) {
    image.setAttribute("decoding", "async");
  }
  return template.innerHTML;
}
