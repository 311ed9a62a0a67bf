// How the search box reads what was typed, and the pieces of its results that are pure.

export interface SearchFilter {
  id: "all" | "notes" | "folders" | "stickies" | "links" | "files" | "excerpts" | "pdf-text";
  // The entry kinds it keeps; empty for every kind; null for document text only.
  kinds: readonly string[] | null;
}

// In the order Tab steps through them.
export const SEARCH_FILTERS: readonly SearchFilter[] = [
  { id: "all", kinds: [] },
  { id: "notes", kinds: ["note"] },
  { id: "folders", kinds: ["canvas", "section"] },
  { id: "stickies", kinds: ["sticky", "text"] },
  { id: "links", kinds: ["link"] },
  { id: "files", kinds: ["file", "image"] },
  { id: "excerpts", kinds: ["excerpt"] },
  { id: "pdf-text", kinds: null },
];

// The filter `step` places after `index` (Tab: +1, Shift Tab: −1), cycling.
export function stepFilter(index: number, step: number, count = SEARCH_FILTERS.length): number {
  return (((index + step) % count) + count) % count;
}

// A query starting with ">" asks for commands: the rest ranks them.
export function commandQuery(query: string): string | null {
  return query.startsWith(">") ? query.slice(1) : null;
}

// The partial tag being typed: the query ends with "#" and an optional partial tag (after the
// start or white space). Null otherwise.
export function partialTag(query: string): string | null {
  const match = /(?:^|\s)#([^\s#]*)$/.exec(query);
  return match === null ? null : match[1]!.toLowerCase();
}

// Up to 8 tags starting with the partial (and not equal to it), in the given order.
export function tagSuggestions<T extends { tag: string }>(
  tags: readonly T[],
  partial: string,
): T[] {
  return tags.filter((t) => t.tag.startsWith(partial) && t.tag !== partial).slice(0, 8);
}

// The query with the partial tag at its end replaced by the chosen tag and a space.
export function chooseTag(query: string, tag: string): string {
  return query.replace(/#[^\s#]*$/, `#${tag} `);
}

// Whether the query has search words (anything but tag filters).
export function hasSearchWords(query: string): boolean {
  return query
    .toLowerCase()
    .split(/\s+/)
    .some((word) => word !== "" && !(word.startsWith("#") && word.length > 1));
}

// `text` cut into runs, the ones matching a search word (case ignored) marked, for drawing
// matches in bold.
export function markWords(text: string, query: string): { text: string; marked: boolean }[] {
  const words = query
    .toLowerCase()
    .split(/\s+/)
    .filter((word) => word !== "" && !word.startsWith("#") && !word.startsWith(">"));
  if (words.length === 0 || text === "") return text === "" ? [] : [{ text, marked: false }];
  const lower = text.toLowerCase();
  // Lower-casing may change lengths (rarely): then nothing is marked rather than the wrong run.
  if (lower.length !== text.length) return [{ text, marked: false }];
  const marked = new Array<boolean>(text.length).fill(false);
  for (const word of words) {
    for (let at = lower.indexOf(word); at !== -1; at = lower.indexOf(word, at + word.length)) {
      marked.fill(true, at, at + word.length);
    }
  }
  const runs: { text: string; marked: boolean }[] = [];
  let start = 0;
  for (let i = 1; i <= text.length; i++) {
    if (i === text.length || marked[i] !== marked[start]) {
      runs.push({ text: text.slice(start, i), marked: marked[start]! });
      start = i;
    }
  }
  return runs;
}
