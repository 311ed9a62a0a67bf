#include "engine/storage/merge.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/storage/document.h"

namespace orvane {
namespace {

// Makes the members of `*target` (other than `skip`) match `incoming`: differing values are
// replaced whole, missing ones added, extra ones deleted. Untouched when nothing differs, so
// a shared `*target` keeps its node.
void ReconcileMembers(Json* target, const Json& incoming, std::optional<std::string_view> skip) {
  for (const auto& [key, value] : incoming.members()) {
    if (key == skip) continue;
    SetIfDifferent(target, key, value);
  }
  std::vector<std::string> extra;
  for (const auto& member : target->members()) {
    if (member.first != skip && !incoming.Has(member.first)) extra.push_back(member.first);
  }
  for (const std::string& key : extra) target->Erase(key);
}

Json MergeItem(const Json& live, const Json& incoming) {
  if (IsCanvasRecord(incoming)) return MergeCanvasInPlace(live, incoming);
  Json merged = live;
  ReconcileMembers(&merged, incoming, /*skip=*/std::nullopt);
  return merged;
}

}  // namespace

Json MergeCanvasInPlace(const Json& live, const Json& incoming) {
  if (live.SameAs(incoming)) return live;
  if (!live.is_object() || !incoming.is_object()) return incoming;

  Json merged = live;
  ReconcileMembers(&merged, incoming, "items");

  const Json* incoming_items = incoming.Find("items");
  const Json& live_items = live["items"];
  if (incoming_items == nullptr) {
    merged.Erase("items");
    return merged;
  }
  if (!incoming_items->is_array() || !live_items.is_array()) {
    SetIfDifferent(&merged, "items", *incoming_items);
    return merged;
  }

  // Later duplicates of an id win, as when a map is filled in list order.
  std::unordered_map<std::string_view, const Json*> live_by_id;
  live_by_id.reserve(live_items.size());
  for (const Json& item : live_items.items()) {
    if (item.is_object() && item["id"].is_string()) live_by_id[item["id"].AsString()] = &item;
  }

  std::vector<Json> rebuilt;
  rebuilt.reserve(incoming_items->size());
  bool same_list = incoming_items->size() == live_items.size();
  for (const Json& item : incoming_items->items()) {
    const Json* match = nullptr;
    if (item.is_object() && item["id"].is_string()) {
      auto it = live_by_id.find(item["id"].AsString());
      if (it != live_by_id.end() && (*it->second)["kind"] == item["kind"]) match = it->second;
    }
    Json next = match ? MergeItem(*match, item) : item;
    if (same_list && !next.SameAs(live_items[rebuilt.size()])) same_list = false;
    rebuilt.push_back(std::move(next));
  }
  if (!same_list) merged.Set("items", Json::Array(std::move(rebuilt)));
  return merged;
}

}  // namespace orvane
