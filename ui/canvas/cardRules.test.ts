import { describe, expect, test } from "vitest";
import type { CanvasChild, ItemRecord } from "../storage/records";
import {
  cardHex,
  collapsedLook,
  folderPalette,
  isDark,
  isNearWhite,
  noteLook,
  stickyLook,
  textLook,
} from "./cardColors";
import { collapsedSubtitle, displayName, firstLine } from "./cardNames";
import { cardSize, COLLAPSED_SIZE, DEFAULT_SIZES, hasContentHeight } from "./cardSizes";
import { engineTable } from "./testing/engineCases";

const words = {
  untitled: "Untitled",
  text: "Text",
  sticky: "Sticky note",
  image: "Image",
  excerpt: "Excerpt",
  regionExcerpt: "Region excerpt",
  arrow: "Arrow",
  section: "Section",
  file: "File",
  link: "Link",
};

function item(type: string, data: Record<string, unknown> = {}, extra: object = {}): ItemRecord {
  return {
    id: "i",
    name: "",
    kind: "node",
    parentId: "root",
    xynode: { id: "i", type, position: { x: 0, y: 0 }, data },
    ...extra,
  } as ItemRecord;
}

describe("firstLine", () => {
  test.each([
    ["", ""],
    ["\n  \n  word  \nnext", "word"],
    ["x".repeat(200), `${"x".repeat(119)}…`],
    ["x".repeat(120), "x".repeat(120)],
  ])("%j → %j", (text, expected) => {
    expect(firstLine(text)).toBe(expected);
  });
});

// The engine's table of names and second lines, read with the engine's English words.
interface NameCase {
  name: string;
  item: CanvasChild;
  plain: string;
  want: string;
}
const NAMES = engineTable<{ names: NameCase[]; subtitles: NameCase[] }>("card_names");
const englishSubtitles = {
  image: "Image",
  regionExcerpt: "Region excerpt",
  article: "Article",
  file: "File",
  page: (count: number) => `p. ${count}`,
  section: (count: number) => `§ ${count}`,
  pages: (count: number) => `${count} pages`,
};

describe("the engine's names and second lines", () => {
  test.each(NAMES.names.map((row) => [row.name, row] as const))("name: %s", (_name, row) => {
    expect(displayName(row.item, row.plain, words)).toBe(row.want);
  });
  test.each(NAMES.subtitles.map((row) => [row.name, row] as const))(
    "second line: %s",
    (_name, row) => {
      expect(collapsedSubtitle(row.item, row.plain, englishSubtitles)).toBe(row.want);
    },
  );
});

describe("displayName", () => {
  test.each<[string, CanvasChild, string, string]>([
    ["a note by its name", item("blockNote", {}, { name: " Plan " }), "", "Plan"],
    ["a note by its text", item("blockNote"), "\nFirst line\nmore", "First line"],
    ["an empty note", item("blockNote"), "", "Untitled"],
    ["a sticky by its text", item("sticky", { text: "Buy milk\nand eggs" }), "", "Buy milk"],
    ["an empty sticky", item("sticky", { text: "" }), "", "Sticky note"],
    ["an empty text", item("text", { text: " " }), "", "Text"],
    ["an unnamed image", item("image", {}), "", "Image"],
    ["an image by alt", item("image", { alt: "cat" }), "", "cat"],
    ["a region excerpt", item("excerpt", { text: "", image: {} }), "", "Region excerpt"],
    ["a link by host", item("link", { url: "https://www.example.com/a" }), "", "example.com"],
    ["a file by file name", item("file", { fileName: "a.pdf" }), "", "a.pdf"],
    ["a section", item("section"), "", "Section"],
  ])("%s", (_name, child, plain, expected) => {
    expect(displayName(child, plain, words)).toBe(expected);
  });
});

// The engine's table of sizes: where the engine gives a card a box, the interface draws it the
// same size; where it gives none, the kind's default is drawn.
interface SizeTable {
  defaults: Record<string, [number, number]>;
  collapsed: [number, number];
  contentHeight: string[];
  cases: { name: string; item: CanvasChild; bounds: number[] | null; drawn: [number, number] }[];
}
const SIZES = engineTable<SizeTable>("card_sizes");

describe("cardSize", () => {
  test.each(SIZES.cases.map((row) => [row.name, row] as const))("%s", (_name, row) => {
    const drawn = cardSize(row.item);
    expect([drawn.width, drawn.height]).toEqual(row.drawn);
    if (row.bounds !== null) expect(row.drawn).toEqual(row.bounds.slice(2));
  });

  test("the default sizes and the kinds whose content sets the height are the engine's", () => {
    for (const [type, [width, height]] of Object.entries(SIZES.defaults)) {
      expect(DEFAULT_SIZES[type], type).toEqual({ width, height });
      expect(hasContentHeight(type), type).toBe(SIZES.contentHeight.includes(type));
    }
    expect([COLLAPSED_SIZE.width, COLLAPSED_SIZE.height]).toEqual(SIZES.collapsed);
  });
});

describe("colours", () => {
  test.each([
    ["#2b2c2e", true],
    ["#000", true],
    ["#f3e6a6", false],
    ["not a colour", false],
  ])("isDark(%s) = %s", (color, dark) => {
    expect(isDark(color)).toBe(dark);
  });

  test.each([
    ["#f7f4ee", true],
    ["#ffffff", true],
    ["#f7f8e0", false],
    ["#e0e0e0", false],
  ])("isNearWhite(%s) = %s", (color, expected) => {
    expect(isNearWhite(color)).toBe(expected);
  });

  test("a sticky takes its tint over its colour, and light ink on a dark tint", () => {
    expect(stickyLook({ color: "pink" })).toMatchObject({
      background: "#f1c6d3",
      ink: "#1d1d1f",
      style: "classic",
      fontSize: 20,
      bold: true,
      align: "left",
    });
    expect(stickyLook({ color: "pink", tint: "#3a3d45" })).toMatchObject({
      background: "#3a3d45",
      ink: "#f5f5f4",
    });
    expect(stickyLook({ style: "torn", fontSize: 13, bold: false, align: "right" })).toMatchObject({
      style: "torn",
      fontSize: 20,
      bold: false,
      align: "right",
      background: "#f3e6a6",
    });
  });

  test("a note card keeps the default look without a colour or with a near-white one", () => {
    expect(noteLook({})).toEqual({ background: null, ink: null });
    expect(noteLook({ color: "#fafafa" })).toEqual({ background: null, ink: null });
    expect(noteLook({ color: "#2c2c2e" })).toEqual({ background: "#2c2c2e", ink: "#f5f5f4" });
  });

  test.each([
    [{}, "md", 18, "#2c2920"],
    [{ size: "xl", color: "#ff0000" }, "xl", 36, "#ff0000"],
    [{ size: "huge", surface: "card" }, "md", 18, "#202124"],
  ])("textLook(%j)", (data, size, fontSize, color) => {
    expect(textLook(data)).toMatchObject({ size, fontSize, color });
  });

  test("folderPalette is stable and within the palette", () => {
    expect(folderPalette("root")).toBe(folderPalette("root"));
    expect(["blue", "pink", "green", "yellow", "purple"]).toContain(folderPalette("abc"));
    // h for "a" is 97: 97 mod 5 = 2 → green.
    expect(folderPalette("a")).toBe("green");
  });
});

const subtitleWords = {
  ...englishSubtitles,
  // Another language's words, so a summary written in English would show.
  pages: (count: number) => `${count} Seiten`,
};

describe("collapsedLook", () => {
  test.each([
    [
      "a coloured note",
      item("blockNote", { color: "#2c2c2e" }, { collapsed: true }),
      "#2c2c2e",
      "#f5f5f4",
    ],
    ["a near-white note", item("blockNote", { color: "#fafafa" }, { collapsed: true }), null, null],
    ["a pink sticky", item("sticky", { color: "pink" }, { collapsed: true }), "#f1c6d3", "#1d1d1f"],
    [
      "a tinted sticky",
      item("sticky", { color: "pink", tint: "#3a3d45" }, { collapsed: true }),
      "#3a3d45",
      "#f5f5f4",
    ],
    ["a picture", item("image", {}, { collapsed: true }), null, null],
  ])("%s keeps its colours", (_name, child, background, ink) => {
    expect(collapsedLook(child)).toEqual({ background, ink });
  });
});

describe("collapsedSubtitle", () => {
  test.each<[string, CanvasChild, string, string]>([
    ["a named note: its whole text", item("blockNote", {}, { name: "Plan" }), "a\n  b", "a b"],
    [
      "an unnamed note: after its title line",
      item("blockNote"),
      "\nTitle\nbody  text",
      "body text",
    ],
    [
      "a link: its description",
      item("link", { url: "https://a.b", description: "About" }),
      "",
      "About",
    ],
    ["a link without one: its address", item("link", { url: "https://a.b" }), "", "https://a.b"],
    [
      "an image: its pixel size",
      item("image", { naturalWidth: 640, naturalHeight: 480 }),
      "",
      "640 × 480",
    ],
    ["an image of unknown size", item("image", { naturalWidth: 0, naturalHeight: 0 }), "", "Image"],
    [
      "a PDF",
      item("file", {
        fileName: "Paper.pdf",
        mimeType: "application/pdf",
        pageCount: 12,
        size: 2_200_000,
      }),
      "",
      "PDF · 12 Seiten · 2 MB",
    ],
    [
      "a file without extension",
      item("file", { fileName: "notes", mimeType: "", size: 512 }),
      "",
      "File · 512 B",
    ],
    [
      "an article",
      item("file", { mimeType: "text/html", article: { url: "https://www.news.org/x" } }),
      "",
      "Article · news.org",
    ],
    [
      "an excerpt with its page",
      item("excerpt", { text: "a\nquote", source: { page: 3 } }),
      "",
      "p. 3 · a quote",
    ],
    ["an excerpt of an article", item("excerpt", { text: "q", source: { page: 0 } }), "", "q"],
    [
      "a region excerpt",
      item("excerpt", { text: "", image: {}, source: { page: 2, unit: "section" } }),
      "",
      "§ 2 · Region excerpt",
    ],
    [
      "a timed excerpt",
      item("excerpt", { text: "said", source: { page: 65, unit: "time" } }),
      "",
      "1:05 · said",
    ],
    [
      "a sticky: after its first line",
      item("sticky", { text: "Title\nmore\n text" }),
      "",
      "more text",
    ],
    ["a section: nothing", item("section"), "", ""],
  ])("%s", (_name, child, plain, expected) => {
    expect(collapsedSubtitle(child, plain, subtitleWords)).toBe(expected);
  });
});

describe("card colours", () => {
  test.each([
    [undefined, "#f7c948"],
    ["blue", "#6ea8f7"],
    ["#123456", "#123456"],
  ])("cardHex(%s) = %s", (value, hex) => {
    expect(cardHex(value)).toBe(hex);
  });
});
