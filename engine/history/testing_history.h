// Test helpers: small records of a space, written the way the stores hold them.
#ifndef ORVANE_ENGINE_HISTORY_TESTING_HISTORY_H_
#define ORVANE_ENGINE_HISTORY_TESTING_HISTORY_H_

#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/core/json.h"
#include "engine/core/test_json.h"

namespace orvane::testing_history {

// A card {id, name, kind "node", xynode {id, type, position, width, height, data}}.
inline Json Card(std::string_view id, std::string_view type, double x, double y,
                 std::string_view data = "{}", std::string_view name = "") {
  Json xynode = Json::Object({{"id", id},
                              {"type", type},
                              {"position", Json::Object({{"x", x}, {"y", y}})},
                              {"width", 200},
                              {"height", 100},
                              {"data", J(data)}});
  return Json::Object({{"id", id}, {"name", name}, {"kind", "node"}, {"xynode", xynode}});
}

// A canvas {id, name, kind "canvas", xynode, items, edges}.
inline Json Folder(std::string_view id, std::string_view name, std::initializer_list<Json> items,
                   double x = 0, double y = 0, std::string_view data = "{}") {
  Json xynode = Json::Object({{"id", id},
                              {"type", "canvas"},
                              {"position", Json::Object({{"x", x}, {"y", y}})},
                              {"width", 240},
                              {"height", 200},
                              {"data", J(data)}});
  return Json::Object({{"id", id},
                       {"name", name},
                       {"kind", "canvas"},
                       {"xynode", xynode},
                       {"items", Json::Array(items)},
                       {"edges", Json::Array()}});
}

inline Json Root(std::initializer_list<Json> items) { return Folder("root", "Home", items); }

// One paragraph block per line of `text`.
inline Json ParagraphBlocks(std::string_view text) {
  Json blocks = Json::Array();
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    Json run = Json::Object(
        {{"type", "text"}, {"text", text.substr(start, nl - start)}, {"styles", Json::Object()}});
    blocks.PushBack(Json::Object(
        {{"type", "paragraph"}, {"props", Json::Object()}, {"content", Json::Array({run})}}));
    start = nl + 1;
  }
  return blocks;
}

// A NoteRecord whose blocks are one paragraph per line.
inline Json Note(std::string_view id, std::string_view text, int64_t updated_at = 1) {
  return Json::Object({{"id", id},
                       {"blocks", ParagraphBlocks(text)},
                       {"markdown", text},
                       {"plainText", text},
                       {"updatedAt", updated_at}});
}

inline Json Data(const Json& root, std::initializer_list<Json> notes = {}) {
  return Json::Object({{"root", root}, {"notes", Json::Array(notes)}});
}

}  // namespace orvane::testing_history

#endif  // ORVANE_ENGINE_HISTORY_TESTING_HISTORY_H_
