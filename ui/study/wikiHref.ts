// Wiki-link addresses: a link to a note or canvas written as an ordinary link is "#wiki/"
// followed by the target id percent-encoded with encodeURIComponent, byte for byte what the
// engine writes into Markdown (engine/study/wiki_links.h), so either side reads the other's.

export const WIKI_HREF_PREFIX = "#wiki/";

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

// The address of a wiki link to `id`. An id holding a lone surrogate (which
// encodeURIComponent refuses) is encoded with U+FFFD in its place, as the engine does.
export function wikiHref(id: string): string {
  return WIKI_HREF_PREFIX + encodeURIComponent(id.replace(LONE_SURROGATE, "\uFFFD"));
}

// The target id of a wiki-link address, or undefined for any other address: "#wiki/" alone,
// and a remainder whose escapes do not decode, stay ordinary links.
export function parseWikiHref(href: string): string | undefined {
  if (!href.startsWith(WIKI_HREF_PREFIX)) return undefined;
  let id: string;
  try {
    id = decodeURIComponent(href.slice(WIKI_HREF_PREFIX.length));
  } catch {
    return undefined;
  }
  return id === "" ? undefined : id;
}
