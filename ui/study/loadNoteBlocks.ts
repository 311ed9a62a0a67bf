import type { NoteBlock, NoteBlocks } from "./noteBlocks";

export type Invoke = <T = unknown>(command: string, args: Record<string, unknown>) => Promise<T>;

function isBlockList(value: unknown): value is NoteBlocks {
  return (
    Array.isArray(value) && value.every((block) => block !== null && typeof block === "object")
  );
}

// A Markdown text shown as it is, one paragraph per line (blank lines dropped): used only when
// the engine cannot convert Markdown, so the note's text is at least all there to edit.
export function paragraphsOfLines(markdown: string): NoteBlock[] {
  return markdown
    .split(/\r\n|\r|\n/)
    .filter((line) => line.trim() !== "")
    .map((line) => ({
      type: "paragraph",
      content: [{ type: "text", text: line, styles: {} }],
    }));
}

// The blocks a note opens with: its stored blocks, else its Markdown converted by the engine,
// else none (a note without a record, or with blank Markdown: the editor starts empty).
// Rejects when the note cannot be read.
export async function loadNoteBlocks(noteId: string, invoke: Invoke): Promise<NoteBlocks | null> {
  const note = await invoke<Record<string, unknown> | null>("notes.get", { id: noteId });
  if (note === null || typeof note !== "object") return null;
  if (isBlockList(note.blocks) && note.blocks.length > 0) return note.blocks;
  const markdown = typeof note.markdown === "string" ? note.markdown : "";
  if (markdown.trim() === "") return null;
  try {
    const converted = await invoke<unknown>("notes.markdownToBlocks", { markdown });
    const blocks =
      converted !== null && typeof converted === "object" && !Array.isArray(converted)
        ? (converted as { blocks?: unknown }).blocks
        : converted;
    if (isBlockList(blocks) && blocks.length > 0) return blocks;
  } catch (error) {
    console.warn("Converting the note's Markdown failed; showing it line by line", error);
  }
  const lines = paragraphsOfLines(markdown);
  return lines.length > 0 ? lines : null;
}
