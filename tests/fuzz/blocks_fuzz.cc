// libFuzzer target over what is derived from a note's blocks: any JSON text is read; blocks
// the store would accept (CheckNoteBlocks) are written as Markdown and their plain text, links,
// block lines and heading outline are taken, none of which may crash, and the Markdown and
// plain text must be valid UTF-8 text the JSON writer can carry. Built and run by
// scripts/fuzz, never by the normal build.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/json.h"
#include "engine/storage/note_content.h"
#include "engine/study/markdown_writer.h"
#include "engine/study/note_outline.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();  // libFuzzer saves the input that got here
}

// The text survives a trip through the JSON writer and reader unchanged.
void RequireCarried(const std::string& text) {
  orvane::Result<orvane::Json> back = orvane::ParseJson(orvane::Json(text).Dump());
  Require(back.ok() && back->is_string() && back->AsString() == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  orvane::Result<orvane::Json> blocks = orvane::ParseJson(text);
  if (!blocks.ok()) return 0;
  // The derivations read anything (stored notes of other versions); the writer too.
  RequireCarried(orvane::NotePlainText(*blocks));
  (void)orvane::NoteLinks(*blocks);
  (void)orvane::NoteBlockLines(*blocks);
  (void)orvane::HeadingOutline(*blocks);
  const std::string markdown = orvane::BlocksToMarkdown(*blocks);
  RequireCarried(markdown);
  if (orvane::CheckNoteBlocks(*blocks).ok()) {
    Require(orvane::BlocksToMarkdown(*blocks) == markdown);  // a pure function
  }
  return 0;
}
