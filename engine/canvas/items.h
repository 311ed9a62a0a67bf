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
  // Put the card exactly at `position`, without cascading (an arrow sits where it was drawn).
  bool exact = false;
  std::optional<double> width;
  std::optional<double> height;
};

// Appends a `blockNote` card (on top) and returns it. REQUIRES: canvas->is_object().
Json AddNoteCard(Json* canvas, const AddOptions& options, Random* random);

// Appends a card of `type` with payload `data` and returns it. Fails with kInvalidArgument
// for a type that is not a card kind (nothing is added). REQUIRES: canvas->is_object().
Result<Json> AddCard(Json* canvas, std::string_view type, Json data, const AddOptions& options,
                     Random* random);

// Appends a folder (a CanvasRecord, on top) named `name` trimmed, else the first free name of
// `default_name`, "default_name 2", ... among the canvas's items, and returns it. Placed like a
// card: cascading from options.position, else right of the content.
// REQUIRES: canvas->is_object().
Json AddFolder(Json* canvas, const AddOptions& options, std::string_view default_name,
               Random* random);

// What committing a card's text did.
enum class TextCommit { kUnchanged, kChanged, kRemoved };
// Commits the text typed into a sticky or text card: stores it when it differs. A text card
// whose text is committed blank is removed instead (with its edges), unless it is locked: a
// locked card keeps its place and takes the empty text. Fails with kNotFound for a missing
// item and kInvalidArgument for a kind without text.
Result<TextCommit> CommitCardText(Json* canvas, std::string_view id, std::string_view text);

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
// changed; `moved` (when given) receives the ids of the items that moved, in canvas order.
bool ApplyPositions(Json* canvas, const std::map<std::string, Point, std::less<>>& positions,
                    const std::optional<std::vector<std::string>>& order = std::nullopt,
                    std::vector<std::string>* moved = nullptr);

// Whether the item is locked in place.
bool IsLocked(const Json& item);

// Kinds that can be shown collapsed: blockNote, image, file, excerpt, link, sticky.
bool IsCollapsibleType(std::string_view type);

// Assigns every member of `fields` whose value differs to the item's `data`; a member given
// as null is removed. Nothing unless the item is a card of kind `type`. Returns whether
// anything changed.
bool UpdateCardData(Json* item, std::string_view type, const Json& fields);

// Collapses or expands the collapsible cards among `ids` whose state differs (expanding
// removes the flag). Returns the ids changed.
std::vector<std::string> SetCollapsed(Json* canvas, const std::vector<std::string>& ids,
                                      bool collapsed);

// Locks or unlocks any items (cards and folders) among `ids` whose state differs. Returns the
// ids changed.
std::vector<std::string> SetLocked(Json* canvas, const std::vector<std::string>& ids, bool locked);

// Sets (or, with none, removes) `data.color` of the note cards, sections and folder cards among
// the items of `canvas` named in `ids`; other kinds are left alone (stickies have their own
// colour fields). Returns the number changed.
size_t SetCardColor(Json* canvas, const std::vector<std::string>& ids,
                    const std::optional<std::string>& color);

enum class LayerMove { kBack, kFront, kForward, kBackward };
// Restacks one item: back (first), front (last), forward (just above the first item above it
// that overlaps it; none: last), backward (just below the nearest item below it that overlaps
// it; none: first). Overlap is a positive-area intersection of ItemBounds; an item without a
// box overlaps everything, and nothing overlaps an item without a box. Returns whether the
// order changed.
bool MoveInLayers(Json* canvas, std::string_view id, LayerMove direction);

// The smallest box a card can be resized to, or none for a card that has no resize handles
// (notes, arrows, folders, collapsed cards, fit sections). Audio files need room for their
// player.
std::optional<Size> MinResizeSize(const Json& item);

// A change reported by the canvas view for one item.
struct NodeChange {
  std::string id;
  std::optional<Point> position;
  // A dimension report: the measured size, and which attributes the view sets.
  std::optional<Size> dimensions;
  bool set_width = false;   // the report sets the width attribute
  bool set_height = false;  // the report sets the height attribute
  bool resizing = false;    // the report comes from a resize handle
};
// Applies position and dimension reports to unlocked items (a dimension report of a locked
// item still updates `measured`): a position that differs is set; a size that differs is
// stored in `measured`; `width` is written when the change sets the width, sets both, or is a
// resize that does not set only the height; `height` likewise, except for text and excerpt
// cards. Returns whether anything changed.
bool ApplyNodeChanges(Json* canvas, const std::vector<NodeChange>& changes);

// Copies the items `ids` of the canvas (in canvas order, folders with everything below them,
// every copy with a new id), moves the top-level copies by `offset`, re-points references among
// the copies (study canvases and excerpt sources to copied files; arrow bindings to copied
// cards, dropped when the card was not copied), copies the edges between copied items, and
// appends the copies. Returns the map from every copied id (at any depth) to its new id.
// Locked items are copied too: duplicating does not move or delete anything.
std::map<std::string, std::string> DuplicateItems(Json* canvas, const std::vector<std::string>& ids,
                                                  Point offset, Random* random);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CANVAS_ITEMS_H_
