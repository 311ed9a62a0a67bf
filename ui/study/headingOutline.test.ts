import { describe, expect, test } from "vitest";
import { headingOutline } from "./headingOutline";

const text = (value: string) => ({ type: "text", text: value, styles: {} });

describe("headingOutline", () => {
  test("lists headings depth-first with their level, id and trimmed text", () => {
    const blocks = [
      { id: "h1", type: "heading", props: { level: 2 }, content: [text(" Intro ")], children: [] },
      {
        id: "p",
        type: "paragraph",
        props: {},
        content: [text("body")],
        children: [{ type: "heading", props: { level: 9 }, content: [], children: [] }],
      },
      {
        id: "h3",
        type: "heading",
        props: { level: 3 },
        content: [
          text("See "),
          { type: "wikiLink", props: { targetId: "x", label: "Other" } },
          { type: "link", href: "https://e.org", content: [text(" site")] },
        ],
      },
    ];
    expect(headingOutline(blocks, "Untitled heading")).toEqual([
      { id: "h1", level: 2, title: "Intro" },
      // No id: numbered by its place; a level out of range reads as 1; empty text is untitled.
      { id: "heading-1", level: 1, title: "Untitled heading" },
      { id: "h3", level: 3, title: "See Other site" },
    ]);
  });
});
