// libFuzzer target over the Markdown reader: any bytes read into blocks without a crash or a
// sanitizer report, the blocks have the editor's shape (every block an object with a string
// id and type, props an object, children an array), and their JSON text reads back through
// the engine's JSON reader to an equal value. Built and run by scripts/fuzz, never by the
// normal build.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/random.h"
#include "engine/study/markdown_reader.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();  // libFuzzer saves the input that got here
}

void CheckShape(const orvane::Json& blocks) {
  std::vector<const orvane::Json*> stack{&blocks};
  while (!stack.empty()) {
    const orvane::Json* list = stack.back();
    stack.pop_back();
    Require(list->is_array());
    for (const orvane::Json& block : list->items()) {
      Require(block.is_object());
      Require(block["id"].is_string() && !block["id"].AsString().empty());
      Require(block["type"].is_string());
      Require(block["props"].is_object());
      const orvane::Json* content = block.Find("content");
      Require(content == nullptr || content->is_array() || content->is_object());
      stack.push_back(&block.Get("children"));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  orvane::SeededRandom random(size);
  const orvane::Json blocks = orvane::MarkdownToBlocks(text, &random);
  CheckShape(blocks);
  const std::string written = blocks.Dump();
  orvane::Result<orvane::Json> back = orvane::ParseJson(written);
  Require(back.ok());
  Require(*back == blocks);
  Require(back->Dump() == written);
  // The pass is idempotent: nothing left to replace the second time.
  orvane::Json again = blocks;
  orvane::ApplyWikiLinkPass(&again);
  Require(again == blocks);
  return 0;
}
