import { describe, expect, test } from "vitest";
import {
  acceptsDrag,
  classifyTransfer,
  settleBounded,
  type TransferContents,
} from "./dropClassify";

const photo = new File(["x"], "photo.png", { type: "image/png" });
const notes = new File(["# hi"], "notes.md", { type: "text/markdown" });

function contents(part: Partial<TransferContents>): TransferContents {
  return { files: [], uriList: "", text: "", ...part };
}

describe("classifyTransfer", () => {
  test.each<[string, Partial<TransferContents>, unknown]>([
    ["files win over text", { files: [photo], text: "https://a.example" }, "files"],
    // Markdown has no importer yet: it is stored as a file like any other.
    ["markdown is a file", { files: [notes] }, "files"],
    [
      "uri list: first http entry after comments and other schemes",
      {
        uriList:
          "# from browser\r\n\r\nftp://x.example/f\nhttps://b.example/p?q=1\nhttps://c.example",
      },
      "https://b.example/p?q=1",
    ],
    [
      "uri list without web address falls back to text",
      { uriList: "mailto:a@b.c", text: " http://t.example/ " },
      "http://t.example/",
    ],
    ["plain text address", { text: "  https://example.org/a  " }, "https://example.org/a"],
    ["text with spaces is a note", { text: "see https://example.org" }, "note"],
    ["other schemes are not links but text", { text: "javascript:alert(1)" }, "note"],
    ["not a URL", { text: "example.org" }, "note"],
    ["blank text is nothing", { text: " \n\t " }, null],
    ["nothing", {}, null],
    // A folder from a file manager has no readable bytes: it is told, not uploaded.
    ["only folders", { folders: 2 }, "folders"],
    ["files next to a folder are still added", { files: [photo], folders: 1 }, "files"],
  ])("%s", (_name, part, expected) => {
    const plan = classifyTransfer(contents(part));
    if (expected === "files") expect(plan).toEqual({ kind: "files", files: part.files });
    else if (expected === "folders") expect(plan).toEqual({ kind: "folders" });
    else if (expected === null) expect(plan).toEqual({ kind: "none" });
    else if (expected === "note") expect(plan).toEqual({ kind: "note", markdown: part.text });
    else expect(plan).toEqual({ kind: "link", url: expected });
  });
});

test.each([
  [["Files"], true],
  [["text/uri-list", "text/plain"], true],
  [["text/plain"], true],
  [["text/html"], false],
  [[], false],
])("a drag of %j is accepted: %s", (types, expected) => {
  expect(acceptsDrag(types)).toBe(expected);
});

describe("settleBounded", () => {
  test("keeps order, runs at most `limit` at once and lets one failure pass", async () => {
    let running = 0;
    let most = 0;
    const results = await settleBounded([1, 2, 3, 4, 5], 2, async (n) => {
      running += 1;
      most = Math.max(most, running);
      await new Promise((resolve) => setTimeout(resolve, (6 - n) * 2));
      running -= 1;
      if (n === 3) throw new Error("three");
      return n * 10;
    });
    expect(most).toBe(2);
    expect(
      results.map((r) => (r.status === "fulfilled" ? r.value : (r.reason as Error).message)),
    ).toEqual([10, 20, "three", 40, 50]);
  });
});
