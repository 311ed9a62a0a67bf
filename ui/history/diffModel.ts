// The diff view's pure parts: the engine's text segments and block diff entries, how a block
// line is marked and numbered, which unchanged lines fold away, and which segments each side
// of an edited line shows.

export type SegmentChange = "same" | "added" | "removed";

export interface TextSegment {
  readonly value: string;
  readonly change: SegmentChange;
}

export interface BlockLine {
  readonly type: string;
  readonly depth: number;
  readonly level?: number;
  readonly checked?: boolean;
  readonly text: string;
}

export interface BlockDiffEntry {
  readonly change: "same" | "added" | "removed" | "edited";
  readonly line: BlockLine;
  readonly previous?: BlockLine;
  readonly segments?: readonly TextSegment[];
}

export interface ColorInfo {
  readonly hex: string | null;
  readonly label: string;
}

// One line of an item's change description, as history.item gives it.
export interface Change {
  readonly kind: string;
  readonly label: string;
  readonly key: string;
  readonly values?: Readonly<Record<string, unknown>>;
  readonly detail?: string;
  readonly summary?: string;
  readonly colors?: { readonly from: ColorInfo; readonly to: ColorInfo };
  readonly page?: number | null;
  readonly diff?: readonly TextSegment[];
  readonly blocks?: readonly BlockDiffEntry[];
}

// The segments one side of an edited line shows: the old side keeps what was there (same and
// removed), the new side what is there now (same and added).
export function sideSegments(segments: readonly TextSegment[], side: "old" | "new"): TextSegment[] {
  const hidden: SegmentChange = side === "old" ? "added" : "removed";
  return segments.filter((segment) => segment.change !== hidden);
}

// A line's number on each side: added lines have only a new one, removed lines only an old
// one, the others both; each side counts up from 1.
export function lineNumbers(
  entries: readonly BlockDiffEntry[],
): { old: number | null; new: number | null }[] {
  let old = 0;
  let next = 0;
  return entries.map((entry) => ({
    old: entry.change === "added" ? null : ++old,
    new: entry.change === "removed" ? null : ++next,
  }));
}

const LIST_TYPES = new Set(["bulletListItem", "toggleListItem"]);

// The marker before each line's text, for a list of lines in document order: "#"s for a
// heading, "- " for bullets and toggles, the running number for numbered items (counted per
// depth: a deeper level starts again, any other block at that depth resets the count), check
// boxes, "> " for quotes and "``` " for code.
export function lineMarkers(lines: readonly BlockLine[]): string[] {
  const counters: number[] = [];
  return lines.map((line) => {
    counters.length = Math.min(counters.length, line.depth + 1);
    if (line.type !== "numberedListItem") counters[line.depth] = 0;
    switch (line.type) {
      case "heading":
        return `${"#".repeat(line.level ?? 1)} `;
      case "numberedListItem": {
        const number = (counters[line.depth] ?? 0) + 1;
        counters[line.depth] = number;
        return `${number}. `;
      }
      case "checkListItem":
        return line.checked === true ? "[x] " : "[ ] ";
      case "quote":
        return "> ";
      case "codeBlock":
        return "``` ";
      default:
        return LIST_TYPES.has(line.type) ? "- " : "";
    }
  });
}

export type DiffRow =
  { kind: "line"; index: number } | { kind: "fold"; start: number; count: number };

// The rows of the diff view: every changed line and the unchanged lines at most `context`
// lines from a changed one; each longer run of unchanged lines becomes one fold. `open` holds
// the start indexes of folds the user unfolded.
export function foldUnchanged(
  entries: readonly BlockDiffEntry[],
  context = 2,
  open: ReadonlySet<number> = new Set(),
): DiffRow[] {
  const changed = entries.flatMap((entry, index) => (entry.change === "same" ? [] : [index]));
  const near = (index: number) => changed.some((at) => Math.abs(at - index) <= context);
  const rows: DiffRow[] = [];
  let index = 0;
  while (index < entries.length) {
    if (entries[index]!.change !== "same" || near(index)) {
      rows.push({ kind: "line", index });
      index += 1;
      continue;
    }
    let end = index;
    while (end < entries.length && entries[end]!.change === "same" && !near(end)) end += 1;
    if (open.has(index)) {
      for (let at = index; at < end; at += 1) rows.push({ kind: "line", index: at });
    } else {
      rows.push({ kind: "fold", start: index, count: end - index });
    }
    index = end;
  }
  return rows;
}

// The note's own text change: the first change holding a block diff or a text diff.
export function textChangeOf(changes: readonly Change[]): Change | null {
  return changes.find((change) => change.blocks !== undefined || change.diff !== undefined) ?? null;
}

// How many lines a block diff adds, edits and removes.
export function lineCounts(entries: readonly BlockDiffEntry[]): {
  added: number;
  edited: number;
  removed: number;
} {
  const out = { added: 0, edited: 0, removed: 0 };
  for (const entry of entries) if (entry.change !== "same") out[entry.change] += 1;
  return out;
}

// Side-by-side rows: unchanged lines on both sides; inside a run of changes removed lines fill
// the left column and added lines the right, and before each edited pair the shorter column is
// padded so the pair's halves stand side by side. Indexes point into `entries`.
export function splitRows(
  entries: readonly BlockDiffEntry[],
): { left: number | null; right: number | null }[] {
  const rows: { left: number | null; right: number | null }[] = [];
  let left: number[] = [];
  let right: number[] = [];
  const flush = () => {
    const length = Math.max(left.length, right.length);
    for (let at = 0; at < length; at += 1) {
      rows.push({ left: left[at] ?? null, right: right[at] ?? null });
    }
    left = [];
    right = [];
  };
  entries.forEach((entry, index) => {
    if (entry.change === "same") {
      flush();
      rows.push({ left: index, right: index });
    } else if (entry.change === "removed") {
      left.push(index);
    } else if (entry.change === "added") {
      right.push(index);
    } else {
      // Pad the shorter column so this pair lines up.
      while (left.length < right.length) left.push(-1);
      while (right.length < left.length) right.push(-1);
      left.push(index);
      right.push(index);
    }
  });
  flush();
  return rows.map((row) => ({
    left: row.left === -1 ? null : row.left,
    right: row.right === -1 ? null : row.right,
  }));
}
