// Views of a note's blocks as lines and as a heading outline.
//
// Blocks are the block editor's document as plain Json (see engine/storage/note_content.h).
// Anything of an unexpected shape is skipped, never an error: stored notes may come from
// older or newer programs.
//
// Thread-safety: pure functions over values; safe from any thread.
#ifndef ORVANE_ENGINE_STUDY_NOTE_OUTLINE_H_
#define ORVANE_ENGINE_STUDY_NOTE_OUTLINE_H_

#include <optional>
#include <string>
#include <vector>

#include "engine/core/json.h"

namespace orvane {

// One line of a note as the note comparison shows it.
struct NoteBlockLine {
  std::string type;             // the block's `type` ("" when it has none)
  int depth = 0;                // 0 for top-level blocks, +1 per level of children
  std::optional<double> level;  // the block's `level` when it is a number
  std::optional<bool> checked;  // the block's `checked` when it is a boolean
  std::string text;
};

// {type, depth, level?, checked?, text}; absent members are left out.
Json ToJson(const NoteBlockLine& line);

// The blocks, depth-first (a block, then its children), as lines. A block's text is the
// InlineText of its content, else its string `name` property, else its string `caption`.
// A block gives a line when its text is not empty or it is an image, file, video, audio or
// pdf block; a block without a line still has its children walked.
std::vector<NoteBlockLine> NoteBlockLines(const Json& blocks);

// One heading of a note's outline.
struct HeadingOutlineEntry {
  std::string id;     // the block's id, else "heading-N" (N = entries before this one)
  int level = 1;      // the `level` property when it is an integer from 1 to 6, else 1
  std::string title;  // the trimmed text of the heading, else "Untitled heading"
};

// {id, level, title}.
Json ToJson(const HeadingOutlineEntry& entry);

// Every `heading` block, depth-first, as an outline entry.
std::vector<HeadingOutlineEntry> HeadingOutline(const Json& blocks);

}  // namespace orvane

#endif  // ORVANE_ENGINE_STUDY_NOTE_OUTLINE_H_
