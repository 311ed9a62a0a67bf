// Operations on the cards of one canvas (the root or a folder).
//
// Each takes the canvas as a mutable Json (reached through MutableNodeAtPath inside a
// DocumentStore::Update, so only what changes gets new nodes) and reports whether it changed
// anything, so that a no-op makes no undo step. Locked items are left alone by every operation
// that moves or deletes.
//
// Thread-safety: pure functions over the values passed in; any thread.
#ifndef ORVANE_ENGINE_CANVAS_ITEMS_H_
#define ORVANE_ENGINE_CANVAS_ITEMS_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/canvas/geometry.h"
#include "engine/core/json.h"
#include "engine/core/random.h"
#include "engine/core/status.h"

namespace orvane {

struct AddOptions {
  std::optional<std::string> id;  // default: a new UUID
  std::string name;
  // Wanted top-left corner: the card cascades from it over the canvas's content. Without one
  // it goes right of the content (PlaceAfterContent).
  std::optional<Point> position;
  std::optional<double> width;
  std::optional<double> height;
};

// Appends a `blockNote` card (on top) and returns it. REQUIRES: canvas->is_object().
Json AddNoteCard(Json* canvas, const AddOptions& options, Random* random);

// Appends a card of `type` with payload `data` and returns it. Fails with kInvalidArgument
// for a type that is not a card kind (nothing is added). REQUIRES: canvas->is_object().
Result<Json> AddCard(Json* canvas, std::string_view type, Json data, const AddOptions& options,
                     Random* random);

// Renames an item: the name is trimmed; a blank name is refused for a folder (false), stored
// empty for a card. False when the name is already that.
bool RenameItem(Json* item, std::string_view name);

// Takes the items with `ids` out of the canvas, with every study canvas of the canvas whose
// file card is among them, and drops every edge with a removed end. Locked items stay (and so
// do study canvases of locked files). Returns the removed items in their old order (empty:
// nothing changed). Note records of removed note cards are not touched: undo brings the
// cards back to intact notes, and the session's orphan sweep collects them later.
std::vector<Json> RemoveItems(Json* canvas, const std::vector<std::string>& ids);

// Moves every unlocked item named in `positions` whose position differs. When `order` is
// given, the items not named in it keep their relative order and are followed by the named
// ones in list order; the list is replaced only if that changes it. Returns whether anything
// changed.
bool ApplyPositions(Json* canvas, const std::map<std::string, Point, std::less<>>& positions,
                    const std::optional<std::vector<std::string>>& order = std::nullopt);

// Whether the item is locked in place.
bool IsLocked(const Json& item);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CANVAS_ITEMS_H_
