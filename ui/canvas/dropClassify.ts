// What a paste or a drop on the canvas brings, read from its DataTransfer before anything is
// sent: files become image and file cards, an address becomes a link card, anything else is
// left alone.
//
// Markdown files and zip archives are stored as ordinary file cards for now: reading them as
// notes needs the Markdown importer, which does not exist yet. Plain text that is not a single
// address is read as Markdown into a new note.

import { webAddress } from "./webAddress";

export type DropPlan =
  | { kind: "files"; files: File[] }
  | { kind: "link"; url: string }
  | { kind: "note"; markdown: string }
  | { kind: "folders" }
  | { kind: "none" };

// The parts of a DataTransfer the classification reads (a plain object stands in for tests).
export interface TransferContents {
  files: readonly File[];
  // How many of the dropped things were folders (left out of `files`): a folder from a file
  // manager arrives as a File whose bytes cannot be read.
  folders?: number;
  uriList: string;
  text: string;
}

// REQUIRES: called while the paste or drop event is being handled (its entries are readable
// only then).
export function contentsOf(transfer: DataTransfer): TransferContents {
  const entries = Array.from(transfer.items ?? [])
    .filter((item) => item.kind === "file")
    .map((item) => item.webkitGetAsEntry?.() ?? null);
  const all = Array.from(transfer.files);
  const files = all.filter((_file, index) => entries[index]?.isDirectory !== true);
  return {
    files,
    folders: all.length - files.length,
    uriList: transfer.getData("text/uri-list"),
    text: transfer.getData("text/plain"),
  };
}

// The first entry of a text/uri-list that is an http or https address; blank lines and
// comments ("#") are skipped, as are entries of other schemes.
export function firstWebAddress(uriList: string): string | undefined {
  for (const line of uriList.split(/\r?\n/)) {
    const entry = line.trim();
    if (entry === "" || entry.startsWith("#")) continue;
    const url = webAddress(entry);
    if (url !== undefined) return url;
  }
  return undefined;
}

export function classifyTransfer(contents: TransferContents): DropPlan {
  if (contents.files.length > 0) return { kind: "files", files: [...contents.files] };
  if ((contents.folders ?? 0) > 0) return { kind: "folders" };
  const listed = firstWebAddress(contents.uriList);
  if (listed !== undefined) return { kind: "link", url: listed };
  const typed = webAddress(contents.text);
  if (typed !== undefined) return { kind: "link", url: typed };
  if (contents.text.trim() !== "") return { kind: "note", markdown: contents.text };
  return { kind: "none" };
}

// Whether a dragged payload is one the canvas takes (files, addresses or text), so the drag
// shows a copy. During a drag only the types can be read, not the contents.
export function acceptsDrag(types: readonly string[]): boolean {
  return types.some(
    (type) => type === "Files" || type === "text/uri-list" || type === "text/plain",
  );
}

// Runs `work` on every item with at most `limit` running at once and answers each outcome in
// the items' order. Never rejects: one failure does not stop the others.
export async function settleBounded<T, R>(
  items: readonly T[],
  limit: number,
  work: (item: T, index: number) => Promise<R>,
): Promise<PromiseSettledResult<R>[]> {
  const results: PromiseSettledResult<R>[] = new Array(items.length);
  let next = 0;
  const lane = async () => {
    while (next < items.length) {
      const index = next++;
      try {
        results[index] = { status: "fulfilled", value: await work(items[index]!, index) };
      } catch (reason) {
        results[index] = { status: "rejected", reason };
      }
    }
  };
  const lanes = Math.max(1, Math.min(limit, items.length));
  await Promise.all(Array.from({ length: lanes }, lane));
  return results;
}
