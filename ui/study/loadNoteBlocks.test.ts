import { describe, expect, test, vi } from "vitest";
import { loadNoteBlocks, type Invoke } from "./loadNoteBlocks";

const stored = [{ id: "a", type: "heading", props: { level: 1 }, content: [], children: [] }];
const converted = [{ id: "c", type: "paragraph", props: {}, content: [], children: [] }];

// A fake bridge answering notes.get with `note` and notes.markdownToBlocks with `convert`.
function bridge(note: unknown, convert: () => Promise<unknown>) {
  const calls: string[] = [];
  const invoke = vi.fn(async (command: string) => {
    calls.push(command);
    if (command === "notes.get") return note;
    if (command === "notes.markdownToBlocks") return convert();
    throw new Error(`unexpected ${command}`);
  }) as unknown as Invoke;
  return { invoke, calls };
}

describe("loadNoteBlocks", () => {
  test.each([
    ["no record", null, null, ["notes.get"]],
    ["stored blocks", { blocks: stored, markdown: "# x" }, stored, ["notes.get"]],
    ["blank Markdown only", { blocks: null, markdown: " \n " }, null, ["notes.get"]],
    [
      "Markdown only: the engine converts it",
      { blocks: null, markdown: "text" },
      converted,
      ["notes.get", "notes.markdownToBlocks"],
    ],
    [
      "an empty block list counts as none",
      { blocks: [], markdown: "text" },
      converted,
      ["notes.get", "notes.markdownToBlocks"],
    ],
  ])("%s", async (_name, note, expected, commands) => {
    const { invoke, calls } = bridge(note, async () => converted);
    await expect(loadNoteBlocks("n1", invoke)).resolves.toEqual(expected);
    expect(calls).toEqual(commands);
  });

  test("takes the conversion's blocks also when wrapped in {blocks}", async () => {
    const { invoke } = bridge({ blocks: null, markdown: "text" }, async () => ({
      blocks: converted,
    }));
    await expect(loadNoteBlocks("n1", invoke)).resolves.toEqual(converted);
  });

  test("when the engine cannot convert, shows each line of the Markdown as a paragraph", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { invoke } = bridge({ blocks: null, markdown: "# Title\n\nfirst\r\nsecond\n" }, () =>
      Promise.reject(new Error("Unknown command notes.markdownToBlocks")),
    );
    await expect(loadNoteBlocks("n1", invoke)).resolves.toEqual(
      ["# Title", "first", "second"].map((text) => ({
        type: "paragraph",
        content: [{ type: "text", text, styles: {} }],
      })),
    );
    warn.mockRestore();
  });

  test("a note that cannot be read fails the load", async () => {
    const invoke = (() => Promise.reject(new Error("disk gone"))) as unknown as Invoke;
    await expect(loadNoteBlocks("n1", invoke)).rejects.toThrow("disk gone");
  });
});
