import { BlockNoteSchema, defaultBlockSpecs, defaultInlineContentSpecs } from "@blocknote/core";
import { createReactBlockSpec, createReactInlineContentSpec } from "@blocknote/react";
import { WikiLinkChip } from "./WikiLinkChip";

// A link to another note or canvas, written [[ in the text: kept with its target and label,
// shown with the target's current title (WikiLinkChip).
const wikiLink = createReactInlineContentSpec(
  {
    type: "wikiLink",
    propSchema: { targetId: { default: "" }, label: { default: "" } },
    content: "none",
  },
  {
    render: ({ inlineContent }) => (
      <WikiLinkChip targetId={inlineContent.props.targetId} label={inlineContent.props.label} />
    ),
  },
);

// A PDF file in the note: kept with all its properties. Shown by name until the inline viewer
// comes.
const pdfBlock = createReactBlockSpec(
  {
    type: "pdf",
    propSchema: {
      name: { default: "" },
      url: { default: "" },
      caption: { default: "" },
      showPreview: { default: true },
      previewWidth: { default: undefined, type: "number" },
    },
    content: "none",
  },
  {
    render: ({ block }) => (
      <div className="note-pdf" data-url={block.props.url}>
        <span className="note-pdf__name">{block.props.name || "PDF"}</span>
        {block.props.caption !== "" ? (
          <span className="note-pdf__caption">{block.props.caption}</span>
        ) : null}
      </div>
    ),
  },
);

// The editor's standard blocks and inline kinds, plus the program's own `pdf` block and
// `wikiLink` inline, so every stored note opens with all its content.
export const noteSchema = BlockNoteSchema.create({
  blockSpecs: { ...defaultBlockSpecs, pdf: pdfBlock() },
  inlineContentSpecs: { ...defaultInlineContentSpecs, wikiLink },
});
