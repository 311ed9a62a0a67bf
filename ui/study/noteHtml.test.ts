// @vitest-environment jsdom
import { BlockNoteEditor } from "@blocknote/core";
import { describe, expect, test } from "vitest";
import { blocksToEditorHtml } from "./noteHtml";
import { noteSchema } from "./noteSchema";

const PICTURE = `asset:${"a".repeat(64)}`;
const PDF = `asset:${"b".repeat(64)}`;

const blocks = [
  {
    id: "h",
    type: "heading",
    props: { level: 2 },
    content: [{ type: "text", text: "Sources", styles: {} }],
  },
  {
    id: "p",
    type: "paragraph",
    content: [
      { type: "text", text: "See ", styles: {} },
      { type: "wikiLink", props: { targetId: "note-2", label: "Reading list" } },
    ],
  },
  { id: "i1", type: "image", props: { url: PICTURE, name: "chart.png" } },
  {
    id: "c",
    type: "codeBlock",
    props: { language: "html" },
    content: [{ type: "text", text: '<img src="x">', styles: {} }],
  },
  { id: "i2", type: "image", props: { url: "https://example.com/b.png", caption: "Second" } },
  { id: "f", type: "pdf", props: { url: PDF, name: "paper.pdf", caption: "Draft" } },
];

function parse(html: string) {
  const page = document.createElement("div");
  page.innerHTML = html;
  return page;
}

describe("blocksToEditorHtml", () => {
  test("is the editor's own HTML, with every picture decoded asynchronously", () => {
    const html = blocksToEditorHtml(blocks);
    const page = parse(html);
    const pictures = [...page.querySelectorAll("img")];
    expect(pictures.map((img) => [img.getAttribute("src"), img.getAttribute("decoding")])).toEqual([
      [PICTURE, "async"],
      ["https://example.com/b.png", "async"],
    ]);
    // Nothing else changed: without the decoding attributes it is what the editor writes.
    for (const img of pictures) img.removeAttribute("decoding");
    const editor = BlockNoteEditor.create({ schema: noteSchema });
    expect(page.innerHTML).toBe(parse(editor.blocksToFullHTML(blocks as never)).innerHTML);
    // A tag written as text in code stays text.
    expect(page.querySelector("pre code")?.textContent).toBe('<img src="x">');
  });

  test("draws what needs a live editor in its static form, and reads back unchanged", () => {
    const html = blocksToEditorHtml(blocks);
    const page = parse(html);
    const link = page.querySelector(".wiki-link");
    expect(link?.getAttribute("data-wiki-link")).toBe("note-2");
    expect(link?.getAttribute("data-label")).toBe("Reading list");
    expect(link?.textContent).toBe("Reading list");
    const pdf = page.querySelector("[data-content-type='pdf']");
    expect(pdf?.querySelector(".bn-file-name")?.textContent).toBe("paper.pdf");
    expect(pdf?.querySelector("figcaption")?.textContent).toBe("Draft");
    expect(pdf?.querySelector("iframe")).toBeNull();

    const editor = BlockNoteEditor.create({ schema: noteSchema });
    const back = editor.tryParseHTMLToBlocks(html);
    expect(back.map((block) => block.type)).toEqual(blocks.map((block) => block.type));
    expect(back[1]?.content).toEqual(blocks[1]?.content);
    expect(back[5]?.props).toEqual({
      name: "paper.pdf",
      url: PDF,
      caption: "Draft",
      showPreview: true,
    });
  });
});
