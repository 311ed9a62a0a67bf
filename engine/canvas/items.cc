/*
 * Edits a canvas held as JSON: adds cards and folders, and removes, moves, restacks, resizes,
 * recolours, locks, collapses and duplicates its items. Most editors decide what to do through
 * const lookups and take a mutable node only when something will change. A call that changes
 * nothing therefore leaves the canvas as it was and reports false, an empty result or zero. New
 * items are placed with the geometry functions over ContentBoxes. The `items` order is the
 * stacking order, with the end of the list in front, and MoveInLayers, ApplyPositions and
 * DuplicateItems rely on that. Locked items are skipped by removal, moves and resizes.
 */
#include "engine/canvas/items.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/canvas/card_text.h"
#include "engine/storage/document.h"
#include "engine/storage/note_text.h"

namespace orvane {
namespace {

// An exact position is used verbatim without reading the canvas; a position alone is only a start,
// cascaded off existing card corners; with no position the item goes right of the rightmost
// reachable card, or to (0, 0) on an empty canvas.
Point Placement(const Json& canvas, const AddOptions& options) {
  if (options.position && options.exact) return *options.position;
  const std::vector<Box> boxes = ContentBoxes(canvas["items"]);
  if (options.position) return CascadeFrom(*options.position, boxes);
  return PlaceAfterContent(boxes);
}

Json Append(Json* canvas, Json item) {
  // A missing or non-array `items` is replaced by an empty array first, so the first item can be
  // added to a bare canvas.
  Json* items = canvas->MutableFind("items");
  if (items == nullptr || !items->is_array()) {
    canvas->Set("items", Json::Array());
    items = canvas->MutableFind("items");
  }
  items->PushBack(item);
  return item;
}

// An audio file, told from its MIME type or its name (case-insensitive).
bool IsAudioFile(const Json& data) {
  // Both strings are lower-cased, so AUDIO/MPEG or a name ending .MP3 still matches; either test
  // alone is enough.
  std::string mime(data["mimeType"].AsString());
  std::string name(data["fileName"].AsString());
  for (std::string* s : {&mime, &name}) {
    for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (mime.starts_with("audio/")) return true;
  for (std::string_view ext : {".mp3", ".wav", ".m4a", ".aac", ".flac", ".oga", ".weba"}) {
    if (name.ends_with(ext)) return true;
  }
  return false;
}

}  // namespace

bool IsLocked(const Json& item) { return item["locked"].AsBool(); }

Json AddNoteCard(Json* canvas, const AddOptions& options, Random* random) {
  NoteItemOptions note;
  note.id = options.id;
  note.name = options.name;
  note.position = Placement(*canvas, options);
  return Append(canvas, CreateNoteItem(note, random));
}

Result<Json> AddCard(Json* canvas, std::string_view type, Json data, const AddOptions& options,
                     Random* random) {
  ItemOptions item;
  item.id = options.id;
  item.type = std::string(type);
  item.name = options.name;
  item.position = Placement(*canvas, options);
  item.width = options.width;
  item.height = options.height;
  item.data = std::move(data);
  // A failure from CreateItem is returned before Append runs, so nothing is added to the canvas.
  ORVANE_ASSIGN_OR_RETURN(Json made, CreateItem(item, random));
  return Append(canvas, std::move(made));
}

Json AddFolder(Json* canvas, const AddOptions& options, std::string_view default_name,
               Random* random) {
  CanvasOptions folder;
  folder.id = options.id;
  const std::string_view trimmed = JsTrim(options.name);
  // A name that trims to nothing falls back to UniqueNameIn over `default_name`; any other name is
  // stored trimmed, with no check against other folders here.
  folder.name = trimmed.empty() ? UniqueNameIn(*canvas, default_name) : std::string(trimmed);
  folder.position = Placement(*canvas, options);
  return Append(canvas, CreateCanvas(folder, random));
}

Result<TextCommit> CommitCardText(Json* canvas, std::string_view id, std::string_view text) {
  const Json& items = (*canvas)["items"];
  for (size_t i = 0; i < items.size(); ++i) {
    const Json& item = items[i];
    if (item["id"].AsString() != id) continue;
    // Folders map to kTypeCanvas so that they fail the type check below instead of being read as a
    // card type.
    const std::string_view type = IsCanvasRecord(item) ? kTypeCanvas : ItemType(item);
    if (type != kTypeText && type != kTypeSticky) {
      return Status(ErrorKind::kInvalidArgument, "Only sticky notes and text cards hold text.");
    }
    // Blank text deletes an unlocked text card outright, edges included, through RemoveItems; a
    // sticky note or a locked text card stays and stores the blank text.
    if (type == kTypeText && IsBlank(text) && !IsLocked(item)) {
      RemoveItems(canvas, {std::string(id)});
      return TextCommit::kRemoved;
    }
    // UpdateCardData reports no change when the same text is already stored, which becomes
    // kUnchanged.
    Json* mutable_item = &canvas->MutableFind("items")->MutableAt(i);
    return UpdateCardData(mutable_item, type, Json::Object({{"text", text}}))
               ? TextCommit::kChanged
               : TextCommit::kUnchanged;
  }
  return Status(ErrorKind::kNotFound, "That card no longer exists.");
}

std::optional<Size> MinResizeSize(const Json& item) {
  // None means no minimum applies: folders, collapsed cards, fit sections, and any type missing
  // from the table below, such as block notes.
  if (IsCanvasRecord(item) || item["collapsed"].AsBool()) return std::nullopt;
  // A fit section (a group) sizes itself around its cards.
  if (ItemType(item) == kTypeSection && item["xynode"]["data"]["fit"].AsBool()) {
    return std::nullopt;
  }
  static constexpr std::pair<std::string_view, Size> kMinimum[] = {
      {kTypeImage, {80, 60}},    {kTypeFile, {160, 64}}, {kTypeExcerpt, {160, 48}},
      {kTypeLink, {200, 88}},    {kTypeText, {80, 32}},  {kTypeSticky, {120, 120}},
      {kTypeSection, {200, 120}}};
  const std::string_view type = ItemType(item);
  // Audio files are checked before the table, so they get 220 x 88 instead of the file row's 160 x
  // 64.
  if (type == kTypeFile && IsAudioFile(item["xynode"]["data"])) return Size{220, 88};
  for (const auto& [kind, size] : kMinimum) {
    if (kind == type) return size;
  }
  return std::nullopt;
}

bool RenameItem(Json* item, std::string_view name) {
  const std::string_view trimmed = JsTrim(name);
  // Folders must keep a non-empty name, but a card's name may be cleared; the result is
  // SetIfDifferent's answer.
  if (trimmed.empty() && IsCanvasRecord(*item)) return false;
  return SetIfDifferent(item, "name", Json(trimmed));
}

std::vector<Json> RemoveItems(Json* canvas, const std::vector<std::string>& ids) {
  // Views into the canvas's nodes, which `removed` and `kept` hold on to below.
  const Json items = (*canvas)["items"];
  const std::unordered_set<std::string_view> wanted(ids.begin(), ids.end());
  std::unordered_set<std::string_view> doomed;
  for (const Json& item : items.items()) {
    // Locked items are never removed, even when named, and ids not on the canvas are ignored.
    if (!IsLocked(item) && wanted.count(item["id"].AsString()) > 0) {
      doomed.insert(item["id"].AsString());
    }
  }
  // Study canvases follow their file card.
  for (const Json& item : items.items()) {
    // A study canvas follows its doomed file card whether or not it is itself named or locked;
    // this needs the first loop finished so the file's id is already in `doomed`.
    if (IsStudyCanvas(item) && doomed.count(item["studyForFileId"].AsString()) > 0) {
      doomed.insert(item["id"].AsString());
    }
  }
  // Nothing to remove: the canvas is not touched and the result is empty.
  if (doomed.empty()) return {};

  std::vector<Json> removed;
  std::vector<Json> kept;
  for (const Json& item : items.items()) {
    (doomed.count(item["id"].AsString()) > 0 ? removed : kept).push_back(item);
  }
  std::vector<Json> edges;
  bool edge_dropped = false;
  const Json all_edges = (*canvas)["edges"];
  // An edge touching a removed item at either end is dropped; `edges` is rewritten only when at
  // least one went.
  for (const Json& edge : all_edges.items()) {
    if (doomed.count(edge["source"].AsString()) > 0 ||
        doomed.count(edge["target"].AsString()) > 0) {
      edge_dropped = true;
    } else {
      edges.push_back(edge);
    }
  }
  // The result holds the removed items in list order, study canvases included.
  canvas->Set("items", Json::Array(std::move(kept)));
  if (edge_dropped) canvas->Set("edges", Json::Array(std::move(edges)));
  return removed;
}

bool ApplyPositions(Json* canvas, const std::map<std::string, Point, std::less<>>& positions,
                    const std::optional<std::vector<std::string>>& order,
                    std::vector<std::string>* moved) {
  const Json& items = (*canvas)["items"];
  // Decided on the shared nodes first: a canvas that does not change must keep its identity.
  std::vector<std::pair<size_t, Point>> moves;
  // Ids are unique on a canvas: the walk ends once every named item is found.
  size_t found = 0;
  // Counting found ids lets the walk stop early; an id not on the canvas keeps it running to the
  // end.
  for (size_t i = 0; i < items.size() && found < positions.size(); ++i) {
    const Json& item = items[i];
    auto it = positions.find(item["id"].AsString());
    if (it == positions.end()) continue;
    ++found;
    // A locked item still counts as found, but it keeps its place and is not reported in `moved`.
    if (IsLocked(item) || !item["xynode"].is_object()) continue;
    const Json& position = item["xynode"]["position"];
    const Point& to = it->second;
    // Only a stored numeric position equal to the target on both axes is skipped; a missing or
    // non-numeric coordinate is always rewritten.
    if (position["x"].is_number() && position["x"].AsDouble() == to.x &&
        position["y"].is_number() && position["y"].AsDouble() == to.y) {
      continue;
    }
    moves.emplace_back(i, to);
    if (moved != nullptr) moved->emplace_back(item["id"].AsString());
  }
  // The new order as indexes into the list.
  std::optional<std::vector<size_t>> restacked;
  // Named ids move to the front in the order given, skipping unknown ids and repeats, and all
  // other items keep their relative order behind them. Example: [a, b, c, d] with order [d, b, b,
  // x] becomes [a, c, d, b].
  if (order.has_value()) {
    std::unordered_map<std::string_view, size_t> index;
    for (size_t i = 0; i < items.size(); ++i) index.emplace(items[i]["id"].AsString(), i);
    std::vector<size_t> named;
    std::unordered_set<size_t> is_named;
    for (const std::string& id : *order) {
      auto it = index.find(id);
      if (it != index.end() && is_named.insert(it->second).second) named.push_back(it->second);
    }
    std::vector<size_t> next;
    next.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      if (is_named.count(i) == 0) next.push_back(i);
    }
    next.insert(next.end(), named.begin(), named.end());
    bool same = true;
    for (size_t i = 0; i < next.size() && same; ++i) same = next[i] == i;
    // An order that reproduces the current list counts as no change.
    if (!same) restacked = std::move(next);
  }
  if (moves.empty() && !restacked) return false;

  Json* list = canvas->MutableFind("items");
  // Positions are written by original index before the restack copies items, so moved items carry
  // their new positions into the new order.
  for (const auto& [i, to] : moves) {
    Json* xynode = list->MutableAt(i).MutableFind("xynode");
    xynode->Set("position", Json::Object({{"x", to.x}, {"y", to.y}}));
  }
  if (restacked) {
    std::vector<Json> next;
    next.reserve(restacked->size());
    for (size_t i : *restacked) next.push_back((*list)[i]);
    *list = Json::Array(std::move(next));
  }
  return true;
}

bool IsCollapsibleType(std::string_view type) {
  return type == kTypeBlockNote || type == kTypeImage || type == kTypeFile ||
         type == kTypeExcerpt || type == kTypeLink || type == kTypeSticky;
}

bool UpdateCardData(Json* item, std::string_view type, const Json& fields) {
  // Folders, an item of another type and non-object fields are refused with false, and nothing is
  // written.
  if (IsCanvasRecord(*item) || ItemType(*item) != type || !fields.is_object()) return false;
  const Json& data = (*item)["xynode"]["data"];
  bool differs = false;
  for (const auto& [key, value] : fields.members()) {
    const Json* old = data.Find(key);
    // A null field means removing the key and differs only when the key exists; any other value
    // differs when the key is missing or holds something else. Example: {text: "hi"} over a stored
    // "hi" returns false.
    if (value.is_null() ? old != nullptr : (old == nullptr || *old != value)) differs = true;
  }
  if (!differs) return false;
  Json* xynode = item->MutableFind("xynode");
  if (xynode == nullptr || !xynode->is_object()) return false;
  Json* out = xynode->MutableFind("data");
  // Missing or non-object `data` becomes an empty object so the fields have somewhere to go.
  if (out == nullptr || !out->is_object()) {
    xynode->Set("data", Json::Object());
    out = xynode->MutableFind("data");
  }
  for (const auto& [key, value] : fields.members()) {
    if (value.is_null()) {
      out->Erase(key);
    } else {
      SetIfDifferent(out, key, value);
    }
  }
  return true;
}

namespace {

// Runs `change` on every item of the canvas named in `ids` for which `wanted` holds, taking
// a private copy of only those items. Returns the ids changed.
std::vector<std::string> ChangeItems(Json* canvas, const std::vector<std::string>& ids,
                                     const std::function<bool(const Json&)>& wanted,
                                     const std::function<void(Json&)>& change) {
  // Repeated ids collapse here, so each item is changed at most once.
  const std::unordered_set<std::string_view> named(ids.begin(), ids.end());
  std::vector<size_t> hits;
  const Json& items = (*canvas)["items"];
  for (size_t i = 0; i < items.size(); ++i) {
    // With no hits, no mutable access is taken and the result is empty.
    if (named.count(items[i]["id"].AsString()) > 0 && wanted(items[i])) hits.push_back(i);
  }
  std::vector<std::string> changed;
  if (hits.empty()) return changed;
  Json* list = canvas->MutableFind("items");
  for (size_t i : hits) {
    Json& item = list->MutableAt(i);
    // Returned ids follow list order, not the order of `ids`.
    changed.emplace_back(item["id"].AsString());
    change(item);
  }
  return changed;
}

}  // namespace

std::vector<std::string> SetCollapsed(Json* canvas, const std::vector<std::string>& ids,
                                      bool collapsed) {
  return ChangeItems(
      canvas, ids,
      [collapsed](const Json& item) {
        // Folders are never collapsed, and only items whose state differs are changed.
        return !IsCanvasRecord(item) && IsCollapsibleType(ItemType(item)) &&
               item["collapsed"].AsBool() != collapsed;
      },
      [collapsed](Json& item) {
        if (collapsed) {
          item.Set("collapsed", true);
        } else {
          // Expanding erases the key, so expanded cards carry no `collapsed` field at all.
          item.Erase("collapsed");
        }
      });
}

std::vector<std::string> SetLocked(Json* canvas, const std::vector<std::string>& ids, bool locked) {
  // Any item can be locked, folders included; unlocking erases the key rather than storing false.
  return ChangeItems(
      canvas, ids, [locked](const Json& item) { return IsLocked(item) != locked; },
      [locked](Json& item) {
        if (locked) {
          item.Set("locked", true);
        } else {
          item.Erase("locked");
        }
      });
}

size_t SetCardColor(Json* canvas, const std::vector<std::string>& ids,
                    const std::optional<std::string>& color) {
  auto colorable = [](const Json& item) {
    // Folders other than study canvases, block notes and sections take a colour; every other card
    // type is skipped.
    return IsCanvasRecord(item)
               ? !IsStudyCanvas(item)
               : ItemType(item) == kTypeBlockNote || ItemType(item) == kTypeSection;
  };
  auto current = [](const Json& item) -> const Json& { return item["xynode"]["data"]["color"]; };
  return ChangeItems(
             canvas, ids,
             [&](const Json& item) {
               if (!colorable(item) || !item["xynode"].is_object()) return false;
               const Json& now = current(item);
               // With a colour, items already holding that exact string are skipped; with none,
               // only items holding some non-null colour value are cleared.
               return color ? !(now.is_string() && now.AsString() == *color) : !now.is_null();
             },
             [&](Json& item) {
               Json* xynode = item.MutableFind("xynode");
               Json* data = xynode->MutableFind("data");
               if (data == nullptr || !data->is_object()) {
                 xynode->Set("data", Json::Object());
                 data = xynode->MutableFind("data");
               }
               if (color) {
                 data->Set("color", *color);
               } else {
                 data->Erase("color");
               }
             })
      .size();
}

namespace {

// Boxes intersect with a positive area; an item without a box overlaps everything, nothing
// overlaps an item without a box.
bool Overlaps(const std::optional<Box>& moved, const std::optional<Box>& other) {
  if (!moved) return true;
  if (!other) return false;
  // Strict comparisons: boxes that only share an edge do not overlap.
  return moved->x < other->x + other->width && other->x < moved->x + moved->width &&
         moved->y < other->y + other->height && other->y < moved->y + moved->height;
}

}  // namespace

bool MoveInLayers(Json* canvas, std::string_view id, LayerMove direction) {
  const Json& items = (*canvas)["items"];
  // `r` stays items.size() when the id is missing, which also covers an empty canvas.
  size_t r = items.size();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i]["id"].AsString() == id) {
      r = i;
      break;
    }
  }
  if (r == items.size()) return false;
  const std::optional<Box> moved = ItemBounds(items[r]);
  // Positions in the list without the moved item: index k there is k (k < r) or k + 1.
  const size_t rest = items.size() - 1;
  auto at = [&](size_t k) -> const Json& { return items[k < r ? k : k + 1]; };
  // `target` is an insertion index into the shortened list: 0 is the back and `rest` the front.
  size_t target = 0;
  switch (direction) {
    case LayerMove::kBack:
      target = 0;
      break;
    case LayerMove::kFront:
      target = rest;
      break;
    // Forward scans the items in front of the moved one, nearest first, and lands just in front of
    // the first overlap, or at the front. Example: moving b in [a, b, c, d] with only d
    // overlapping gives target 3 and [a, c, d, b].
    case LayerMove::kForward: {
      target = rest;
      for (size_t k = r; k < rest; ++k) {
        if (Overlaps(moved, ItemBounds(at(k)))) {
          target = k + 1;
          break;
        }
      }
      break;
    }
    // Backward scans the items behind, nearest first, and lands just behind the first overlap, or
    // at the back. An item with no box overlaps everything, so it moves exactly one step either
    // way.
    case LayerMove::kBackward: {
      target = 0;
      for (size_t k = r; k-- > 0;) {
        if (Overlaps(moved, ItemBounds(at(k)))) {
          target = k;
          break;
        }
      }
      break;
    }
  }
  // Already in place, as when moving forward from the front or backward from the back, so nothing
  // changes.
  if (target == r) return false;
  std::vector<Json> next;
  next.reserve(items.size());
  for (size_t k = 0; k < rest; ++k) next.push_back(at(k));
  next.insert(next.begin() + static_cast<std::ptrdiff_t>(target), items[r]);
  canvas->Set("items", Json::Array(std::move(next)));
  return true;
}

bool ApplyNodeChanges(Json* canvas, const std::vector<NodeChange>& changes) {
  std::unordered_map<std::string_view, const NodeChange*> by_id;
  // A later change for the same id replaces an earlier one.
  for (const NodeChange& c : changes) by_id[c.id] = &c;
  bool changed = false;
  Json* list = nullptr;
  const Json& items = (*canvas)["items"];
  for (size_t i = 0; i < items.size(); ++i) {
    auto it = by_id.find(items[i]["id"].AsString());
    if (it == by_id.end()) continue;
    const NodeChange& c = *it->second;
    const Json& item = items[i];
    const Json& xynode = item["xynode"];
    if (!xynode.is_object()) continue;
    const bool locked = IsLocked(item);
    // What to write, decided on the shared node.
    std::optional<Json> position;
    // A locked item keeps its position and stored size, but the measured size below is still
    // recorded.
    if (c.position && !locked) {
      const Json wanted = Json::Object({{"x", c.position->x}, {"y", c.position->y}});
      if (xynode["position"] != wanted) position = wanted;
    }
    std::optional<Json> measured;
    std::optional<double> width;
    std::optional<double> height;
    if (c.dimensions) {
      const Json wanted =
          Json::Object({{"width", c.dimensions->width}, {"height", c.dimensions->height}});
      if (xynode["measured"] != wanted) measured = wanted;
      if (!locked) {
        // Width is written when set_width is flagged or while resizing without set_height, and
        // height the other way round, so a resize with neither flag writes both. Text and excerpt
        // cards never store a height, matching ItemBounds.
        const bool both = c.set_width && c.set_height;
        const bool write_width =
            c.set_width || both || (c.resizing && !(c.set_height && !c.set_width));
        const bool write_height =
            (c.set_height || both || (c.resizing && !(c.set_width && !c.set_height))) &&
            ItemType(item) != kTypeText && ItemType(item) != kTypeExcerpt;
        if (write_width && xynode["width"] != Json(c.dimensions->width)) {
          width = c.dimensions->width;
        }
        if (write_height && xynode["height"] != Json(c.dimensions->height)) {
          height = c.dimensions->height;
        }
      }
    }
    if (!position && !measured && !width && !height) continue;
    // The mutable list is fetched only at the first item that needs a write.
    if (list == nullptr) list = canvas->MutableFind("items");
    Json* node = list->MutableAt(i).MutableFind("xynode");
    if (position) node->Set("position", *position);
    if (measured) node->Set("measured", *measured);
    if (width) node->Set("width", *width);
    if (height) node->Set("height", *height);
    changed = true;
  }
  return changed;
}

namespace {

struct Duplicator {
  Random* random;
  std::map<std::string, std::string> ids;  // old id -> new id, at any depth

  // A deep copy of `item` with new ids below it; edges of a copied folder rebuilt between the
  // copied ends.
  Json Copy(const Json& item) {
    Result<Json> copied = DeepCopy(item);
    // If DeepCopy fails, `item` itself is renewed and used as the copy.
    Json out = copied.ok() ? *copied : item;
    Renew(&out);
    return out;
  }

  void Renew(Json* item) {
    // A null `random` falls back to SecureRandom.
    const std::string fresh = NewUuid(random ? random : SecureRandom::Get());
    // Every renewed id is recorded, nested ones too, so that CopyEdge, Repoint and Rebind can map
    // them later.
    ids[std::string((*item)["id"].AsString())] = fresh;
    item->Set("id", fresh);
    if (Json* xynode = item->MutableFind("xynode"); xynode && xynode->is_object()) {
      xynode->Set("id", fresh);
    }
    if (!IsCanvasRecord(*item)) return;
    if (Json* children = item->MutableFind("items"); children && children->is_array()) {
      // Children are renewed before the folder's edges are copied, so those edges find the
      // children's new ids.
      for (Json& child : children->MutableItems()) Renew(&child);
    }
    std::vector<Json> edges;
    for (const Json& edge : (*item)["edges"].items()) edges.push_back(CopyEdge(edge));
    // `edges` is written back only when the folder had the key, so a folder without one gains no
    // empty array.
    if (item->Has("edges")) item->Set("edges", Json::Array(std::move(edges)));
  }

  Json CopyEdge(const Json& edge) {
    Json out = edge;
    out.Set("id", NewUuid(random ? random : SecureRandom::Get()));
    auto renamed = [&](std::string_view old) {
      // An end that was not copied keeps its old id.
      auto it = ids.find(std::string(old));
      return it == ids.end() ? std::string(old) : it->second;
    };
    out.Set("source", renamed(edge["source"].AsString()));
    out.Set("target", renamed(edge["target"].AsString()));
    return out;
  }

  // Study canvases and excerpt sources inside `item` (at any depth) pointing at a copied file
  // take the file's new id.
  void Repoint(Json* item) {
    if (IsCanvasRecord(*item)) {
      auto it = ids.find(std::string((*item)["studyForFileId"].AsString()));
      // A study canvas whose file was copied is re-pointed, then each child is visited in turn.
      if (it != ids.end()) item->Set("studyForFileId", it->second);
      if (Json* children = item->MutableFind("items"); children && children->is_array()) {
        for (Json& child : children->MutableItems()) Repoint(&child);
      }
      return;
    }
    if (ItemType(*item) != kTypeExcerpt) return;
    auto it = ids.find(std::string((*item)["xynode"]["data"]["source"]["fileId"].AsString()));
    // An excerpt whose source file was not copied keeps its old source.
    if (it == ids.end()) return;
    Json* source = item->MutableFind("xynode")->MutableFind("data")->MutableFind("source");
    source->Set("fileId", it->second);
  }

  // Arrow bindings re-pointed to copied cards, dropped when the card was not copied.
  void Rebind(Json* arrow) {
    if (ItemType(*arrow) != kTypeArrow) return;
    Json* data = arrow->MutableFind("xynode")->MutableFind("data");
    if (data == nullptr || !data->is_object()) return;
    for (std::string_view key : {"startBinding", "endBinding"}) {
      const Json* binding = data->Find(key);
      if (binding == nullptr) continue;
      auto it = ids.find(std::string((*binding)["id"].AsString()));
      // A binding to a card that was not copied is erased rather than left pointing at the
      // original.
      if (it == ids.end()) {
        data->Erase(key);
      } else {
        Json rebound = *binding;
        rebound.Set("id", it->second);
        data->Set(key, std::move(rebound));
      }
    }
  }
};

}  // namespace

std::map<std::string, std::string> DuplicateItems(Json* canvas, const std::vector<std::string>& ids,
                                                  Point offset, Random* random) {
  // Only top-level items are matched; items nested in a folder are copied along with that folder.
  const std::unordered_set<std::string_view> named(ids.begin(), ids.end());
  const Json items = (*canvas)["items"];
  Duplicator dup{random, {}};
  std::vector<Json> copies;
  for (const Json& item : items.items()) {
    if (named.count(item["id"].AsString()) == 0) continue;
    Json copy = dup.Copy(item);
    if (Json* xynode = copy.MutableFind("xynode"); xynode && xynode->is_object()) {
      const Json& p = (*xynode)["position"];
      // The copy is shifted by `offset` from the original's position, and locked items are copied
      // like any other.
      xynode->Set("position", Json::Object({{"x", p["x"].AsDouble() + offset.x},
                                            {"y", p["y"].AsDouble() + offset.y}}));
    }
    copies.push_back(std::move(copy));
  }
  if (copies.empty()) return {};
  // Repoint and Rebind run only once every named item is copied, so a file or bound card later in
  // the list is already in `ids`. Example: duplicating a file card with its study canvas points
  // the new study canvas at the new file.
  for (Json& copy : copies) dup.Repoint(&copy);
  for (Json& copy : copies) dup.Rebind(&copy);
  Json* list = canvas->MutableFind("items");
  if (list == nullptr || !list->is_array()) {
    canvas->Set("items", Json::Array());
    list = canvas->MutableFind("items");
  }
  // Copies go to the end of the list, in front of everything, in the originals' order.
  for (Json& copy : copies) list->PushBack(std::move(copy));
  std::vector<Json> new_edges;
  for (const Json& edge : (*canvas)["edges"].items()) {
    // Only edges with both ends copied are duplicated; an edge from a copy to an uncopied card is
    // not.
    if (dup.ids.count(std::string(edge["source"].AsString())) > 0 &&
        dup.ids.count(std::string(edge["target"].AsString())) > 0) {
      new_edges.push_back(dup.CopyEdge(edge));
    }
  }
  if (!new_edges.empty()) {
    Json* edges = canvas->MutableFind("edges");
    if (edges == nullptr || !edges->is_array()) {
      canvas->Set("edges", Json::Array());
      edges = canvas->MutableFind("edges");
    }
    for (Json& e : new_edges) edges->PushBack(std::move(e));
  }
  // The map covers every renewed id, nested ones included.
  return dup.ids;
}

}  // namespace orvane
