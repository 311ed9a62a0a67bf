// libFuzzer target over the JSON reader and writer: whatever the reader accepts, the writer's
// text reads back to an equal value and is written again to the very same text, and equality
// holds both ways. Built and run by scripts/fuzz, never by the normal build.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/json.h"

namespace {

void Require(bool ok, const char* what) {
  if (!ok) {
    __builtin_trap();  // libFuzzer saves the input that got here
  }
  (void)what;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  orvane::Result<orvane::Json> first = orvane::ParseJson(text);
  if (!first.ok()) return 0;
  const std::string written = first->Dump();
  orvane::Result<orvane::Json> second = orvane::ParseJson(written);
  Require(second.ok(), "the writer's text reads back");
  Require(*first == *second, "the value read back equals the first");
  Require(*second == *first, "equality is symmetric");
  Require(second->Dump() == written, "writing again gives the same text");
  // A copy shares nodes; an edit of the copy leaves the first value as it was.
  orvane::Json copy = *first;
  if (copy.is_object()) {
    copy.Set("fuzz", 1);
  } else if (copy.is_array()) {
    copy.PushBack(1);
  }
  Require(first->Dump() == written, "a snapshot survives an edit of its copy");
  return 0;
}
