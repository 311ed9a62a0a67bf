// Block diffs of notes: two block lists flattened into block lines (NoteBlockLines) and
// compared line by line, with edited lines paired by similarity and diffed word by word; the
// one-line summary of such a diff; and the style fingerprint that tells a change of styling
// from a change of text.
//
// Thread-safety: pure functions; any thread.
#ifndef ORVANE_ENGINE_HISTORY_BLOCK_DIFF_H_
#define ORVANE_ENGINE_HISTORY_BLOCK_DIFF_H_

#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/history/text_diff.h"
#include "engine/study/note_outline.h"

namespace orvane {

enum class BlockChange { kSame, kAdded, kRemoved, kEdited };
// "same", "added", "removed", "edited".
std::string_view BlockChangeName(BlockChange change);

struct BlockDiffEntry {
  BlockChange change = BlockChange::kSame;
  NoteBlockLine line;                 // the new line; the old one for kRemoved
  NoteBlockLine previous;             // kEdited: the old line
  std::vector<TextSegment> segments;  // kEdited: WordDiff(previous.text, line.text)
};

// Two lines are the same line when type, depth, level, checked and text all agree.
bool SameBlockLine(const NoteBlockLine& a, const NoteBlockLine& b);

// The block diff of two block lists: when the product of their line counts is above
// kMaxWordPairs every old line is removed and then every new line added; otherwise the table
// walk over the lines, each run of unequal lines paired by the similarity of their texts (a
// pair is edited, a lone old line removed, a lone new line added).
std::vector<BlockDiffEntry> BlockDiff(const Json& old_blocks, const Json& new_blocks);
// The same over lines already flattened.
std::vector<BlockDiffEntry> BlockLineDiff(const std::vector<NoteBlockLine>& a,
                                          const std::vector<NoteBlockLine>& b);

// The block lists of two plain texts taken as one paragraph per line ("\n" splits; an empty
// text is no paragraph), diffed as BlockDiff does.
std::vector<BlockDiffEntry> ParagraphDiff(std::string_view old_text, std::string_view new_text);

// [{change, line, previous?, segments?}], lines as ToJson(NoteBlockLine).
Json BlockDiffToJson(const std::vector<BlockDiffEntry>& diff);

// "2 blocks edited, 1 block added, 3 blocks removed" (non-zero counts in that order, joined by
// ", "); "whitespace only" when nothing was edited, added or removed.
std::string BlockSummary(const std::vector<BlockDiffEntry>& diff);

// Whether the diff holds an added or removed line.
bool HasAddedOrRemoved(const std::vector<BlockDiffEntry>& diff);

// The JSON text of a block list reduced to its styling: a text run becomes {type "text",
// styles} and is dropped when no style is kept; any other node keeps `type`, its kept
// `props`, and its reduced `content` and `children` when not empty; a paragraph with no kept
// props, content or children is dropped. A property or style is kept unless its value is
// absent, false, "default" or "left".
std::string StyleFingerprint(const Json& blocks);

}  // namespace orvane

#endif  // ORVANE_ENGINE_HISTORY_BLOCK_DIFF_H_
