// Values derived from a note's content, computed whenever a note is saved and stored in its
// NoteRecord or index entry: the plain text, the wiki-link targets, the preview and the
// referenced assets.
//
// Note content is the block editor's document, kept as plain Json:
//  - blocks: [{id, type, props, content?, children?}, ...]; `children` nests blocks.
//  - a block's `content` is a list of inline items, a table content {rows: [{cells: [...]}]}
//    whose cell is a list of inline items or an object with `content`, or absent.
//  - inline items: styled text {type "text", text, styles}, link {type "link", href,
//    content: [styled text]}, wiki link {type "wikiLink", props {targetId, label}}.
// Anything of another shape is skipped, never an error: stored notes may come from older or
// newer programs, and these values must be computable for every one of them.
//
// Every count of characters is in UTF-16 code units, as JavaScript counts them, because the
// interface computes the same values and both must agree (note_text.h).
//
// Thread-safety: pure functions over values; safe from any thread.
#ifndef ORVANE_ENGINE_STORAGE_NOTE_CONTENT_H_
#define ORVANE_ENGINE_STORAGE_NOTE_CONTENT_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/status.h"

namespace orvane {

// The preview limit of a note's index entry, in UTF-16 code units.
inline constexpr size_t kNotePreviewLimit = 2400;

// The text of one block's `content`: the content is flattened (an item with a list `content`
// contributes itself followed by its flattened content; a table content contributes its
// cells' content row by row, cell by cell), then, in that order, the `text` of every item
// with a string `text` and the `label` of every wiki link are joined with nothing.
std::string InlineText(const Json& content);

// The plain text of a note's blocks: the InlineText of every block, depth-first (a block,
// then its children), the non-empty ones joined with "\n", trimmed as String#trim does.
// Block properties (file names, captions, URLs) are not part of it.
std::string NotePlainText(const Json& blocks);

// The distinct non-empty `targetId`s of the wiki links in the note's blocks (walked as in
// NotePlainText), in the order they are first seen.
std::vector<std::string> NoteLinks(const Json& blocks);

// NotePlainText and NoteLinks of the same blocks, from one walk over them.
struct NoteTextAndLinks {
  std::string plain_text;
  std::vector<std::string> links;
};
NoteTextAndLinks NotePlainTextAndLinks(const Json& blocks);

// The preview of a note's Markdown: the trimmed text when it has at most `limit` characters;
// otherwise its first `limit` characters, cut at the last line break among them when that
// line break lies after character limit / 2, with trailing white space removed. A character
// made of two UTF-16 units that straddles the limit is left out whole rather than halved.
std::string NotePreview(std::string_view markdown, size_t limit = kNotePreviewLimit);

// Whether `url` is an asset reference: "asset:" followed by exactly 64 lower-case hex digits.
bool IsAssetReference(std::string_view url);

// The asset ids a note refers to, distinct, in first-seen order. A note whose `blocks` is an
// array: the ids of the blocks (children included) whose `props.url` is an asset reference.
// A note without blocks (null or absent: it exists only as Markdown): every "asset:" followed
// by 64 lower-case hex digits in its `markdown`.
std::vector<std::string> NoteAssetIds(const Json& note);

// The union of NoteAssetIds over `notes`, without repeats, in first-seen order.
std::vector<std::string> NotesAssetIds(std::span<const Json> notes);

// Checks what an editor sends to be stored as a note's blocks: an array of blocks, each an
// object with a non-empty string `type`, and where present a string `id`, an object `props`,
// an array `children` of blocks, and a `content` that is an array of inline items (objects
// with a string `type`) or a table content object ({"type": "tableContent", "rows": [...]}).
// Members beyond these are the editor's and pass. Fails with kInvalidArgument and a sentence
// naming the first fault and where it is ("block 2.1" is the first child of the second block).
// Iterative: any nesting the JSON reader accepts is checked without deep recursion.
Status CheckNoteBlocks(const Json& blocks);

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_NOTE_CONTENT_H_
