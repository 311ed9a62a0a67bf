// What changed between two versions of a space, item by item: the change counts of a version
// against the one before it, the marks on the cards of a previewed canvas, and the states of
// one item that its history compares.
//
// A version's content is {root, notes} (engine/storage/versions.h); the current state of the
// space takes part as a version of its own. Comparisons leave out what is not a change for the
// user: a card's `xynode.position` and `xynode.measured` (where it sits is its place, not its
// content) and a note's `orphanedAt` and `updatedAt`. "Equal" is equal JSON text of the forms
// compared (Json::operator==); nothing here writes JSON text, so comparing two versions of a
// large space costs one walk over each, and values that share nodes are not walked at all.
//
// Thread-safety: pure functions over values; any thread (the history commands run them off
// the engine loop).
#ifndef ORVANE_ENGINE_HISTORY_VERSION_COMPARE_H_
#define ORVANE_ENGINE_HISTORY_VERSION_COMPARE_H_

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"

namespace orvane {

// One version's content, with its notes by id.
struct VersionView {
  Json root;
  std::map<std::string, Json, std::less<>> notes;

  // From a VersionData {root, notes} (notes without a string id are skipped).
  static VersionView FromData(const Json& data);
  // The note of the note card `id`, or nullptr.
  const Json* Note(std::string_view id) const;
  // The note of `item` when it is a note card, else nullptr.
  const Json* NoteOf(const Json& item) const;
};

// The note without `orphanedAt` and `updatedAt`; null stays null.
Json StripNote(const Json& note);
// The item without `position` and `measured` in its `xynode`; a folder the same, with all its
// items stripped alike at any depth.
Json StripItem(const Json& item);

// Equal notes once stripped (two absent notes are equal).
bool SameStrippedNote(const Json* a, const Json* b);
// Equal items once stripped (StripItem), without building the stripped forms.
bool SameStrippedItem(const Json& a, const Json& b);

struct ChangeCounts {
  size_t added = 0;
  size_t edited = 0;
  size_t moved = 0;
  size_t removed = 0;
  bool operator==(const ChangeCounts&) const = default;
};
// {added, edited, moved, removed}.
Json ToJson(const ChangeCounts& counts);

// The counts of `newer` against `older`, over every item at any depth of both (folders and
// study canvases included). An item's content is the item without position and measured and,
// for a folder, without its `items` (an edit inside a folder counts for the edited card, not
// for the folder; its edges, threads and ink do count for it), together with its stripped
// note; its place is its parent canvas and its position. An item only in `newer` is added;
// in both with a different content edited, else with a different place moved; only in `older`
// removed.
ChangeCounts CountChanges(const VersionView& newer, const VersionView& older);

enum class ItemMark { kAdded, kEdited, kMoved };
// "added", "edited", "moved".
std::string_view ItemMarkName(ItemMark mark);

struct CanvasMarks {
  // The marked items of the canvas in the shown version, in canvas order (unchanged items
  // have none).
  std::vector<std::pair<std::string, ItemMark>> marks;
  // The items of the older canvas that are gone from the shown one, in their old order.
  std::vector<Json> removed;
  // The marks and the removed items added up.
  ChangeCounts counts;
};

// The marks of canvas `canvas_id` as shown in `shown` against `older`: none when the canvas is
// not a canvas of both. An item of the shown canvas absent from the older canvas is added;
// else a card whose [stripped item, stripped note], or a folder whose FolderStatesEqual state,
// differs is edited; an equal one whose position differs is moved. Study canvases are never
// marked nor listed as removed.
CanvasMarks MarkCanvas(std::string_view canvas_id, const VersionView& shown,
                       const VersionView& older);

// What an item's history compares between versions: for a folder, the stripped folder with
// all its items stripped, the stripped notes of every note card inside it at any depth, and
// its parent canvas (none for the root); for a card, the stripped card, its stripped note and
// its parent canvas. An absent item has no state.
struct ItemState {
  Json item;    // null: absent from that version
  Json parent;  // the canvas holding it; null for the root canvas or an absent item
  Json note;    // a card's note, or null
  // A folder's notes of the note cards inside it, in walk order (stripped when compared).
  std::vector<Json> inner_notes;
  bool exists() const { return !item.is_null(); }
};

// The state of item `id` in `view` ("root" names the root canvas).
ItemState FindItemState(const VersionView& view, std::string_view id);

// Equal fingerprints: both absent, or both present with equal stripped items, notes and
// parents.
bool SameItemState(const ItemState& a, const ItemState& b);

}  // namespace orvane

#endif  // ORVANE_ENGINE_HISTORY_VERSION_COMPARE_H_
