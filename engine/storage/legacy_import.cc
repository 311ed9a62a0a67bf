/*
 * Turns the rows of the older per-canvas store into one workspace record, plus note and viewport
 * records. ImportLegacyCanvases sorts the canvas rows and drops repeated ones, indexes snapshot
 * rows by canvasId, and builds one folder canvas per kept row. ImportSnapshot then fills that
 * folder from the canvas's snapshot. A single used_ids set, seeded with the root canvas id, runs
 * across every canvas and node, so an id taken earlier makes any later row or node with it be
 * skipped. ImportSnapshot appends straight into the shared LegacyImport, but the record is only
 * assembled at the end, and only if at least one folder was made.
 */
#include "engine/storage/legacy_import.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/storage/document.h"
#include "engine/storage/note_text.h"

namespace orvane {
namespace {

// Both grids are four columns wide with 48 between cells. A title longer than kMaxTitleUnits is
// cut to kCutTitleUnits, and the one-unit ellipsis brings it back to 120.
constexpr int kGridColumns = 4;
constexpr double kGridGap = 48;
constexpr size_t kMaxTitleUnits = 120;
constexpr size_t kCutTitleUnits = 119;

bool HasStringId(const Json& v) { return v.is_object() && v["id"].is_string(); }

// A value that isn't a finite number, such as text or null, gives `fallback`.
double FiniteOr(const Json& v, double fallback) {
  return v.is_finite_number() ? v.AsDouble() : fallback;
}

// A member that is missing or null counts as absent.
const Json* Present(const Json& object, std::string_view key) {
  const Json* v = object.Find(key);
  return v == nullptr || v->is_null() ? nullptr : v;
}

// The node's `key` ("width"/"height"), else its measured one; `fallback` unless the value so
// found is a number greater than 0.
double NodeDimension(const Json& node, std::string_view key, double fallback) {
  // A present `key` that is 0 or less, or isn't a number, does not fall through to `measured`. The
  // final check returns `fallback` at once, so a width of 0 gives 160.
  const Json* v = Present(node, key);
  if (v == nullptr) v = Present(node["measured"], key);
  if (v == nullptr || !v->is_finite_number() || v->AsDouble() <= 0) return fallback;
  return v->AsDouble();
}

Point NodePosition(const Json& node) {
  const Json& p = node["position"];
  // Each coordinate falls back to 0 on its own, so {"x":10,"y":"bad"} becomes (10, 0).
  return Point{FiniteOr(p["x"], 0), FiniteOr(p["y"], 0)};
}

std::string TrimmedOr(const Json& v, std::string_view fallback) {
  // A value that trims to empty, such as "   ", takes `fallback`.
  std::string_view trimmed = JsTrim(v.AsString());
  return std::string(trimmed.empty() ? fallback : trimmed);
}

std::string NoteTitle(const Json& title) {
  std::string_view trimmed = JsTrim(title.AsString());
  // Length counts UTF-16 units, not bytes. 121 ASCII characters become 119 plus the ellipsis. A
  // two-unit character that the cut would split is left out whole, leaving 118 units before the
  // ellipsis.
  if (Utf16Length(trimmed) <= kMaxTitleUnits) return std::string(trimmed);
  return std::string(Utf16Prefix(trimmed, kCutTitleUnits)) + "\u2026";
}

Point GridCell(size_t index, double cell_width, double cell_height) {
  // The column is index % 4 and the row index / 4, and each step is one cell plus the gap. Index 5
  // with 240 x 200 cells lands at (288, 248).
  return Point{static_cast<double>(index % kGridColumns) * (cell_width + kGridGap),
               std::floor(static_cast<double>(index / kGridColumns)) * (cell_height + kGridGap)};
}

// One note-card node with its resolved size. `claimed` is set by the first folder node that lists
// it, and keeps the card out of the top-level items.
struct NoteCard {
  const Json* node;
  std::string id;
  double width;
  double height;
  bool claimed = false;
};

// The snapshot object of a row; older rows may hold it as JSON text.
Json SnapshotOf(const Json* row) {
  // A missing row and snapshot text that fails to parse both give a null Json, so the canvas
  // becomes a folder with no items and no viewport.
  if (row == nullptr) return Json();
  const Json& snapshot = (*row)["snapshot"];
  if (snapshot.is_string()) {
    Result<Json> parsed = ParseJson(snapshot.AsString());
    return parsed.ok() ? *parsed : Json();
  }
  return snapshot;
}

// Fills `folder` (the old canvas's new folder) from its snapshot row (may be null).
void ImportSnapshot(const Json& canvas_row, const Json* snapshot_row, int64_t now_ms,
                    std::unordered_set<std::string>* used_ids, Json* folder, LegacyImport* out) {
  // The folder was just built with the canvas row's id, so reading it back gives that id.
  const std::string canvas_id((*folder)["id"].AsString());
  const Json snapshot = SnapshotOf(snapshot_row);

  // Precedence is the snapshot row's updatedAt, then the canvas row's, then now. A null or text
  // value counts as missing.
  Json note_time = now_ms;
  if (snapshot_row && (*snapshot_row)["updatedAt"].is_finite_number()) {
    note_time = (*snapshot_row)["updatedAt"];
  } else if (canvas_row["updatedAt"].is_finite_number()) {
    note_time = canvas_row["updatedAt"];
  }

  const Json& viewport = snapshot["viewport"];
  // A viewport missing any of the three members, holding text in one, or with a zoom of 0 or less
  // yields no ViewportRecord.
  if (viewport["x"].is_finite_number() && viewport["y"].is_finite_number() &&
      viewport["zoom"].is_finite_number() && viewport["zoom"].AsDouble() > 0) {
    out->viewports.emplace_back(
        canvas_id,
        Json::Object({{"x", viewport["x"]}, {"y", viewport["y"]}, {"zoom", viewport["zoom"]}}));
  }

  // Nodes with a usable, not yet used id, in snapshot order.
  std::vector<const Json*> nodes;
  for (const Json& node : snapshot["nodes"].items()) {
    if (!HasStringId(node)) continue;
    // Inserting here reserves the id even for node types that produce nothing, such as a sticky. A
    // later node, canvas row or other snapshot's node with the same id is then skipped.
    if (!used_ids->insert(std::string(node["id"].AsString())).second) continue;
    nodes.push_back(&node);
  }

  // Keys view ids inside `snapshot`, which outlives both maps. `claims` holds pointers to these
  // cards, which stay valid because unordered_map never moves its elements on insert.
  std::unordered_map<std::string_view, NoteCard> cards;
  for (const Json* node : nodes) {
    if ((*node)["type"].AsString() != "note-card") continue;
    NoteCard card{node, std::string((*node)["id"].AsString()), NodeDimension(*node, "width", 160),
                  NodeDimension(*node, "height", 226)};
    const Json& text = (*node)["data"]["text"];
    // Notes are made for every non-blank card, whether or not a folder claims it. A card with
    // blank or non-string text still becomes a card, just without a note.
    if (text.is_string() && !IsBlank(text.AsString())) {
      out->notes.push_back(Json::Object({
          {"id", card.id},
          {"blocks", nullptr},
          {"markdown", text},
          {"plainText", MarkdownPlainText(text.AsString())},
          {"links", Json::Array()},
          {"updatedAt", note_time},
      }));
    }
    // Ids in `nodes` are unique, so this emplace never meets an existing key, and cards.at below
    // always finds every note-card.
    cards.emplace((*node)["id"].AsString(), std::move(card));
  }

  auto make_card = [](const NoteCard& card, Point position) {
    NoteItemOptions options;
    options.id = card.id;
    options.name = NoteTitle((*card.node)["data"]["title"]);
    options.position = position;
    options.width = card.width;
    options.height = card.height;
    return CreateNoteItem(options, /*random=*/nullptr);
  };

  // Claims go to the first folder node that lists a card.
  std::unordered_map<std::string_view, std::vector<const NoteCard*>> claims;
  // This pass runs over all nodes before any item is built, so a card listed by any folder is kept
  // off the top level even when the card comes first. Non-string, unknown or repeated entries are
  // skipped: ["n2","n3",5,"missing","n2"] claims n2 and n3 once each.
  for (const Json* node : nodes) {
    if ((*node)["type"].AsString() != "folder-node") continue;
    std::vector<const NoteCard*>& claimed = claims[(*node)["id"].AsString()];
    for (const Json& note_id : (*node)["data"]["noteIds"].items()) {
      if (!note_id.is_string()) continue;
      auto it = cards.find(note_id.AsString());
      if (it == cards.end() || it->second.claimed) continue;
      it->second.claimed = true;
      claimed.push_back(&it->second);
    }
  }

  Json items = Json::Array();
  for (const Json* node : nodes) {
    const std::string_view type = (*node)["type"].AsString();
    const std::string_view id = (*node)["id"].AsString();
    if (type == "note-card") {
      const NoteCard& card = cards.at(id);
      // Unclaimed cards keep their own position. Claimed ones are laid out inside their folder
      // instead.
      if (!card.claimed) items.PushBack(make_card(card, NodePosition(*node)));
    } else if (type == "folder-node") {
      CanvasOptions options;
      options.id = std::string(id);
      options.name = TrimmedOr((*node)["data"]["name"], "Folder");
      options.position = NodePosition(*node);
      options.width = NodeDimension(*node, "width", kFolderCardSize.width);
      options.height = NodeDimension(*node, "height", kFolderCardSize.height);
      Json sub = CreateCanvas(options, /*random=*/nullptr);
      // Every folder node got an entry, possibly empty, in the claim pass, so this lookup adds
      // nothing to the map.
      const std::vector<const NoteCard*>& claimed = claims[id];
      double cell_width = 160;
      double cell_height = 226;
      // Cells grow to the largest claimed card but never drop below 160 x 226. Cards of 180 x 300
      // and 160 x 226 give 180 x 300 cells, which puts the second card at x = 180 + 48 = 228.
      for (const NoteCard* card : claimed) {
        cell_width = std::max(cell_width, card->width);
        cell_height = std::max(cell_height, card->height);
      }
      Json sub_items = Json::Array();
      for (size_t i = 0; i < claimed.size(); ++i) {
        sub_items.PushBack(make_card(*claimed[i], GridCell(i, cell_width, cell_height)));
      }
      sub.Set("items", std::move(sub_items));
      items.PushBack(std::move(sub));
    }
  }
  folder->Set("items", std::move(items));
}

}  // namespace

LegacyImport ImportLegacyCanvases(const LegacyImportInput& input, Random* random) {
  LegacyImport out;

  std::vector<const Json*> rows;
  for (const Json& row : input.canvases.items()) {
    if (HasStringId(row)) rows.push_back(&row);
  }
  // Rows with a finite createdAt come first, in ascending order. The comparator treats all rows
  // without one as equal, so stable_sort keeps them, and any ties, in input order at the end.
  std::stable_sort(rows.begin(), rows.end(), [](const Json* a, const Json* b) {
    const Json& ca = (*a)["createdAt"];
    const Json& cb = (*b)["createdAt"];
    if (!cb.is_finite_number()) return ca.is_finite_number();
    return ca.is_finite_number() && ca.AsDouble() < cb.AsDouble();
  });

  std::unordered_map<std::string_view, const Json*> snapshots;
  for (const Json& row : input.snapshots.items()) {
    if (row.is_object() && row["canvasId"].is_string()) {
      // emplace keeps the first snapshot row for a canvasId, and later rows for that canvas are
      // ignored.
      snapshots.emplace(row["canvasId"].AsString(), &row);
    }
  }

  // Seeded with the root's id so that no canvas or node can reuse it.
  std::unordered_set<std::string> used_ids{std::string(kRootCanvasId)};
  Json folders = Json::Array();
  for (const Json* row : rows) {
    const std::string id((*row)["id"].AsString());
    // This check comes after sorting, so among rows sharing an id the one sorted first is kept:
    // createdAt 100 wins over 1000.
    if (!used_ids.insert(id).second) continue;
    CanvasOptions options;
    options.id = id;
    options.name = TrimmedOr((*row)["name"], "Untitled canvas");
    // The index is the count of folders made so far, so skipped rows leave no gap in the grid.
    options.position = GridCell(folders.size(), kFolderCardSize.width, kFolderCardSize.height);
    Json folder = CreateCanvas(options, /*random=*/nullptr);
    auto snapshot = snapshots.find(id);
    ImportSnapshot(*row, snapshot == snapshots.end() ? nullptr : snapshot->second, input.now_ms,
                   &used_ids, &folder, &out);
    folders.PushBack(std::move(folder));
  }
  // Without a folder no snapshot was read, so `out` is entirely empty and the caller has nothing
  // to write.
  if (folders.empty()) return out;

  Json root = CreateRootCanvas(input.home_name);
  root.Set("items", std::move(folders));
  out.record = Json::Object({
      {"id", kWorkspaceRecordId},
      {"documentId", NewUuid(random ? random : SecureRandom::Get())},
      {"version", kDocumentVersion},
      {"root", std::move(root)},
      {"updatedAt", input.now_ms},
  });
  return out;
}

}  // namespace orvane
