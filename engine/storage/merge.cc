#include "engine/storage/merge.h"

#include <optional>
#include <span>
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
  if (live.SameAs(incoming)) return live;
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
  // Most merges change a few cards in place: an incoming item that is the live item at the
  // same position (an undo step shares the live tree's nodes), or has the same id and kind
  // there, needs no index. The index by id is built only when the order changed.
  const std::span<const Json> live_list = live_items.items();
  std::unordered_map<std::string_view, const Json*> live_by_id;
  bool indexed = false;
  auto same_id_and_kind = [](const Json& a, const Json& b) {
    return a["id"].AsString() == b["id"].AsString() && a["kind"] == b["kind"];
  };

  std::vector<Json> rebuilt;
  rebuilt.reserve(incoming_items->size());
  bool same_list = incoming_items->size() == live_items.size();
  for (const Json& item : incoming_items->items()) {
    const size_t pos = rebuilt.size();
    const Json* at_pos = pos < live_list.size() ? &live_list[pos] : nullptr;
    const Json* match = nullptr;
    if (at_pos && item.SameAs(*at_pos)) {
      match = at_pos;
    } else if (item.is_object() && item["id"].is_string()) {
      if (at_pos && at_pos->is_object() && same_id_and_kind(*at_pos, item)) {
        match = at_pos;
      } else {
        if (!indexed) {
          live_by_id.reserve(live_list.size());
          for (const Json& live_item : live_list) {
            if (live_item.is_object() && live_item["id"].is_string()) {
              live_by_id.emplace(live_item["id"].AsString(), &live_item);
            }
          }
          indexed = true;
        }
        auto it = live_by_id.find(item["id"].AsString());
        if (it != live_by_id.end() && (*it->second)["kind"] == item["kind"]) match = it->second;
      }
    }
    Json next = match ? MergeItem(*match, item) : item;
    if (same_list && !next.SameAs(live_items[pos])) same_list = false;
    rebuilt.push_back(std::move(next));
  }
  if (!same_list) merged.Set("items", Json::Array(std::move(rebuilt)));
  return merged;
}

}  // namespace orvane
