// Which items of a canvas are of one kind (arrows, sections), remembered between edits so that
// an edit of a large canvas looks again only at the items that changed: finding them by
// looking at every item is most of what following one moved card costs on a canvas of 10,000
// cards.
//
// The index keeps, per canvas id, the items list it last saw and the positions of the kind in
// it, and compares the next list with it by node identity (engine/core/json.h), reading only
// the items that are not the very same nodes: position by position when the list kept its
// length (cards changed in place), else all but the same nodes at its start and its end (cards
// added or removed). Holding the old list keeps its nodes, so identity proves "unchanged". The
// answer is always the one a full walk would give; a canvas of another document with the same
// id simply shares no nodes.
//
// Thread-safety: not thread-safe; one owner (the canvas commands on the engine loop).
#ifndef ORVANE_ENGINE_CANVAS_KIND_INDEX_H_
#define ORVANE_ENGINE_CANVAS_KIND_INDEX_H_

#include <cstddef>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/json.h"

namespace orvane {

class ItemKindIndex {
 public:
  // `is_kind` tells an item of the kind. REQUIRES: not null; depends on the item alone.
  explicit ItemKindIndex(bool (*is_kind)(const Json& item)) : is_kind_(is_kind) {}

  // The positions in canvas["items"] of the items of the kind, in order. Valid until the next
  // call.
  const std::vector<size_t>& Positions(const Json& canvas);

  // The same by a walk over items[from, to), for callers without an index.
  std::vector<size_t> Find(std::span<const Json> items, size_t from, size_t to) const;

 private:
  struct Seen {
    Json items;
    std::vector<size_t> positions;
  };
  bool (*is_kind_)(const Json& item);
  std::unordered_map<std::string, Seen> canvases_;
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_CANVAS_KIND_INDEX_H_
