#include "engine/canvas/kind_index.h"

#include <utility>

namespace orvane {
namespace {

// Canvases remembered before the index starts afresh (each holds a list of item handles; a
// space has few canvases open to edits at a time).
constexpr size_t kIndexedCanvases = 64;

}  // namespace

std::vector<size_t> ItemKindIndex::Find(std::span<const Json> items, size_t from, size_t to) const {
  std::vector<size_t> out;
  for (size_t i = from; i < to; ++i) {
    if (is_kind_(items[i])) out.push_back(i);
  }
  return out;
}

const std::vector<size_t>& ItemKindIndex::Positions(const Json& canvas) {
  const Json items = canvas["items"];
  const std::string id(canvas["id"].AsString());
  if (canvases_.size() >= kIndexedCanvases && canvases_.count(id) == 0) canvases_.clear();
  Seen& seen = canvases_[id];
  if (seen.items.is_array() && seen.items.SameAs(items)) return seen.positions;
  const std::span<const Json> old = seen.items.items();
  const std::span<const Json> now = items.items();
  std::vector<size_t> found;
  if (old.size() == now.size()) {
    // Cards changed in place (moved, resized, re-routed): only the items that are not the very
    // same nodes are read (found by comparing handles, not by reading the items).
    size_t k = 0;  // into seen.positions, which is sorted
    for (size_t i = 0; i < now.size(); ++i) {
      const bool was = k < seen.positions.size() && seen.positions[k] == i;
      if (was) ++k;
      if (old[i].SameAs(now[i]) ? was : is_kind_(now[i])) found.push_back(i);
    }
  } else {
    // Added or removed: the same nodes at the start and at the end of both lists are known.
    size_t head = 0;
    while (head < old.size() && head < now.size() && old[head].SameAs(now[head])) ++head;
    size_t tail = 0;
    while (tail < old.size() - head && tail < now.size() - head &&
           old[old.size() - 1 - tail].SameAs(now[now.size() - 1 - tail])) {
      ++tail;
    }
    for (size_t a : seen.positions) {
      if (a < head) found.push_back(a);
    }
    for (size_t a : Find(now, head, now.size() - tail)) found.push_back(a);
    for (size_t a : seen.positions) {
      if (a >= old.size() - tail) found.push_back(a - old.size() + now.size());
    }
  }
  seen.items = items;
  seen.positions = std::move(found);
  return seen.positions;
}

}  // namespace orvane
