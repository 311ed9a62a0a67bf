// Reading Markdown text into note blocks: the block editor's document (BlockNote 0.57 shape,
// see engine/storage/note_content.h), for notes that exist only as Markdown, imports and the
// `notes.markdownToBlocks` command.
//
// Block rules: blank lines separate blocks; fenced code (``` or ~~~, the info string trimmed
// as the language, "text" without one; unclosed fences run to the end) and 4-space indented
// code; ATX and setext headings; thematic breaks as dividers; pipe tables (the header row is
// `headerRows` 1 unless all its cells are empty, then it is dropped; alignment colons set the
// cells' `textAlignment`); block quotes with lazy lines, whose text is read again and joined
// into the quote's text (code with each line's edge white space dropped; blocks without
// text follow as its children); bullet, numbered (`.`
// or `)`, `start` on a list's first item when not 1) and check list items, the item's lines
// read again: a first paragraph is the item's text, the rest its children (all of it when
// the marker line holds no text, or only a check box); HTML blocks
// (`<figure>` with `<img>`/`<video>`/`<audio>` and `<figcaption>`, bare media tags,
// `<details>`/`<summary>` as toggles; any other HTML becomes a paragraph of its text);
// paragraphs.
// Inline rules: `***`/`___`, `**`/`__`, `*`/`_` (intraword `_` does not count), `~~`; code
// spans; `[text](url "title")` links; `![alt](url)` becomes an image block (a video block
// for video file endings) and splits the paragraph around it, white space at the cut
// dropped (in headings the text after it becomes a paragraph; in table cells only its alt
// text is kept); backslash escapes; every line break inside a paragraph becomes "\n" in the
// text, joined to the item before it as the editor does (a wiki link's label excepted: the
// break then starts the next text); inline HTML stays text; character references (&amp;,
// &#65;) are decoded; adjacent text items with the same styles are merged, adjacent links
// to one address are one link. Links to wiki-link addresses are `wikiLink` items, exactly
// as ApplyWikiLinkPass would make them (done while reading, so no second walk is needed).
//
// Bounds: the reader never fails and uses no recursion that grows with the input. Quotes and
// list items nest at most kMaxMarkdownNesting levels (and <details> as many); markers deeper
// than that are read as paragraph text. At most 1,000 `[` wait for their `]` at a time; more
// are text. Emphasis is matched with a delimiter stack whose look-back is bounded per kind
// of closer, code span closers are found through an index and a link title that has no end
// is not looked for twice, so time grows linearly with the input. Invalid UTF-8 is repaired
// (each maximal ill-formed subpart becomes U+FFFD) and NUL bytes become U+FFFD before
// reading, so every string in the result is valid UTF-8.
//
// Thread-safety: pure functions; safe from any thread (the Random must not be shared with
// another thread while in use).
#ifndef ORVANE_ENGINE_STUDY_MARKDOWN_READER_H_
#define ORVANE_ENGINE_STUDY_MARKDOWN_READER_H_

#include <string_view>

#include "engine/core/json.h"
#include "engine/core/random.h"

namespace orvane {

// Deepest nesting of quotes and list items the reader builds.
inline constexpr int kMaxMarkdownNesting = 64;

// The blocks of `markdown`: a Json array of blocks {id, type, props, content?, children},
// with the props BlockNote gives each kind (the presentation props plus the kind's own),
// `children` always present, `content` absent for blocks without content. Block ids are
// version 4 UUIDs made of `random`'s bytes (UuidFromBytes), drawn for many blocks at a time.
// The wiki-link pass has been applied.
Json MarkdownToBlocks(std::string_view markdown, Random* random = SecureRandom::Get());

// Replaces, in every block and its children (inline content and table cells), each `link`
// item whose `href` is a wiki-link address (ParseWikiHref, engine/study/wiki_links.h) by
// {type "wikiLink", props {targetId, label}}, the label being the InlineText of the link's
// content. Anything else is left as it is; values of unexpected shape are skipped. Does
// nothing when `blocks` is null or not an array.
void ApplyWikiLinkPass(Json* blocks);

}  // namespace orvane

#endif  // ORVANE_ENGINE_STUDY_MARKDOWN_READER_H_
