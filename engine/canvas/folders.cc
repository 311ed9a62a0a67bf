/*
 * Moves cards between canvases, where nested canvas records act as folders; wraps a selection in a
 * new folder; and computes what a folder card previews. MoveItems is the shared core: it picks the
 * movable named items plus the study canvases of moving file cards, carries edges whose ends both
 * move, removes the items from the source, and lets a placement callback position them against the
 * target's existing content. It then appends them and reroutes bound arrows. MoveIntoFolder and
 * PutInNewFolder differ only in that callback. FolderSheets and SheetPlaces choose and offset up
 * to four stacked preview sheets, and FolderPeekLayout packs scaled cards above a folder card by
 * greedy search.
 */
#include "engine/canvas/folders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <unordered_set>
#include <utility>

#include "engine/canvas/arrows.h"
#include "engine/canvas/card_text.h"
#include "engine/canvas/items.h"
#include "engine/canvas/sections.h"
#include "engine/storage/note_text.h"

namespace orvane {
namespace {

Point PositionOf(const Json& item) {
  const Json& p = item["xynode"]["position"];
  return Point{p["x"].AsDouble(), p["y"].AsDouble()};
}

// Does nothing when the item has no xynode object, so such records keep whatever position they
// had.
void SetPosition(Json* item, Point p) {
  Json* xynode = item->MutableFind("xynode");
  if (xynode == nullptr || !xynode->is_object()) return;
  xynode->Set("position", Json::Object({{"x", p.x}, {"y", p.y}}));
}

// Folders (not study canvases) and cards other than arrows and sections: what a folder card
// previews.
bool IsPreviewable(const Json& item) {
  // Canvas records are tested first, so ItemType is only consulted for ordinary cards.
  if (IsCanvasRecord(item)) return !IsStudyCanvas(item);
  const std::string_view type = ItemType(item);
  return type != kTypeArrow && type != kTypeSection;
}

bool NonEmptyString(const Json& value) { return value.is_string() && !value.AsString().empty(); }

// The width a row placement steps by: the stored width, else the box's.
double StoredWidth(const Json& item) {
  // Returns 0 when neither a stored width nor a box is known, so a row placement then advances by
  // the gap alone.
  const Json& width = item["xynode"]["width"];
  if (width.is_number() && width.AsDouble() > 0) return width.AsDouble();
  const std::optional<Box> box = ItemBounds(item);
  return box ? box->width : 0;
}

// Gives the moved items their places on the target canvas (whose current items it reads);
// study canvases are passed over.
using Placement = std::function<void(const Json& target, std::vector<Json>* moved)>;

// Returns the ids actually moved, in the order they were appended to the target. It returns an
// empty list when source and target are the same, when either canvas is not found, or when nothing
// named is movable.
std::vector<std::string> MoveItems(Json* root, std::string_view source_id,
                                   std::span<const std::string> ids, std::string_view target_id,
                                   const Placement& place) {
  if (source_id == target_id) return {};
  const std::optional<FoundNode> target = FindCanvas(*root, target_id);
  const std::optional<FoundNode> source = FindCanvas(*root, source_id);
  if (!target || !source) return {};

  // 2. What moves.
  const std::unordered_set<std::string_view> named(ids.begin(), ids.end());
  // The items are copied because the source canvas is modified by RemoveItems below, and the
  // string_views gathered in `files` point into this copy. The copy must therefore outlive their
  // use.
  const Json source_items = source->node["items"];
  std::unordered_set<std::string> moving;
  std::unordered_set<std::string_view> files;
  for (const Json& item : source_items.items()) {
    const std::string_view id = item["id"].AsString();
    // Named ids that are not on the source canvas are ignored, as are locked items and study
    // canvases. Study canvases only move along with their file card.
    if (named.count(id) == 0 || IsLocked(item) || IsStudyCanvas(item)) continue;
    // A folder never goes into itself or below itself.
    if (IsCanvasRecord(item) && FindCanvas(item, target_id)) continue;
    moving.emplace(id);
    // File cards are remembered so that the second pass can bring their study canvases with them.
    if (!IsCanvasRecord(item) && ItemType(item) == kTypeFile) files.insert(id);
  }
  if (moving.empty()) return {};
  for (const Json& item : source_items.items()) {
    // A study canvas moves when the file named by its studyForFileId moves, even though it could
    // never be chosen by name.
    if (IsStudyCanvas(item) && files.count(item["studyForFileId"].AsString()) > 0) {
      moving.emplace(item["id"].AsString());
    }
  }

  // 3. Out of the source, with the connections whose two ends both move.
  std::vector<Json> carried_edges;
  // Only connections with both ends in the moving set are carried to the target.
  for (const Json& edge : source->node["edges"].items()) {
    if (moving.count(std::string(edge["source"].AsString())) > 0 &&
        moving.count(std::string(edge["target"].AsString())) > 0) {
      carried_edges.push_back(edge);
    }
  }
  Json* source_canvas = MutableNodeAtPath(root, source->path);
  if (source_canvas == nullptr) return {};
  // Nodes are immutable and shared: the removed records themselves are the copies to move.
  std::vector<Json> moved =
      RemoveItems(source_canvas, std::vector<std::string>(moving.begin(), moving.end()));
  // Nothing removed means nothing to place. The target then stays as it was.
  if (moved.empty()) return {};

  // The target's place in the tree may have shifted with the removal (it may sit below the
  // source): find it again.
  const std::optional<FoundNode> target_now = FindCanvas(*root, target_id);
  if (!target_now) return {};
  Json* target_canvas = MutableNodeAtPath(root, target_now->path);

  // Placement runs before the moved items are appended, so the callback sees only the target's
  // existing items as the content to avoid.
  place(*target_canvas, &moved);

  // 5. Into the target, on top, with their connections.
  std::vector<std::string> out;
  Json* items = target_canvas->MutableFind("items");
  // A target with no items array gets an empty one, so the append below always has an array to
  // write to.
  if (items == nullptr || !items->is_array()) {
    target_canvas->Set("items", Json::Array());
    items = target_canvas->MutableFind("items");
  }
  std::vector<std::string> cards;
  for (Json& item : moved) {
    out.emplace_back(item["id"].AsString());
    // Arrows are left out of the reroute list, which only names the cards arrows may be bound to.
    if (!IsArrow(item)) cards.push_back(out.back());
    items->PushBack(std::move(item));
  }
  if (!carried_edges.empty()) {
    Json* edges = target_canvas->MutableFind("edges");
    if (edges == nullptr || !edges->is_array()) {
      target_canvas->Set("edges", Json::Array());
      edges = target_canvas->MutableFind("edges");
    }
    for (Json& edge : carried_edges) edges->PushBack(std::move(edge));
  }
  // Arrows that came along follow the cards they are bound to wherever those were placed.
  RerouteArrows(target_canvas, cards);
  return out;
}

}  // namespace

// Moved items go after the target's existing content, separated by kFolderPlacementGap.
std::vector<std::string> MoveIntoFolder(Json* root, std::string_view source_id,
                                        std::span<const std::string> ids,
                                        std::string_view target_id) {
  return MoveItems(root, source_id, ids, target_id,
                   [](const Json& target, std::vector<Json>* list) {
                     std::vector<Json>& moved = *list;
                     // 4. Placement.
                     std::vector<Box> boxes = ContentBoxes(target["items"]);
                     Point f = PlaceAfterContent(boxes, kFolderPlacementGap);
                     // When any section moves, the group keeps its relative layout, shifted so
                     // that its top-left corner lands on `f`. Items at (100, 50) and (300, 80)
                     // with f = (1000, 0) end up at (1000, 0) and (1200, 30).
                     const bool keeps_layout = std::any_of(moved.begin(), moved.end(), IsSection);
                     if (keeps_layout) {
                       double min_x = std::numeric_limits<double>::infinity();
                       double min_y = min_x;
                       for (const Json& item : moved) {
                         // Study canvases are left out of both the corner and the shift, so they
                         // keep their old positions.
                         if (IsStudyCanvas(item)) continue;
                         const Point p = PositionOf(item);
                         min_x = std::min(min_x, p.x);
                         min_y = std::min(min_y, p.y);
                       }
                       for (Json& item : moved) {
                         if (IsStudyCanvas(item)) continue;
                         const Point p = PositionOf(item);
                         SetPosition(&item, Point{p.x - min_x + f.x, p.y - min_y + f.y});
                       }
                     } else {
                       // Without a section, the items go in a row. Each one is cascaded clear of
                       // the boxes placed so far, its box is added to those boxes, and the start
                       // point advances along x by its width plus the gap while y stays the same.
                       for (Json& item : moved) {
                         if (IsStudyCanvas(item)) continue;
                         const Point at = CascadeFrom(f, boxes);
                         SetPosition(&item, at);
                         if (std::optional<Box> box = ItemBounds(item)) boxes.push_back(*box);
                         f = Point{at.x + StoredWidth(item) + kFolderPlacementGap, f.y};
                       }
                     }
                   });
}

// Returns the new folder's record after the move, or nullopt when no named item is unlocked and
// not a study canvas.
std::optional<Json> PutInNewFolder(Json* canvas, const NewFolderRequest& request, Random* random) {
  const std::unordered_set<std::string_view> named(request.ids.begin(), request.ids.end());
  // A std::map keyed by id gives MoveItems the ids in sorted order. std::less<> lets the lookup in
  // the callback find an entry by string_view.
  std::map<std::string, Point, std::less<>> old;
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = min_x;
  for (const Json& item : (*canvas)["items"].items()) {
    if (named.count(item["id"].AsString()) == 0 || IsLocked(item) || IsStudyCanvas(item)) {
      continue;
    }
    const Point p = PositionOf(item);
    old.emplace(std::string(item["id"].AsString()), p);
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
  }
  if (old.empty()) return std::nullopt;

  const std::string_view trimmed = JsTrim(request.name);
  CanvasOptions options;
  // A blank or all-space name falls back to the trimmed default name. UniqueNameIn then makes it
  // unique on this canvas.
  options.name = UniqueNameIn(*canvas, trimmed.empty() ? JsTrim(request.default_name) : trimmed);
  // The folder card takes the top-left corner of the selection's positions.
  options.position = Point{min_x, min_y};
  Json folder = CreateCanvas(options, random);
  const std::string folder_id(folder["id"].AsString());
  Json* items = canvas->MutableFind("items");
  if (items == nullptr || !items->is_array()) {
    canvas->Set("items", Json::Array());
    items = canvas->MutableFind("items");
  }
  // The folder must be on the canvas before the move, so that MoveItems can find it as the target.
  items->PushBack(std::move(folder));

  std::vector<std::string> ids;
  for (const auto& [id, p] : old) ids.push_back(id);
  // The group keeps its layout, its corner at (0, 0) inside the folder.
  MoveItems(canvas, (*canvas)["id"].AsString(), ids, folder_id,
            [&](const Json&, std::vector<Json>* moved) {
              for (Json& item : *moved) {
                auto it = old.find(item["id"].AsString());
                if (it != old.end()) {
                  SetPosition(&item, Point{it->second.x - min_x, it->second.y - min_y});
                }
              }
            });
  // The folder is looked up again after the move has changed the tree, and its updated record is
  // returned.
  const std::optional<FoundNode> found = FindCanvas(*canvas, folder_id);
  if (!found) return std::nullopt;
  return found->node;
}

// Study canvases are not counted as folder contents.
size_t FolderItemCount(const Json& folder) {
  size_t n = 0;
  for (const Json& item : folder["items"].items()) {
    if (!IsStudyCanvas(item)) ++n;
  }
  return n;
}

std::vector<Json> FoldersToConfirm(const Json& canvas, std::span<const std::string> ids) {
  const std::unordered_set<std::string_view> named(ids.begin(), ids.end());
  std::vector<Json> out;
  for (const Json& item : canvas["items"].items()) {
    if (!IsCanvasRecord(item) || IsStudyCanvas(item) || IsLocked(item)) continue;
    // This emptiness test counts every item, study canvases included, unlike FolderItemCount.
    if (named.count(item["id"].AsString()) > 0 && item["items"].size() > 0) out.push_back(item);
  }
  return out;
}

bool IsPhotoItem(const Json& item) {
  // Collapsed cards and canvas records never count as photos. File cards count only with a
  // thumbnail id or an article image, and link cards only with a non-empty image string.
  if (IsCanvasRecord(item) || item["collapsed"].AsBool()) return false;
  const Json& data = item["xynode"]["data"];
  const std::string_view type = ItemType(item);
  if (type == kTypeImage) return true;
  if (type == kTypeFile) {
    return NonEmptyString(data["thumbnailId"]) || NonEmptyString(data["article"]["image"]);
  }
  if (type == kTypeExcerpt) return data["image"].is_object();
  if (type == kTypeLink) return NonEmptyString(data["image"]);
  return false;
}

// Picks at most four previewable items, always favouring the later ones in the list. The last
// photo goes first, then the last item of each kind not yet shown, then the latest items still
// free. Items [note, image, note, link, file] give the photo at 1, then file 4, link 3 and note 2.
// After sorting, the result is notes and the rest in list order with the photo last: 2, 3, 4, 1.
std::vector<Json> FolderSheets(const Json& items) {
  constexpr size_t kSheets = 4;
  std::vector<size_t> candidates;  // list positions
  for (size_t i = 0; i < items.size(); ++i) {
    if (IsPreviewable(items[i])) candidates.push_back(i);
  }
  std::vector<size_t> chosen;
  std::optional<size_t> photo;
  auto taken = [&](size_t i) { return std::find(chosen.begin(), chosen.end(), i) != chosen.end(); };
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    if (IsPhotoItem(items[*it])) {
      photo = *it;
      chosen.push_back(*it);
      break;
    }
  }
  // Every folder counts as the single kind kTypeCanvas when the kinds are kept distinct.
  auto kind = [&](size_t i) -> std::string_view {
    return IsCanvasRecord(items[i]) ? kTypeCanvas : ItemType(items[i]);
  };
  std::vector<std::string_view> kinds;
  for (size_t i : chosen) kinds.push_back(kind(i));
  for (auto it = candidates.rbegin(); it != candidates.rend() && chosen.size() < kSheets; ++it) {
    if (taken(*it) || std::find(kinds.begin(), kinds.end(), kind(*it)) != kinds.end()) continue;
    chosen.push_back(*it);
    kinds.push_back(kind(*it));
  }
  for (auto it = candidates.rbegin(); it != candidates.rend() && chosen.size() < kSheets; ++it) {
    if (!taken(*it)) chosen.push_back(*it);
  }
  // The chosen items go back into list order, and the photo is then moved to the end of the
  // output.
  std::sort(chosen.begin(), chosen.end());
  std::vector<Json> out;
  for (size_t i : chosen) {
    if (i != photo) out.push_back(items[i]);
  }
  if (photo) out.push_back(items[*photo]);
  return out;
}

// A single sheet gets fixed values. For n > 1 sheets, sheet k gets k·7, 22 + k·15, and a third
// value spread evenly from -6 to 6. For n = 3 that gives (0, 22, -6), (7, 37, 0), (14, 52, 6). A
// count of 0 gives an empty list.
std::vector<SheetPlace> SheetPlaces(size_t count) {
  std::vector<SheetPlace> out;
  if (count == 1) {
    out.push_back(SheetPlace{15, 40, -2});
    return out;
  }
  for (size_t i = 0; i < count; ++i) {
    const double k = static_cast<double>(i);
    out.push_back(SheetPlace{k * 7, 22 + k * 15, -6 + k * 12 / static_cast<double>(count - 1)});
  }
  return out;
}

PeekLayout FolderPeekLayout(const Json& items) {
  static constexpr std::array<double, 6> kTilts = {-1.5, 1, -0.5, 1.5, -1, 0.5};
  constexpr double kAnchorX = 120;
  constexpr double kBaseline = -28;
  std::vector<PeekCard> cards;
  for (const Json& item : items.items()) {
    // Only the first kPeekMaxCards previewable items in list order are laid out.
    if (cards.size() >= kPeekMaxCards) break;
    if (!IsPreviewable(item)) continue;
    Size full;
    const std::string_view type = ItemType(item);
    if (IsCanvasRecord(item)) {
      full = kFolderCardSize;
    } else if (item["collapsed"].AsBool()) {
      full = kCollapsedCardSize;
    } else if (type == kTypeBlockNote) {
      // Block-note cards always take this fixed size, whatever size they have stored.
      full = Size{160, 226};
    } else {
      const Json& node = item["xynode"];
      const std::optional<ItemKindSize> kind = DefaultItemSize(type);
      // Uses the stored dimension, then the measured one, then the kind's default. An unknown kind
      // with neither stored nor measured size gives 0.
      auto dimension = [&](std::string_view key, double fallback) {
        if (node[key].is_number() && node[key].AsDouble() > 0) return node[key].AsDouble();
        const Json& measured = node["measured"][key];
        if (measured.is_number() && measured.AsDouble() > 0) return measured.AsDouble();
        return fallback;
      };
      full = Size{dimension("width", kind ? kind->size.width : 0),
                  dimension("height", kind ? kind->size.height : 0)};
    }
    PeekCard card;
    card.id = std::string(item["id"].AsString());
    card.width = JsRound(full.width * kPeekScale);
    card.height = JsRound(full.height * kPeekScale);
    // Tilts cycle by list position, and they are assigned before the sort by size.
    card.tilt = kTilts[cards.size() % kTilts.size()];
    cards.push_back(std::move(card));
  }
  // Largest area first, so big cards claim the spots near the anchor. A stable sort keeps list
  // order between cards of equal area.
  std::stable_sort(cards.begin(), cards.end(), [](const PeekCard& a, const PeekCard& b) {
    return a.width * a.height > b.width * b.height;
  });

  // Two cards are clear when they are at least kPeekGap apart on one axis. The tiny slack stops
  // rounding error from rejecting a spot that sits exactly at the gap.
  auto keeps_gap = [](const PeekCard& a, double x, double y, double w, double h) {
    constexpr double kSlack = 1e-9;
    return x + w + kPeekGap <= a.x + kSlack || a.x + a.width + kPeekGap <= x + kSlack ||
           y + h + kPeekGap <= a.y + kSlack || a.y + a.height + kPeekGap <= y + kSlack;
  };
  for (size_t n = 0; n < cards.size(); ++n) {
    PeekCard& card = cards[n];
    const double w = card.width;
    const double h = card.height;
    const double centred_x = kAnchorX - w / 2;
    const double baseline_y = kBaseline - h;
    // The largest card sits centred on x = 120 with its bottom edge on the baseline at -28.
    if (n == 0) {
      card.x = centred_x;
      card.y = baseline_y;
      continue;
    }
    std::optional<Point> best;
    double best_cost = 0;
    for (size_t k = 0; k < n; ++k) {
      const PeekCard& p = cards[k];
      const double left = p.x - kPeekGap - w;
      const double right = p.x + p.width + kPeekGap;
      const double above = p.y - kPeekGap - h;
      // Each placed card offers nine candidate spots for the next card: to its left and to its
      // right (aligned to its bottom, its top, or the baseline), and above it (centred,
      // left-aligned, or right-aligned).
      const std::array<Point, 9> spots = {Point{left, p.y + p.height - h},
                                          Point{left, p.y},
                                          Point{left, baseline_y},
                                          Point{right, p.y + p.height - h},
                                          Point{right, p.y},
                                          Point{right, baseline_y},
                                          Point{p.x + p.width / 2 - w / 2, above},
                                          Point{p.x, above},
                                          Point{p.x + p.width - w, above}};
      for (Point s : spots) {
        // No card may hang below the baseline, so a spot that reaches past it is lifted until the
        // card's bottom sits on the baseline.
        if (s.y + h > kBaseline) s.y = baseline_y;
        if (s.y + h > kBaseline + 0.5) continue;
        bool clear = true;
        for (size_t q = 0; q < n && clear; ++q) clear = keeps_gap(cards[q], s.x, s.y, w, h);
        if (!clear) continue;
        const double dx = s.x + w / 2 - kAnchorX;
        const double dy = s.y + h / 2 - kBaseline;
        // The cost is the squared distance from the card's centre to (120, -28), with the vertical
        // part weighted by 1.1 so that sideways spots beat equally distant higher ones. On equal
        // cost, the first spot found wins.
        const double cost = dx * dx + (1.1 * dy) * (1.1 * dy);
        if (!best || cost < best_cost) {
          best = s;
          best_cost = cost;
        }
      }
    }
    // When every candidate collides, the card falls back to the centred baseline spot.
    const Point at = best ? *best : Point{centred_x, baseline_y};
    card.x = at.x;
    card.y = at.y;
  }
  PeekLayout out;
  // The bounds start as the folder card itself, from 0 to its width and from 0 to its height. They
  // widen to take in the rounded cards, so the height runs from the highest card's top to the
  // bottom of the folder card.
  double min_x = 0;
  double max_x = kFolderCardSize.width;
  double top = 0;
  for (PeekCard& card : cards) {
    card.x = JsRound(card.x);
    card.y = JsRound(card.y);
    min_x = std::min(min_x, card.x);
    max_x = std::max(max_x, card.x + card.width);
    top = std::min(top, card.y);
  }
  out.bounds = Box{"", min_x, top, max_x - min_x, kFolderCardSize.height - top};
  out.cards = std::move(cards);
  return out;
}

}  // namespace orvane
