/*
 * Builds, validates and walks the workspace document, a tree of plain Json records where canvases
 * (the root and folders) hold `items` that are either cards or further canvases. Factories produce
 * new canvas, card and document records with default sizes and ids. ToWorkspaceRecord and
 * FromWorkspaceRecord convert between the document and its stored form. IsValidDocument recurses
 * through IsValidCanvas and the stroke checks. The lookup helpers share one pre-order walk whose
 * index path can later be passed to NodeAtPath or MutableNodeAtPath to reach the same node.
 */
#include "engine/storage/document.h"

#include <array>
#include <cmath>
#include <utility>

namespace orvane {
namespace {

struct KindSizeEntry {
  std::string_view type;
  ItemKindSize size;
};

// DefaultItemSize scans this table in order, so each card kind must appear once. For example, a
// sticky created without a size gets 200 by 200, and a text card gets width 260 and no stored
// height.
constexpr std::array<KindSizeEntry, 9> kKindSizes{{
    {kTypeBlockNote, {{160, 226}, true}},
    {kTypeImage, {{320, 240}, true}},
    {kTypeFile, {{240, 88}, true}},
    {kTypeExcerpt, {{260, 96}, false}},
    {kTypeLink, {{300, 260}, true}},
    {kTypeText, {{260, 56}, false}},
    {kTypeSticky, {{200, 200}, true}},
    {kTypeArrow, {{160, 40}, true}},
    {kTypeSection, {{720, 480}, true}},
}};

// Integral values become integer Json so that readers using AsInt see them as written.
Json NumberJson(double d) {
  // 2^53 is the bound past which a double no longer holds every integer. So 12.0 becomes integer
  // 12, while 12.5, NaN and infinities stay doubles.
  if (std::isfinite(d) && std::trunc(d) == d && std::abs(d) < 9007199254740992.0) {
    return Json(static_cast<int64_t>(d));
  }
  return Json(d);
}

Json PositionJson(const Point& p) {
  return Json::Object({{"x", NumberJson(p.x)}, {"y", NumberJson(p.y)}});
}

// Lets every factory accept nullptr and still draw ids from the secure generator.
Random* OrSecure(Random* random) { return random ? random : SecureRandom::Get(); }

std::string IdOrNew(const std::optional<std::string>& id, Random* random) {
  return id ? *id : NewUuid(OrSecure(random));
}

bool IsHexColor(const Json& v) {
  if (!v.is_string()) return false;
  std::string_view s = v.AsString();
  // Only the long form passes: "#1a2B3c" is accepted, and "#fff" fails on length.
  if (s.size() != 7 || s[0] != '#') return false;
  for (size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

bool IsOneOf(const Json& v, std::initializer_list<std::string_view> options) {
  if (!v.is_string()) return false;
  for (std::string_view o : options) {
    if (v.AsString() == o) return true;
  }
  return false;
}

// `last_index` is the index of the last point, and an empty cut list is valid.
bool IsValidCutList(const Json& cuts, double last_index) {
  if (!cuts.is_array()) return false;
  double previous_to = 0;
  for (const Json& cut : cuts.items()) {
    if (!cut.is_array() || cut.size() != 2) return false;
    if (!cut[0].is_finite_number() || !cut[1].is_finite_number()) return false;
    const double from = cut[0].AsDouble();
    const double to = cut[1].AsDouble();
    // Cuts must be ordered and must not overlap, though they may touch. With 5 points (last_index
    // 4), [[0,2],[2,4]] passes because 2 >= previous_to 2, while [[1,3],[2,4]] fails because 2 <
    // 3.
    if (from < 0 || from < previous_to || to <= from || to > last_index) return false;
    previous_to = to;
  }
  return true;
}

bool IsValidStroke(const Json& stroke, bool page_mode) {
  if (!stroke.is_object() || !stroke["id"].is_string()) return false;
  if (!IsHexColor(stroke["color"])) return false;
  const Json& width = stroke["width"];
  if (!width.is_finite_number() || width.AsDouble() <= 0) return false;
  if (const Json* style = stroke.Find("style");
      style && !IsOneOf(*style, {"solid", "variable", "dashed", "dotted"})) {
    return false;
  }
  if (const Json* opacity = stroke.Find("opacity");
      opacity && !(opacity->is_number() && opacity->AsDouble() > 0 && opacity->AsDouble() <= 1)) {
    return false;
  }
  if (const Json* cap = stroke.Find("cap"); cap && !IsOneOf(*cap, {"butt"})) return false;
  if (page_mode) {
    const Json& page = stroke["page"];
    // The page is compared as a double after the integral check, so 0 and negatives fail.
    if (!page.is_integral() || page.AsDouble() < 1) return false;
    if (const Json* at = stroke.Find("at"); at && !(at->is_integral() && at->AsDouble() >= 0)) {
      return false;
    }
  }
  const Json& points = stroke["points"];
  if (!points.is_array() || points.empty()) return false;
  for (const Json& p : points.items()) {
    if (!p.is_array() || p.size() != 2 || !p[0].is_finite_number() || !p[1].is_finite_number()) {
      return false;
    }
  }
  if (const Json* pressures = stroke.Find("pressures")) {
    // Exactly one pressure per point, so a list shorter or longer than `points` is refused.
    if (!pressures->is_array() || pressures->size() != points.size()) return false;
    for (const Json& v : pressures->items()) {
      if (!v.is_number() || !(v.AsDouble() >= 0 && v.AsDouble() <= 1)) return false;
    }
  }
  if (const Json* cuts = stroke.Find("cuts")) {
    // `points` was already found non-empty, so size() - 1 cannot wrap around.
    if (!IsValidCutList(*cuts, static_cast<double>(points.size() - 1))) return false;
  }
  return true;
}

// Pre-order walk over the items below `canvas`. `visit(item, parent, path)` returns true to
// stop; then `path` is left pointing at the item that stopped the walk.
template <typename Visit>
bool WalkItems(const Json& canvas, std::vector<size_t>* path, const Visit& visit) {
  // The walk recurses into a canvas right after visiting it, giving pre-order. It pops its index
  // only when the walk did not stop, so on success `path` still holds the chain of indices down to
  // the match.
  auto items = canvas["items"].items();
  for (size_t i = 0; i < items.size(); ++i) {
    path->push_back(i);
    const Json& item = items[i];
    if (visit(item, canvas, *path)) return true;
    if (IsCanvasRecord(item) && WalkItems(item, path, visit)) return true;
    path->pop_back();
  }
  return false;
}

// Canvases themselves are never passed to `visit`. Their items are visited with that canvas as
// parent, while top-level items get the caller's `parent`.
void ForEachNodeIn(const Json& items, const Json* parent, const NodeVisitor& visit) {
  for (const Json& item : items.items()) {
    if (IsCanvasRecord(item)) {
      ForEachNodeIn(item["items"], &item, visit);
    } else {
      visit(item, parent);
    }
  }
}

void PushIfId(const Json& v, std::vector<std::string>* out) {
  if (v.is_string() && !v.AsString().empty()) out->emplace_back(v.AsString());
}

size_t CountCanvasesBelow(const Json& canvas) {
  size_t n = 0;
  for (const Json& item : canvas["items"].items()) {
    // Each nested canvas counts itself plus everything below it. A root holding folder A, which
    // holds folder B, gives 1 + (1 + 0) = 2.
    if (IsCanvasRecord(item)) n += 1 + CountCanvasesBelow(item);
  }
  return n;
}

}  // namespace

std::optional<ItemKindSize> DefaultItemSize(std::string_view type) {
  for (const KindSizeEntry& e : kKindSizes) {
    if (e.type == type) return e.size;
  }
  return std::nullopt;
}

// An item without `kind` reads as "" here, so it is treated as a card.
bool IsCanvasRecord(const Json& item) { return item["kind"].AsString() == kKindCanvas; }

std::string_view ItemType(const Json& item) { return item["xynode"]["type"].AsString(); }

bool IsStudyCanvas(const Json& item) {
  return IsCanvasRecord(item) && !item["studyForFileId"].AsString().empty();
}

Json CreateCanvas(const CanvasOptions& options, Random* random) {
  std::string id = IdOrNew(options.id, random);
  Json xynode = Json::Object({
      {"id", id},
      {"type", kTypeCanvas},
      {"position", PositionJson(options.position)},
      {"width", NumberJson(options.width.value_or(kFolderCardSize.width))},
      {"height", NumberJson(options.height.value_or(kFolderCardSize.height))},
      {"data", Json::Object()},
  });
  return Json::Object({
      {"id", id},
      {"name", options.name},
      {"kind", kKindCanvas},
      {"xynode", std::move(xynode)},
      {"items", Json::Array()},
      {"edges", Json::Array()},
  });
}

Json CreateRootCanvas(std::string_view home_name) {
  CanvasOptions options;
  options.id = std::string(kRootCanvasId);
  options.name = std::string(home_name);
  return CreateCanvas(options, /*random=*/nullptr);
}

Json CreateDocument(Json root, Random* random, std::optional<std::string> document_id) {
  // A given id is moved in unchanged, and a new UUID is drawn only when none is given.
  return Json::Object({
      {"documentId", document_id ? std::move(*document_id) : NewUuid(OrSecure(random))},
      {"version", kDocumentVersion},
      {"root", std::move(root)},
  });
}

Json CreateNoteItem(const NoteItemOptions& options, Random* random) {
  std::string id = IdOrNew(options.id, random);
  // blockNote is in kKindSizes, so the dereference always finds a value.
  const Size size = DefaultItemSize(kTypeBlockNote)->size;
  Json xynode = Json::Object({
      {"id", id},
      {"type", kTypeBlockNote},
      {"position", PositionJson(options.position)},
      {"width", NumberJson(options.width.value_or(size.width))},
      {"height", NumberJson(options.height.value_or(size.height))},
      {"data", Json::Object()},
  });
  return Json::Object({
      {"id", id},
      {"name", options.name},
      {"kind", kKindNode},
      {"xynode", std::move(xynode)},
  });
}

Result<Json> CreateItem(const ItemOptions& options, Random* random) {
  std::optional<ItemKindSize> kind = DefaultItemSize(options.type);
  // Checked before any id is drawn, so an unknown type consumes nothing from `random`.
  if (!kind) return InvalidArgument("Unknown card kind \"" + options.type + "\".");
  std::string id = IdOrNew(options.id, random);
  Json xynode = Json::Object({
      {"id", id},
      {"type", options.type},
      {"position", PositionJson(options.position)},
      {"width", NumberJson(options.width.value_or(kind->size.width))},
  });
  // For text and excerpt no `height` key is written even when options.height is set.
  if (kind->stores_height) {
    xynode.Set("height", NumberJson(options.height.value_or(kind->size.height)));
  }
  xynode.Set("data", options.data.is_null() ? Json::Object() : options.data);
  return Json::Object({
      {"id", id},
      {"name", options.name},
      {"kind", kKindNode},
      {"xynode", std::move(xynode)},
  });
}

// Members are set in a fixed order (id, documentId, version, root, the rest, updatedAt). The fixed
// keys are skipped in the loop so the document's own copies cannot overwrite them: a document with
// "version": 2 is still written as 1, and an old `updatedAt` is replaced by now_ms.
Json ToWorkspaceRecord(const Json& document, int64_t now_ms) {
  Json record = Json::Object({{"id", kWorkspaceRecordId}});
  if (const Json* id = document.Find("documentId")) record.Set("documentId", *id);
  record.Set("version", kDocumentVersion);
  if (const Json* root = document.Find("root")) record.Set("root", *root);
  for (const auto& [key, value] : document.members()) {
    if (key == "id" || key == "documentId" || key == "version" || key == "root" ||
        key == "updatedAt") {
      continue;
    }
    record.Set(key, value);
  }
  record.Set("updatedAt", now_ms);
  return record;
}

std::optional<Json> FromWorkspaceRecord(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  // The erasures act on this copy only; `record` itself is left as it was.
  Json document = record;
  document.Erase("id");
  document.Erase("updatedAt");
  return document;
}

Status CorruptWorkspaceError() {
  return Status(ErrorKind::kCorruptWorkspace,
                "The saved workspace is damaged and could not be read.");
}

bool IsValidDocument(const Json& value) {
  if (!value.is_object()) return false;
  const Json& id = value["documentId"];
  if (!id.is_string() || id.AsString().empty()) return false;
  const Json& version = value["version"];
  // The comparison is numeric, so 1.0 passes and the string "1" fails.
  if (!version.is_number() || version.AsDouble() != kDocumentVersion) return false;
  return IsValidCanvas(value["root"]);
}

bool IsValidCanvas(const Json& value) {
  if (!value.is_object() || value["kind"].AsString() != kKindCanvas) return false;
  if (!value["id"].is_string() || !value["items"].is_array() || !value["edges"].is_array()) {
    return false;
  }
  // Top-level canvas ink uses canvas mode, with no `page` or `at` checked.
  if (const Json* ink = value.Find("ink"); ink && !IsValidStrokeList(*ink, false)) return false;
  if (const Json* pdf_ink = value.Find("pdfInk")) {
    const Json& study = value["studyForFileId"];
    if (!study.is_string() || study.AsString().empty()) return false;
    if (!IsValidStrokeList(*pdf_ink, true)) return false;
  }
  // Cards are checked only for their envelope, while nested canvases are validated recursively.
  // Any other `kind`, including a missing one, fails.
  for (const Json& item : value["items"].items()) {
    if (!item.is_object() || !item["id"].is_string() || !item["name"].is_string() ||
        !item["xynode"].is_object()) {
      return false;
    }
    const std::string_view kind = item["kind"].AsString();
    if (kind == kKindNode) continue;
    if (kind != kKindCanvas || !IsValidCanvas(item)) return false;
  }
  return true;
}

bool IsValidStrokeList(const Json& value, bool page_mode) {
  if (!value.is_array()) return false;
  for (const Json& stroke : value.items()) {
    if (!IsValidStroke(stroke, page_mode)) return false;
  }
  return true;
}

// The root is matched first with an empty path and a null parent, and only then are its
// descendants walked.
std::optional<FoundNode> FindCanvas(const Json& root, std::string_view id) {
  if (!IsCanvasRecord(root)) return std::nullopt;
  if (root["id"].is_string() && root["id"].AsString() == id) {
    return FoundNode{root, Json(), {}};
  }
  FoundNode found;
  // Only canvas records match, so a card that happens to share the id is passed over.
  auto match = [&](const Json& item, const Json& parent, const std::vector<size_t>&) {
    if (!IsCanvasRecord(item) || !item["id"].is_string() || item["id"].AsString() != id) {
      return false;
    }
    found.node = item;
    found.parent = parent;
    return true;
  };
  // On a match WalkItems leaves found.path at the matched folder's index chain.
  if (!WalkItems(root, &found.path, match)) return std::nullopt;
  return found;
}

// Any item matches, card or folder; the root is never tested, so searching for its id finds
// nothing unless an item reuses it.
std::optional<FoundNode> FindItem(const Json& root, std::string_view id) {
  FoundNode found;
  auto match = [&](const Json& item, const Json& parent, const std::vector<size_t>&) {
    if (!item["id"].is_string() || item["id"].AsString() != id) return false;
    found.node = item;
    found.parent = parent;
    return true;
  };
  if (!WalkItems(root, &found.path, match)) return std::nullopt;
  return found;
}

std::vector<Json> CanvasPath(const Json& root, std::string_view id) {
  std::optional<FoundNode> found = FindCanvas(root, id);
  if (!found) return {};
  std::vector<Json> path{root};
  const Json* canvas = &root;
  // The index chain is followed again from the root to collect every canvas on the way. The path
  // {2, 0} gives [root, root.items[2], root.items[2].items[0]].
  for (size_t index : found->path) {
    canvas = &(*canvas)["items"][index];
    path.push_back(*canvas);
  }
  return path;
}

void ForEachNode(const Json& items, const NodeVisitor& visit) {
  ForEachNodeIn(items, nullptr, visit);
}

std::vector<std::string> CollectNoteIds(const Json& items) {
  std::vector<std::string> ids;
  ForEachNode(items, [&](const Json& item, const Json*) {
    // Cards without a string id are skipped silently.
    if (ItemType(item) == kTypeBlockNote && item["id"].is_string()) {
      ids.emplace_back(item["id"].AsString());
    }
  });
  return ids;
}

std::vector<std::string> CollectAssetIds(const Json& items) {
  std::vector<std::string> ids;
  ForEachNode(items, [&](const Json& item, const Json*) {
    const std::string_view type = ItemType(item);
    const Json& data = item["xynode"]["data"];
    // An `assetId`, `thumbnailId`, `textId` or `ocrId` that is missing, non-string or empty is
    // skipped by PushIfId, and a repeated id is appended again.
    if (type == kTypeImage || type == kTypeFile) {
      PushIfId(data["assetId"], &ids);
      PushIfId(data["thumbnailId"], &ids);
    }
    if (type == kTypeFile) {
      PushIfId(data["textId"], &ids);
      PushIfId(data["ocrId"], &ids);
    }
    if (type == kTypeExcerpt) {
      PushIfId(data["image"]["assetId"], &ids);
      PushIfId(data["picture"]["assetId"], &ids);
    }
  });
  return ids;
}

// The root passed in is not counted, only canvases below it.
size_t CountFolders(const Json& root) { return CountCanvasesBelow(root); }

size_t CountStudyCanvases(const Json& canvas) {
  // Unlike CountFolders, `canvas` itself counts when it is a study canvas.
  size_t n = IsStudyCanvas(canvas) ? 1 : 0;
  for (const Json& item : canvas["items"].items()) {
    if (IsCanvasRecord(item)) n += CountStudyCanvases(item);
  }
  return n;
}

Json WithoutStudyCanvases(const Json& items) {
  Json out = Json::Array();
  for (const Json& item : items.items()) {
    // Only this list is filtered; study canvases inside kept folders stay.
    if (!IsStudyCanvas(item)) out.PushBack(item);
  }
  return out;
}

// Round-tripping through text breaks all sharing with the source tree, so the copy has no nodes in
// common with it.
Result<Json> DeepCopy(const Json& record) { return ParseJson(record.Dump()); }

// An empty path returns `root` itself. Each step needs an `items` array with `index` in range, or
// the result is nullptr.
const Json* NodeAtPath(const Json& root, std::span<const size_t> path) {
  const Json* node = &root;
  for (size_t index : path) {
    const Json* items = node->Find("items");
    if (items == nullptr || !items->is_array() || index >= items->size()) return nullptr;
    node = &(*items)[index];
  }
  return node;
}

Json* MutableNodeAtPath(Json* root, std::span<const size_t> path) {
  // Resolve first so that a bad path copies nothing: a copied node is a changed identity.
  if (NodeAtPath(*root, path) == nullptr) return nullptr;
  Json* node = root;
  // The path has been checked above, so each MutableFind and MutableAt here succeeds. Each one
  // makes that node private while its siblings stay shared.
  for (size_t index : path) node = &node->MutableFind("items")->MutableAt(index);
  return node;
}

bool SetIfDifferent(Json* object, std::string_view key, Json value) {
  // A missing key never equals `value`, so it is always set, and the function returns true.
  if (const Json* current = object->Find(key); current && *current == value) return false;
  object->Set(key, std::move(value));
  return true;
}

}  // namespace orvane
