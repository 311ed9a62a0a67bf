// Folders: nested canvases (CanvasRecords inside a parent's `items`), shown on the parent as a
// folder card of kFolderCardSize. Unlike a section, a folder really holds its cards: they move
// into and out of it with their connections.
//
// Study canvases (with `studyForFileId`) are folders too, but they follow their file card,
// never show as folder cards and are left out of every count and preview here.
//
// Moves keep the document's invariants: every connection joins two items of its canvas (one
// whose ends both move goes along, the others are dropped), a study canvas stays beside its
// file card, and no folder ever ends up inside itself. Arrow bindings go along with the arrow;
// a binding to a card left behind is kept (that end stays put), as for a removed card.
// Locked items never move.
//
// Operations take the canvas (or a canvas holding both ends of a move) as a mutable Json
// (copy-on-write) and report what they changed; the caller makes the undo step.
//
// Thread-safety: pure functions over the values passed in; any thread.
#ifndef ORVANE_ENGINE_CANVAS_FOLDERS_H_
#define ORVANE_ENGINE_CANVAS_FOLDERS_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/canvas/geometry.h"
#include "engine/core/json.h"
#include "engine/core/random.h"
#include "engine/storage/document.h"

namespace orvane {

// Space left between cards laid into a folder.
inline constexpr double kFolderPlacementGap = 48;

// Moves the items `ids` of the canvas `source_id` into the canvas `target_id`; both are looked
// up in the tree of `*root` (the root canvas, or any canvas holding both). Nothing happens when
// either canvas is missing or they are the same. Moved: the listed unlocked items of the
// source, minus any folder that is the target or holds it at any depth, plus the study canvas
// of every moving file card. Connections of the source whose two ends both move go along; the
// rest touching a moved item are dropped.
// Placement in the target, from f = PlaceAfterContent(target's content, kFolderPlacementGap):
// when a section moves, the whole group is shifted so that its top-left corner (the smallest x
// and y of the moved items' positions) lands on f; otherwise the items go in a row, each at
// CascadeFrom(f, the boxes so far) with f then moving to its x + its width + the gap. Arrows
// that moved along with cards they are bound to are re-routed to them.
// The moved items are appended to the target in their order; returns their ids (study
// canvases included), empty when nothing moved.
std::vector<std::string> MoveIntoFolder(Json* root, std::string_view source_id,
                                        std::span<const std::string> ids,
                                        std::string_view target_id);

struct NewFolderRequest {
  std::vector<std::string> ids;
  std::string name;  // trimmed; blank takes default_name
  std::string default_name = "Untitled";
};
// Puts the items `ids` of the canvas into a new folder named UniqueNameIn(canvas, name) made
// at the smallest x and y of the moving items and appended to the canvas; the items move in
// with MoveIntoFolder and keep their layout, starting at (0, 0) inside the folder. Returns the
// new folder as stored after the move, or none (nothing changed) when no listed item can move.
// REQUIRES: canvas->is_object().
std::optional<Json> PutInNewFolder(Json* canvas, const NewFolderRequest& request, Random* random);

// The number of items of a folder that count for its card (study canvases left out).
size_t FolderItemCount(const Json& folder);

// The folders among `ids` on the canvas that would be deleted and hold anything (unlocked,
// not study canvases, with at least one item): deleting them asks first.
std::vector<Json> FoldersToConfirm(const Json& canvas, std::span<const std::string> ids);

// Whether the item has a picture the folder card can show: an image; a file with a thumbnail
// or an article picture; an excerpt with a region picture; a link with a picture. Never a
// collapsed card or a folder.
bool IsPhotoItem(const Json& item);

// Up to 4 items of the folder's `items` previewed as paper sheets on its card. Candidates: the
// folders (not study canvases) and the cards other than arrows and sections. Walking them
// newest first (end of the list first): the newest photo item; then the newest of each kind
// not yet shown (folders count as one kind); then the newest of the rest. Returned in canvas
// order with the photo item last (drawn on top).
std::vector<Json> FolderSheets(const Json& items);

// Where a sheet peeks out of the folder card: units above the card's top, from its left, and
// its turn in degrees.
struct SheetPlace {
  double above = 0;
  double left = 0;
  double degrees = 0;
};
// The places of `count` sheets: a single sheet 15 above, 40 from the left, turned -2 degrees;
// otherwise sheet i is i x 7 above, 22 + i x 15 from the left, turned -6 + i x 12 / (count - 1)
// degrees.
std::vector<SheetPlace> SheetPlaces(size_t count);

// The peek: up to kPeekMaxCards of the folder's cards fanned out above its card, at 0.6 scale.
inline constexpr size_t kPeekMaxCards = 48;
inline constexpr double kPeekScale = 0.6;
inline constexpr double kPeekGap = 14;
struct PeekCard {
  std::string id;
  double x = 0;  // relative to the folder card's top-left corner
  double y = 0;
  double width = 0;  // the peek size: the card's full size x 0.6, rounded
  double height = 0;
  double tilt = 0;  // degrees
};
struct PeekLayout {
  std::vector<PeekCard> cards;  // largest peek area first
  Box bounds;                   // relative to the folder card; id empty
};
// Lays out the peek of a folder with `items`: the folders (not study canvases) and the cards
// other than arrows and sections, the first kPeekMaxCards in list order.
// 1. Full size: folders 240 x 200, collapsed cards 268 x 64, notes 160 x 226, else the stored
//    width/height, else measured, else the kind's default; peek size = full x 0.6, rounded;
//    tilts taken in turn from -1.5, 1, -0.5, 1.5, -1, 0.5 degrees (list order).
// 2. Cards ordered by peek area, largest first (ties keep list order).
// 3. The first card is centred on x = 120 (the card's centre) with its bottom on the baseline
//    y = -28.
// 4. Each further card tries nine spots against every card placed: left of it and right of it
//    (each bottom-aligned, top-aligned and on the baseline) and above it (centred, left- and
//    right-aligned), kPeekGap apart; a spot below the baseline is lifted onto it. A spot is
//    valid when its bottom is on or above the baseline (within 0.5) and it keeps kPeekGap from
//    every placed card. The valid spot nearest the anchor (120, -28) by dx^2 + (1.1 dy)^2 from
//    its centre wins (first among equals); with none the card is centred on the baseline.
// 5. Positions are rounded; the bounds run from min(0, leftmost x) to max(240, rightmost edge)
//    and from the topmost y down to 200 (the card's bottom).
PeekLayout FolderPeekLayout(const Json& items);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CANVAS_FOLDERS_H_
