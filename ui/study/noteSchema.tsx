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
import { parseWikiHref } from "./wikiHref";

// Whether a block or inline item is being drawn inside a live editor. Outside one (the HTML a
// converter writes for static pages) nothing interactive can run, so the static form is drawn.
function useInLiveEditor(): boolean {
  return useBlockNoteContext()?.editor !== undefined;
}

// A wiki link outside a workspace: its target and label, which static pages rewrite with the
// target's current title.
function StaticWikiLink({ targetId, label }: { targetId: string; label: string }) {
  return (
    <span className="wiki-link" data-wiki-link={targetId} data-label={label}>
      {label}
    </span>
  );
}

// The wiki link an HTML element stands for: an element carrying `data-wiki-link` (the static
// form above; label from data-label, else its text), or a link whose address is a wiki-link
// address (label from its text).
function parseWikiLinkElement(
  element: HTMLElement,
): { targetId: string; label: string } | undefined {
  const text = () => element.textContent ?? "";
  const marked = element.getAttribute("data-wiki-link");
  if (marked !== null && marked !== "") {
    return { targetId: marked, label: element.getAttribute("data-label") ?? text() };
  }
  if (element.tagName === "A") {
    const targetId = parseWikiHref(element.getAttribute("href") ?? "");
    if (targetId !== undefined) {
      return { targetId, label: element.getAttribute("data-label") ?? text() };
    }
  }
  return undefined;
}

// A link to another note or canvas, written [[ in the text: kept with its target and label,
// shown with the target's current title (WikiLinkChip).
const wikiLinkSpec = createReactInlineContentSpec(
  {
    type: "wikiLink",
    propSchema: { targetId: { default: "" }, label: { default: "" } },
    content: "none",
  },
  {
    render: function WikiLink({ inlineContent }) {
      const { targetId, label } = inlineContent.props;
      return useInLiveEditor() ? (
        <WikiLinkChip targetId={targetId} label={label} />
      ) : (
        <StaticWikiLink targetId={targetId} label={label} />
      );
    },
    toExternalHTML: ({ inlineContent }) => (
      <StaticWikiLink targetId={inlineContent.props.targetId} label={inlineContent.props.label} />
    ),
  },
);

// Reading HTML: the editor's own copies (its data-inline-content-type attribute) by the
// editor's rule; the static form and links to wiki-link addresses by these. They run before
// the rules of marks (links, bold...), which would otherwise take <a> and <b> elements first.
const wikiLink = {
  ...wikiLinkSpec,
  implementation: {
    ...wikiLinkSpec.implementation,
    node: wikiLinkSpec.implementation.node.extend({
      parseHTML() {
        const getAttrs = (element: HTMLElement) => parseWikiLinkElement(element) ?? false;
        return [
          { tag: "[data-wiki-link]", priority: 60, getAttrs },
          { tag: "a[href]", priority: 60, getAttrs },
          ...(this.parent?.() ?? []),
        ];
      },
    }),
  },
};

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
