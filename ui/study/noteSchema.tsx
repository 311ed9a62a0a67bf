import { BlockNoteSchema, defaultBlockSpecs, defaultInlineContentSpecs } from "@blocknote/core";
import {
  FileNameWithIcon,
  LinkWithCaption,
  ResizableFileBlockWrapper,
  createReactBlockSpec,
  createReactInlineContentSpec,
  useBlockNoteContext,
  type ReactCustomBlockRenderProps,
} from "@blocknote/react";
import { PDF_TYPE } from "../storage/assetFiles";
import { PdfFrame, PdfIcon } from "./PdfBlockView";
import { WikiLinkChip } from "./WikiLinkChip";

// Whether a block or inline item is being drawn inside a live editor. Outside one (the HTML a
// converter writes for static pages) nothing interactive can run, so the static form is drawn.
function useInLiveEditor(): boolean {
  return useBlockNoteContext()?.editor !== undefined;
}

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

// The editor's file block helpers are typed for its own `file` block; a `pdf` block has all of
// that block's properties, and the resizable ones.
type FileWrapperProps = Parameters<typeof ResizableFileBlockWrapper>[0];
type FileNameProps = Parameters<typeof FileNameWithIcon>[0];

type PdfBlockConfig = {
  type: "pdf";
  propSchema: {
    name: { default: "" };
    url: { default: "" };
    caption: { default: "" };
    showPreview: { default: true };
    previewWidth: { default: undefined; type: "number" };
  };
  content: "none";
};

// The static form of a PDF, as the editor shows one without its preview: its name (or "PDF")
// with an icon, and its caption.
function StaticPdf({ block }: { block: ReactCustomBlockRenderProps<PdfBlockConfig>["block"] }) {
  const named = {
    block: { ...block, props: { ...block.props, name: block.props.name || "PDF" } },
  } as unknown as FileNameProps;
  if (block.props.caption === "") {
    return (
      <div className="bn-file-block-content-wrapper">
        <FileNameWithIcon {...named} />
      </div>
    );
  }
  return (
    <figure className="bn-file-block-content-wrapper">
      <FileNameWithIcon {...named} />
      <figcaption className="bn-file-caption">{block.props.caption}</figcaption>
    </figure>
  );
}

function PdfBlock(props: ReactCustomBlockRenderProps<PdfBlockConfig>) {
  const live = useInLiveEditor();
  if (!live) return <StaticPdf block={props.block} />;
  const { name, url, previewWidth } = props.block.props;
  return (
    <ResizableFileBlockWrapper {...(props as unknown as FileWrapperProps)} buttonIcon={<PdfIcon />}>
      <PdfFrame url={url} name={name} previewWidth={previewWidth} />
    </ResizableFileBlockWrapper>
  );
}

// A PDF in the note: a file block of the editor's (add button, upload and embed panel,
// caption, rename, resize) that takes only PDFs and shows the document in an inline frame.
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
    meta: { fileBlockAccept: [PDF_TYPE] },
    render: PdfBlock,
    // Other programs get a link to the file.
    toExternalHTML: ({ block }) => {
      if (block.props.url === "") return <p>PDF</p>;
      const link = <a href={block.props.url}>{block.props.name || "PDF"}</a>;
      return block.props.caption !== "" ? (
        <LinkWithCaption caption={block.props.caption}>{link}</LinkWithCaption>
      ) : (
        link
      );
    },
  },
);

// The editor's standard blocks and inline kinds, plus the program's own `pdf` block and
// `wikiLink` inline, so every stored note opens with all its content.
export const noteSchema = BlockNoteSchema.create({
  blockSpecs: { ...defaultBlockSpecs, pdf: pdfBlock() },
  inlineContentSpecs: { ...defaultInlineContentSpecs, wikiLink },
});
