// @vitest-environment jsdom
import { BlockNoteEditor, type PartialBlock } from "@blocknote/core";
import { describe, expect, test } from "vitest";
import { noteSchema } from "./noteSchema";

describe("noteSchema", () => {
  test("a note with a wiki link and a PDF block opens and keeps both unchanged", () => {
    const blocks = [
      {
        id: "p1",
        type: "paragraph",
        content: [
          { type: "text", text: "See ", styles: {} },
          { type: "wikiLink", props: { targetId: "note-2", label: "Reading list" } },
        ],
      },
      {
        id: "f1",
        type: "pdf",
        props: { name: "paper.pdf", url: `asset:${"a".repeat(64)}`, caption: "Draft" },
      },
    ];
    const editor = BlockNoteEditor.create({
      schema: noteSchema,
      initialContent: blocks as PartialBlock<
        typeof noteSchema.blockSchema,
        typeof noteSchema.inlineContentSchema,
        typeof noteSchema.styleSchema
      >[],
    });
    const [paragraph, pdf] = editor.document;
    expect(paragraph?.content).toEqual([
      { type: "text", text: "See ", styles: {} },
      { type: "wikiLink", props: { targetId: "note-2", label: "Reading list" } },
    ]);
    expect(pdf?.type).toBe("pdf");
    expect(pdf?.props).toEqual({
      name: "paper.pdf",
      url: `asset:${"a".repeat(64)}`,
      caption: "Draft",
      showPreview: true,
    });
  });
});

// A converter editor as the page makes one, never shown.
function converter() {
  return BlockNoteEditor.create({ schema: noteSchema });
}

// The inline items of the one paragraph `html` reads as.
function inlineOf(html: string) {
  const [block, ...rest] = converter().tryParseHTMLToBlocks(html);
  expect(rest).toEqual([]);
  return block?.content;
}

describe("wiki links in HTML", () => {
  const text = (t: string) => ({ type: "text", text: t, styles: {} });
  test.each([
    {
      what: "the static form, label from data-label",
      html: '<p><span class="wiki-link" data-wiki-link="n1" data-label="Reading list">Old title</span></p>',
      want: [{ type: "wikiLink", props: { targetId: "n1", label: "Reading list" } }],
    },
    {
      what: "any element marked data-wiki-link, label from its text",
      html: '<p><b data-wiki-link="n1">Shown</b></p>',
      want: [{ type: "wikiLink", props: { targetId: "n1", label: "Shown" } }],
    },
    {
      what: "a link to a wiki-link address, id decoded",
      html: '<p>See <a href="#wiki/a%20b">Alpha</a>.</p>',
      want: [
        text("See "),
        { type: "wikiLink", props: { targetId: "a b", label: "Alpha" } },
        text("."),
      ],
    },
    {
      what: "a link to #wiki/ alone, which stays a link",
      html: '<p><a href="#wiki/">Plain</a></p>',
      want: [{ type: "link", href: "#wiki/", content: [text("Plain")] }],
    },
    {
      what: "a link whose id does not decode, which stays a link",
      html: '<p><a href="#wiki/%E0%A4">Broken</a></p>',
      want: [{ type: "link", href: "#wiki/%E0%A4", content: [text("Broken")] }],
    },
    {
      what: "an ordinary link",
      html: '<p><a href="https://example.com/">Web</a></p>',
      want: [{ type: "link", href: "https://example.com/", content: [text("Web")] }],
    },
  ])("reads $what", ({ html, want }) => {
    expect(inlineOf(html)).toEqual(want);
  });

  test("is written in its static form, which reads back as the same link", () => {
    const editor = converter();
    const blocks = [
      {
        type: "paragraph" as const,
        content: [
          {
            type: "wikiLink" as const,
            props: { targetId: 'id "1" & <2>', label: 'A <b>bold</b> & "quoted" title' },
          },
        ],
      },
    ];
    for (const html of [editor.blocksToHTMLLossy(blocks), editor.blocksToFullHTML(blocks)]) {
      const page = document.createElement("div");
      page.innerHTML = html;
      const link = page.querySelector(".wiki-link");
      expect(link?.tagName).toBe("SPAN");
      expect(link?.className).toBe("wiki-link");
      expect(link?.getAttribute("data-wiki-link")).toBe('id "1" & <2>');
      expect(link?.getAttribute("data-label")).toBe('A <b>bold</b> & "quoted" title');
      expect(link?.innerHTML).toBe('A &lt;b&gt;bold&lt;/b&gt; &amp; "quoted" title');
      expect(inlineOf(html)).toEqual(blocks[0]?.content);
    }
  });
});
