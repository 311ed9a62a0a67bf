import type { NoteBlock, NoteBlocks } from "./noteBlocks";

export interface OutlineEntry {
  readonly id: string;
  readonly level: number;
  readonly title: string;
}

// The text of a heading's content: its text items, and the label of an item without content
// (a wiki link).
function headingText(content: unknown): string {
  if (!Array.isArray(content)) return "";
  let text = "";
  for (const item of content as Record<string, unknown>[]) {
    if (item === null || typeof item !== "object") continue;
    if (typeof item.text === "string") text += item.text;
    else if (Array.isArray(item.content)) text += headingText(item.content);
    else {
      const props = item.props as Record<string, unknown> | undefined;
      if (typeof props?.label === "string") text += props.label;
    }
  }
  return text;
}

// Every heading of the note, depth-first, for the outline beside an open note.
export function headingOutline(blocks: NoteBlocks, untitled: string): OutlineEntry[] {
  const outline: OutlineEntry[] = [];
  const walk = (list: readonly NoteBlock[]) => {
    for (const block of list) {
      if (block === null || typeof block !== "object") continue;
      if (block.type === "heading") {
        const props = (block.props ?? {}) as Record<string, unknown>;
        const level = props.level;
        const title = headingText(block.content).trim();
        outline.push({
          id:
            typeof block.id === "string" && block.id !== ""
              ? block.id
              : `heading-${outline.length}`,
          level:
            typeof level === "number" && Number.isInteger(level) && level >= 1 && level <= 6
              ? level
              : 1,
          title: title === "" ? untitled : title,
        });
      }
      if (Array.isArray(block.children)) walk(block.children as NoteBlocks);
    }
  };
  walk(blocks);
  return outline;
}
