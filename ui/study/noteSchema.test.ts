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
