#include "engine/storage/document_patch.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/storage/document.h"

namespace orvane {

namespace {

// Walks the current tree beside the previous one. A canvas whose node is the previous one's
// is skipped whole; for a changed canvas only its own items are compared, by id against the
// previous canvas of the same id at the same place. Anything that moved between canvases is
// reported removed where it was and new (with its whole subtree) where it is now.
class PatchBuilder {
 public:
  Json Build(const Json& previous, const Json& current) {
    const Json& prev_root = previous["root"];
    const Json& cur_root = current["root"];
    if (cur_root.is_object()) {
      Visit(cur_root,
            prev_root.is_object() && prev_root["id"] == cur_root["id"] ? &prev_root : nullptr,
            Json());
    }
    if (prev_root.is_object() && !(cur_root.is_object() && prev_root["id"] == cur_root["id"])) {
      removed_.PushBack(prev_root["id"]);
    }
    return Json::Object({{"documentId", current["documentId"]},
                         {"canvases", canvases_},
                         {"items", items_},
                         {"removed", removed_}});
  }

 private:
  void Visit(const Json& canvas, const Json* prev, const Json& parent_id) {
    if (prev && prev->SameAs(canvas)) return;
    EmitCanvas(canvas, parent_id);
    std::unordered_map<std::string_view, const Json*> prev_items;
    if (prev) {
      for (const Json& old : (*prev)["items"].items()) {
        if (old["id"].is_string()) prev_items.emplace(old["id"].AsString(), &old);
      }
    }
    for (const Json& item : canvas["items"].items()) {
      if (!item["id"].is_string()) continue;
      const Json* old = nullptr;
      if (auto it = prev_items.find(item["id"].AsString()); it != prev_items.end()) {
        old = it->second;
        prev_items.erase(it);
        if (IsCanvasRecord(*old) != IsCanvasRecord(item)) {
          removed_.PushBack(item["id"]);  // a card became a folder or back: replace it
          old = nullptr;
        }
      }
      if (IsCanvasRecord(item)) {
        Visit(item, old, canvas["id"]);
      } else if (!old || !old->SameAs(item)) {
        Json entry = item;
        entry.Set("parentId", canvas["id"]);
        items_.PushBack(std::move(entry));
      }
    }
    // Whatever is left of the previous items is gone from this canvas.
    if (prev) {
      for (const Json& old : (*prev)["items"].items()) {
        if (old["id"].is_string() && prev_items.count(old["id"].AsString())) {
          removed_.PushBack(old["id"]);
        }
      }
    }
  }

  void EmitCanvas(const Json& canvas, const Json& parent_id) {
    Json header = Json::Object();
    Json item_ids = Json::Array();
    for (const auto& [key, value] : canvas.members()) {
      if (key == "items") {
        for (const Json& item : value.items()) item_ids.PushBack(item["id"]);
        continue;
      }
      header.Set(key, value);
    }
    header.Set("parentId", parent_id);
    header.Set("itemIds", std::move(item_ids));
    canvases_.PushBack(std::move(header));
  }

  Json canvases_ = Json::Array();
  Json items_ = Json::Array();
  Json removed_ = Json::Array();
};

}  // namespace

Json ComputeDocumentPatch(const Json& previous, const Json& current) {
  return PatchBuilder().Build(previous, current);
}

bool IsEmptyPatch(const Json& patch) {
  return patch["canvases"].empty() && patch["items"].empty() && patch["removed"].empty();
}

namespace {

// Flattened form of a tree: records by id with their parent, children order per canvas.
struct Flat {
  std::unordered_map<std::string, Json> canvases;  // header without items
  std::unordered_map<std::string, Json> cards;
  std::unordered_map<std::string, Json> order;  // canvas id -> itemIds
  std::string root_id;
};

void Flatten(const Json& canvas, Flat* flat) {
  std::string id(canvas["id"].AsString());
  Json header = canvas;
  header.Erase("items");
  Json ids = Json::Array();
  for (const Json& item : canvas["items"].items()) {
    ids.PushBack(item["id"]);
    if (IsCanvasRecord(item)) {
      Flatten(item, flat);
    } else {
      flat->cards[std::string(item["id"].AsString())] = item;
    }
  }
  flat->canvases[id] = std::move(header);
  flat->order[id] = std::move(ids);
}

Json Rebuild(const Flat& flat, const std::string& id, int depth) {
  auto it = flat.canvases.find(id);
  if (it == flat.canvases.end() || depth > kMaxJsonDepth) return Json();
  Json canvas = Json::Object();
  Json items = Json::Array();
  auto order = flat.order.find(id);
  if (order != flat.order.end()) {
    for (const Json& child : order->second.items()) {
      std::string child_id(child.AsString());
      if (flat.canvases.count(child_id)) {
        Json sub = Rebuild(flat, child_id, depth + 1);
        if (!sub.is_null()) items.PushBack(std::move(sub));
      } else if (auto card = flat.cards.find(child_id); card != flat.cards.end()) {
        items.PushBack(card->second);
      }
    }
  }
  // Members in the record's own order, with items back in its place.
  bool placed = false;
  for (const auto& [key, value] : it->second.members()) {
    if (!placed && key == "edges") {
      canvas.Set("items", items);
      placed = true;
    }
    canvas.Set(key, value);
  }
  if (!placed) canvas.Set("items", items);
  return canvas;
}

}  // namespace

Json ApplyDocumentPatch(const Json& document, const Json& patch) {
  Flat flat;
  if (document["root"].is_object()) {
    Flatten(document["root"], &flat);
    flat.root_id = std::string(document["root"]["id"].AsString());
  }
  for (const Json& id : patch["removed"].items()) {
    flat.canvases.erase(std::string(id.AsString()));
    flat.cards.erase(std::string(id.AsString()));
  }
  for (const Json& header : patch["canvases"].items()) {
    std::string id(header["id"].AsString());
    Json h = header;
    h.Erase("parentId");
    Json ids = h["itemIds"];
    h.Erase("itemIds");
    flat.canvases[id] = std::move(h);
    flat.order[id] = std::move(ids);
    if (header["parentId"].is_null()) flat.root_id = id;
  }
  for (const Json& item : patch["items"].items()) {
    Json record = item;
    record.Erase("parentId");
    flat.cards[std::string(item["id"].AsString())] = std::move(record);
  }
  Json out = document;
  out.Set("documentId", patch["documentId"]);
  out.Set("root", Rebuild(flat, flat.root_id, 0));
  return out;
}

}  // namespace orvane
