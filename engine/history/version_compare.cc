/*
 * Decides which items changed between two versions of a space without building stripped copies.
 * EqualObjects compares objects member by member in order: it skips the keys a predicate names,
 * compares any xynode member without position and measured, and compares items with a supplied
 * comparator. SameXynode, SameCountedContent, SameStrippedNote and SameStrippedItem are all built
 * on it. CountChanges indexes every item of both trees by id and sorts each into added, edited,
 * moved or removed. MarkCanvas does the same for the direct items of one canvas, while
 * FindItemState and SameItemState capture and compare one item across versions.
 */
#include "engine/history/version_compare.h"

#include <unordered_map>

#include "engine/storage/document.h"

namespace orvane {

namespace {

// Equal objects once the members `skip` accepts are left out of both (order kept), members
// named `xynode` compared without position and measured, and members named `items` compared
// item by item with `item_equal`. Non-objects compare as JSON.
template <typename Skip, typename ItemsEqual>
bool EqualObjects(const Json& a, const Json& b, const Skip& skip, const ItemsEqual& items_equal);

bool SameXynode(const Json& a, const Json& b) {
  return EqualObjects(
      a, b, [](std::string_view key) { return key == "position" || key == "measured"; },
      [](const Json& x, const Json& y) { return x == y; });
}

template <typename Skip, typename ItemsEqual>
bool EqualObjects(const Json& a, const Json& b, const Skip& skip, const ItemsEqual& items_equal) {
  // Values reported SameAs each other are equal without a walk.
  if (a.SameAs(b)) return true;
  // Non-objects, including the value of a missing member, fall back to full JSON equality.
  if (!a.is_object() || !b.is_object()) return a == b;
  std::span<const Json::Member> ma = a.members();
  std::span<const Json::Member> mb = b.members();
  size_t i = 0;
  size_t j = 0;
  // Members must appear in the same order once skipped keys are passed over, so {a, b} against {b,
  // a} is unequal even with equal values.
  while (true) {
    while (i < ma.size() && skip(ma[i].first)) ++i;
    while (j < mb.size() && skip(mb[j].first)) ++j;
    // Equal only when both sides run out together; a leftover unskipped member on either side
    // makes them differ.
    if (i == ma.size() || j == mb.size()) return i == ma.size() && j == mb.size();
    if (ma[i].first != mb[j].first) return false;
    const std::string_view key = ma[i].first;
    const Json& va = ma[i].second;
    const Json& vb = mb[j].second;
    // xynode goes through SameXynode at every level reached, so cards nested in items lists
    // compared via SameStrippedItem also ignore their position.
    if (key == "xynode") {
      if (!SameXynode(va, vb)) return false;
    } else if (key == "items") {
      if (!items_equal(va, vb)) return false;
    } else if (!(va == vb)) {
      return false;
    }
    ++i;
    ++j;
  }
}

bool SameItemLists(const Json& a, const Json& b) {
  if (a.SameAs(b)) return true;
  if (!a.is_array() || !b.is_array()) return a == b;
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    // Lists of different length differ. Elements are compared pairwise by position, each through
    // SameStrippedItem, so folders inside folders are stripped at any depth.
    if (!SameStrippedItem(a[k], b[k])) return false;
  }
  return true;
}

// Content for the counts: the item stripped and, for a folder (`canvas`), without its items.
bool SameCountedContent(const Json& a, const Json& b, bool canvas) {
  return EqualObjects(
      a, b, [canvas](std::string_view key) { return canvas && key == "items"; },
      [](const Json& x, const Json& y) { return x == y; });
}

bool SamePosition(const Json& a, const Json& b) {
  const Json& pa = a["xynode"]["position"];
  const Json& pb = b["xynode"]["position"];
  // Equal positions need no recheck.
  if (pa == pb) return true;
  // Places compare as their text "parent:x,y": numbers by value, absent as absent.
  const auto same_number = [](const Json& x, const Json& y) {
    if (x.is_number() && y.is_number()) return x.AsDouble() == y.AsDouble();
    return x == y;
  };
  // Otherwise only x and y are rechecked, numbers by their double value, so any other member of
  // position does not count here.
  return same_number(pa["x"], pb["x"]) && same_number(pa["y"], pb["y"]);
}

// parent_id is the id of the canvas directly holding the item. note is looked up once while
// indexing, so comparing needs no map search.
struct IndexedItem {
  const Json* item;
  std::string_view parent_id;
  bool canvas;
  const Json* note;  // a note card's note, else nullptr
};
using ItemIndex = std::unordered_map<std::string_view, IndexedItem>;

void IndexItems(const VersionView& view, const Json& canvas, ItemIndex* index) {
  const std::string_view parent_id = canvas["id"].AsString();
  for (const Json& item : canvas["items"].items()) {
    const bool is_canvas = IsCanvasRecord(item);
    // emplace keeps the first item indexed for an id in pre-order, so a repeated id is indexed
    // once.
    index->emplace(item["id"].AsString(), IndexedItem{&item, parent_id, is_canvas,
                                                      is_canvas ? nullptr : view.NoteOf(item)});
    // Folders recurse, so items at any depth are indexed, each with its own canvas as parent.
    if (is_canvas) IndexItems(view, item, index);
  }
}

void CollectInnerNotes(const VersionView& view, const Json& canvas, std::vector<Json>* out) {
  // Notes are collected in pre-order, a folder's contents before its later siblings. Cards without
  // a note add nothing, and SameItemState depends on this order and count.
  for (const Json& item : canvas["items"].items()) {
    if (IsCanvasRecord(item)) {
      CollectInnerNotes(view, item, out);
    } else if (const Json* note = view.NoteOf(item)) {
      out->push_back(*note);
    }
  }
}

}  // namespace

VersionView VersionView::FromData(const Json& data) {
  VersionView view;
  view.root = data["root"];
  for (const Json& note : data["notes"].items()) {
    // emplace keeps the first note of a repeated id.
    if (note["id"].is_string()) view.notes.emplace(std::string(note["id"].AsString()), note);
  }
  return view;
}

const Json* VersionView::Note(std::string_view id) const {
  // notes uses std::less<>, so a string_view finds an entry without building a string.
  auto it = notes.find(id);
  return it == notes.end() ? nullptr : &it->second;
}

const Json* VersionView::NoteOf(const Json& item) const {
  // Folders and items of other types have no note, whatever their id.
  if (IsCanvasRecord(item) || ItemType(item) != kTypeBlockNote) return nullptr;
  return Note(item["id"].AsString());
}

Json StripNote(const Json& note) {
  Json out = note;
  out.Erase("orphanedAt");
  out.Erase("updatedAt");
  return out;
}

Json StripItem(const Json& item) {
  Json out = item;
  // Only an object xynode is touched, and only folders have their items stripped, recursively.
  if (Json* xynode = out.MutableFind("xynode"); xynode != nullptr && xynode->is_object()) {
    if (xynode->Has("position")) xynode->Erase("position");
    if (xynode->Has("measured")) xynode->Erase("measured");
  }
  if (IsCanvasRecord(item)) {
    if (Json* items = out.MutableFind("items"); items != nullptr && items->is_array()) {
      for (Json& child : items->MutableItems()) child = StripItem(child);
    }
  }
  return out;
}

bool SameStrippedNote(const Json* a, const Json* b) {
  // Two absent notes are equal; one absent note differs from a present one.
  if (a == nullptr || b == nullptr) return a == b;
  return EqualObjects(
      *a, *b, [](std::string_view key) { return key == "orphanedAt" || key == "updatedAt"; },
      [](const Json& x, const Json& y) { return x == y; });
}

bool SameStrippedItem(const Json& a, const Json& b) {
  // Nothing is skipped at the top level: position and measured go through the xynode rule, and
  // items through SameItemLists.
  return EqualObjects(
      a, b, [](std::string_view) { return false; }, SameItemLists);
}

Json ToJson(const ChangeCounts& counts) {
  return Json::Object({{"added", counts.added},
                       {"edited", counts.edited},
                       {"moved", counts.moved},
                       {"removed", counts.removed}});
}

ChangeCounts CountChanges(const VersionView& newer, const VersionView& older) {
  ItemIndex new_items;
  ItemIndex old_items;
  // The reserves only avoid early rehashing; the counts do not depend on them.
  new_items.reserve(1024);
  old_items.reserve(1024);
  IndexItems(newer, newer.root, &new_items);
  IndexItems(older, older.root, &old_items);
  ChangeCounts counts;
  for (const auto& [id, entry] : new_items) {
    auto old = old_items.find(id);
    if (old == old_items.end()) {
      ++counts.added;
      continue;
    }
    const Json& a = *entry.item;
    const Json& b = *old->second.item;
    // Content wins over place, so an item both edited and moved counts once, as edited. A record
    // switching between folder and card also counts as edited.
    if (!SameCountedContent(a, b, entry.canvas) || entry.canvas != old->second.canvas ||
        !SameStrippedNote(entry.note, old->second.note)) {
      ++counts.edited;
    } else if (entry.parent_id != old->second.parent_id || !SamePosition(a, b)) {
      ++counts.moved;
    }
  }
  // Ids only in the older tree are removed; each id is looked at once per index, so no item is
  // counted twice.
  for (const auto& [id, entry] : old_items) {
    if (new_items.find(id) == new_items.end()) ++counts.removed;
  }
  return counts;
}

std::string_view ItemMarkName(ItemMark mark) {
  switch (mark) {
    case ItemMark::kAdded:
      return "added";
    case ItemMark::kEdited:
      return "edited";
    case ItemMark::kMoved:
      return "moved";
  }
  // Reached only for a value outside the three enumerators.
  return "edited";
}

CanvasMarks MarkCanvas(std::string_view canvas_id, const VersionView& shown,
                       const VersionView& older) {
  CanvasMarks out;
  std::optional<FoundNode> now = FindCanvas(shown.root, canvas_id);
  std::optional<FoundNode> before = FindCanvas(older.root, canvas_id);
  // A canvas missing from either version gives no marks and zero counts.
  if (!now || !before) return out;
  std::unordered_map<std::string_view, const Json*> old_items;
  // Only the older canvas's direct items are indexed, so an item moved here from another canvas is
  // marked added.
  for (const Json& item : before->node["items"].items()) {
    old_items.emplace(item["id"].AsString(), &item);
  }
  // Used as a set of the shown canvas's ids, to find the removed items.
  std::unordered_map<std::string_view, bool> present;
  for (const Json& item : now->node["items"].items()) {
    if (IsStudyCanvas(item)) continue;
    const std::string_view id = item["id"].AsString();
    present.emplace(id, true);
    auto old = old_items.find(id);
    std::optional<ItemMark> mark;
    if (old == old_items.end()) {
      mark = ItemMark::kAdded;
    } else {
      const Json& was = *old->second;
      bool same;
      // A folder is compared by its whole state (stripped contents, inner notes and parent), so an
      // edit anywhere inside marks it edited.
      if (IsCanvasRecord(item)) {
        same = SameItemState(FindItemState(shown, id), FindItemState(older, id));
      } else {
        same =
            SameStrippedItem(item, was) && SameStrippedNote(shown.NoteOf(item), older.NoteOf(was));
      }
      if (!same) {
        mark = ItemMark::kEdited;
      } else if (!(item["xynode"]["position"] == was["xynode"]["position"])) {
        mark = ItemMark::kMoved;
      }
    }
    // Unchanged items get no mark and no count.
    if (!mark) continue;
    out.marks.emplace_back(std::string(id), *mark);
    if (*mark == ItemMark::kAdded) ++out.counts.added;
    if (*mark == ItemMark::kEdited) ++out.counts.edited;
    if (*mark == ItemMark::kMoved) ++out.counts.moved;
  }
  for (const Json& item : before->node["items"].items()) {
    // An older item is removed when its id is absent from the shown canvas, even if it still
    // exists elsewhere in the shown version.
    if (IsStudyCanvas(item) || present.count(item["id"].AsString()) > 0) continue;
    out.removed.push_back(item);
    ++out.counts.removed;
  }
  return out;
}

ItemState FindItemState(const VersionView& view, std::string_view id) {
  ItemState state;
  // The root has no parent, so its state keeps a null parent.
  if (id == kRootCanvasId) {
    state.item = view.root;
  } else {
    std::optional<FoundNode> found = FindItem(view.root, id);
    // An id found nowhere gives the empty state, which exists() reports as absent.
    if (!found) return state;
    state.item = found->node;
    state.parent = found->parent;
  }
  // A folder gathers the notes of all note cards inside it, while a card takes a copy of its own
  // note.
  if (IsCanvasRecord(state.item)) {
    CollectInnerNotes(view, state.item, &state.inner_notes);
  } else if (const Json* note = view.NoteOf(state.item)) {
    state.note = *note;
  }
  return state;
}

bool SameItemState(const ItemState& a, const ItemState& b) {
  // Both absent is equal; only one absent is unequal.
  if (!a.exists() || !b.exists()) return a.exists() == b.exists();
  // Parents compare by id and by being null, so the root's state never equals a nested item's.
  if (a.parent["id"].AsString() != b.parent["id"].AsString() ||
      a.parent.is_null() != b.parent.is_null()) {
    return false;
  }
  if (!SameStrippedItem(a.item, b.item)) return false;
  const Json* na = a.note.is_null() ? nullptr : &a.note;
  const Json* nb = b.note.is_null() ? nullptr : &b.note;
  if (!SameStrippedNote(na, nb)) return false;
  // Inner notes are compared pairwise in walk order, so their count and order both matter.
  if (a.inner_notes.size() != b.inner_notes.size()) return false;
  for (size_t k = 0; k < a.inner_notes.size(); ++k) {
    if (!SameStrippedNote(&a.inner_notes[k], &b.inner_notes[k])) return false;
  }
  return true;
}

}  // namespace orvane
