#include "engine/canvas/items.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/storage/document.h"
#include "engine/storage/note_text.h"

namespace orvane {
namespace {

Point Placement(const Json& canvas, const AddOptions& options) {
  const std::vector<Box> boxes = ContentBoxes(canvas["items"]);
  if (options.position) return CascadeFrom(*options.position, boxes);
  return PlaceAfterContent(boxes);
}

Json Append(Json* canvas, Json item) {
  Json* items = canvas->MutableFind("items");
  if (items == nullptr || !items->is_array()) {
    canvas->Set("items", Json::Array());
    items = canvas->MutableFind("items");
  }
  items->PushBack(item);
  return item;
}

}  // namespace

bool IsLocked(const Json& item) { return item["locked"].AsBool(); }

Json AddNoteCard(Json* canvas, const AddOptions& options, Random* random) {
  NoteItemOptions note;
  note.id = options.id;
  note.name = options.name;
  note.position = Placement(*canvas, options);
  return Append(canvas, CreateNoteItem(note, random));
}

Result<Json> AddCard(Json* canvas, std::string_view type, Json data, const AddOptions& options,
                     Random* random) {
  ItemOptions item;
  item.id = options.id;
  item.type = std::string(type);
  item.name = options.name;
  item.position = Placement(*canvas, options);
  item.width = options.width;
  item.height = options.height;
  item.data = std::move(data);
  ORVANE_ASSIGN_OR_RETURN(Json made, CreateItem(item, random));
  return Append(canvas, std::move(made));
}

bool RenameItem(Json* item, std::string_view name) {
  const std::string_view trimmed = JsTrim(name);
  if (trimmed.empty() && IsCanvasRecord(*item)) return false;
  return SetIfDifferent(item, "name", Json(trimmed));
}

std::vector<Json> RemoveItems(Json* canvas, const std::vector<std::string>& ids) {
  // Views into the canvas's nodes, which `removed` and `kept` hold on to below.
  const Json items = (*canvas)["items"];
  const std::unordered_set<std::string_view> wanted(ids.begin(), ids.end());
  std::unordered_set<std::string_view> doomed;
  for (const Json& item : items.items()) {
    if (!IsLocked(item) && wanted.count(item["id"].AsString()) > 0) {
      doomed.insert(item["id"].AsString());
    }
  }
  // Study canvases follow their file card.
  for (const Json& item : items.items()) {
    if (IsStudyCanvas(item) && doomed.count(item["studyForFileId"].AsString()) > 0) {
      doomed.insert(item["id"].AsString());
    }
  }
  if (doomed.empty()) return {};

  std::vector<Json> removed;
  std::vector<Json> kept;
  for (const Json& item : items.items()) {
    (doomed.count(item["id"].AsString()) > 0 ? removed : kept).push_back(item);
  }
  std::vector<Json> edges;
  bool edge_dropped = false;
  const Json all_edges = (*canvas)["edges"];
  for (const Json& edge : all_edges.items()) {
    if (doomed.count(edge["source"].AsString()) > 0 ||
        doomed.count(edge["target"].AsString()) > 0) {
      edge_dropped = true;
    } else {
      edges.push_back(edge);
    }
  }
  canvas->Set("items", Json::Array(std::move(kept)));
  if (edge_dropped) canvas->Set("edges", Json::Array(std::move(edges)));
  return removed;
}

bool ApplyPositions(Json* canvas, const std::map<std::string, Point, std::less<>>& positions,
                    const std::optional<std::vector<std::string>>& order) {
  const Json& items = (*canvas)["items"];
  // Decided on the shared nodes first: a canvas that does not change must keep its identity.
  std::vector<std::pair<size_t, Point>> moves;
  for (size_t i = 0; i < items.size(); ++i) {
    const Json& item = items[i];
    auto it = positions.find(item["id"].AsString());
    if (it == positions.end() || IsLocked(item) || !item["xynode"].is_object()) continue;
    const Json& position = item["xynode"]["position"];
    const Point& to = it->second;
    if (position["x"].is_number() && position["x"].AsDouble() == to.x &&
        position["y"].is_number() && position["y"].AsDouble() == to.y) {
      continue;
    }
    moves.emplace_back(i, to);
  }
  // The new order as indexes into the list.
  std::optional<std::vector<size_t>> restacked;
  if (order.has_value()) {
    std::unordered_map<std::string_view, size_t> index;
    for (size_t i = 0; i < items.size(); ++i) index.emplace(items[i]["id"].AsString(), i);
    std::vector<size_t> named;
    std::unordered_set<size_t> is_named;
    for (const std::string& id : *order) {
      auto it = index.find(id);
      if (it != index.end() && is_named.insert(it->second).second) named.push_back(it->second);
    }
    std::vector<size_t> next;
    next.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      if (is_named.count(i) == 0) next.push_back(i);
    }
    next.insert(next.end(), named.begin(), named.end());
    bool same = true;
    for (size_t i = 0; i < next.size() && same; ++i) same = next[i] == i;
    if (!same) restacked = std::move(next);
  }
  if (moves.empty() && !restacked) return false;

  Json* list = canvas->MutableFind("items");
  for (const auto& [i, to] : moves) {
    Json* xynode = list->MutableAt(i).MutableFind("xynode");
    xynode->Set("position", Json::Object({{"x", to.x}, {"y", to.y}}));
  }
  if (restacked) {
    std::vector<Json> next;
    next.reserve(restacked->size());
    for (size_t i : *restacked) next.push_back((*list)[i]);
    *list = Json::Array(std::move(next));
  }
  return true;
}

}  // namespace orvane
