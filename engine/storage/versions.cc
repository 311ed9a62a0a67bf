/*
 * Takes, prunes and restores versions of a space's workspace, each stored as a metadata record
 * plus one JSON text holding the root canvas and the notes of its note cards. ReadStoredState
 * gathers the stored root and notes in tree order. AddVersionTx builds the record through
 * MakeRecord and assembles the content text from the written root and notes, reusing JSON text the
 * transaction already knows when it can. TakeAutomaticVersionTx skips a version when the newest
 * one's content matches the stored state, by hash or, for hashless records, by reading that
 * content. The WorkspaceStorage wrappers run each Tx function in a transaction, and the automatic
 * and daily ones chain a separate prune transaction before reporting.
 */
#include "engine/storage/versions.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/core/clock.h"
#include "engine/core/hash.h"
#include "engine/storage/document.h"
#include "engine/storage/note_content.h"
#include "engine/storage/note_text.h"

namespace orvane {
namespace {

// The only file mimeType CanRestoreItem accepts.
constexpr std::string_view kPdfMimeType = "application/pdf";

// The stored workspace as a version holds it.
struct StoredState {
  // Copied from the record's `root` member; no other member of the workspace record is kept here.
  Json root;
  // Stored notes of the tree's distinct note ids, ordered by where each id first appears in the
  // tree.
  std::vector<Json> notes;
};

// Reads the workspace record and the notes of its note cards, notes in the tree's order.
// None when the space has no workspace record.
Result<std::optional<StoredState>> ReadStoredState(StorageTx& tx) {
  ORVANE_ASSIGN_OR_RETURN(std::optional<Json> record, tx.GetWorkspaceRecord());
  if (!record.has_value()) return std::optional<StoredState>();
  StoredState state;
  state.root = (*record)["root"];
  // A damaged tree may name a note card twice; its note is read (and kept) once.
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  // insert copies the id into `seen` before it is moved into `ids`, so the first occurrence wins;
  // e.g. tree ids [a, b, a] give ids [a, b].
  for (std::string& id : CollectNoteIds(state.root["items"])) {
    if (seen.insert(id).second) ids.push_back(std::move(id));
  }
  ORVANE_ASSIGN_OR_RETURN(state.notes, tx.GetNotes(ids));
  // The store answers in no particular order; the tree's order makes versions repeatable.
  std::unordered_map<std::string, size_t> rank;
  // Maps each requested id to its tree position, the sort key below.
  for (size_t i = 0; i < ids.size(); ++i) rank.emplace(ids[i], i);
  // A note whose id was not requested ranks after every known note, at ids.size().
  auto rank_of = [&](const Json& note) {
    auto it = rank.find(std::string(note["id"].AsString()));
    return it == rank.end() ? ids.size() : it->second;
  };
  // stable_sort keeps the store's order among equal ranks, such as notes with unknown ids.
  std::stable_sort(state.notes.begin(), state.notes.end(),
                   [&](const Json& a, const Json& b) { return rank_of(a) < rank_of(b); });
  return std::optional<StoredState>(std::move(state));
}

// `record` with `id` as its first member, as StorageTx::ListVersions gives versions.
Json WithId(int64_t id, const Json& record) {
  // Starting from an object holding only `id` and copying the record's members after it puts `id`
  // first.
  Json out = Json::Object({{"id", id}});
  for (const auto& [key, value] : record.members()) out.Set(key, value);
  return out;
}

// Notes without their orphan marks, sorted by id: the form automatic versions compare.
Json ComparableNotes(std::span<const Json> notes) {
  // Works on copies, so the caller's notes keep their orphan marks.
  std::vector<Json> out(notes.begin(), notes.end());
  for (Json& note : out) note.Erase("orphanedAt");
  // Sorting by id makes two lists in different orders compare and hash alike.
  std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
    return a["id"].AsString() < b["id"].AsString();
  });
  return Json::Array(std::move(out));
}

// Compact JSON text of the root, shared by the content hash and the stored content.
std::string RootText(const Json& root) {
  std::string text;
  WriteJson(root, &text);
  return text;
}

// VersionContentHash with the root already written. The separator cannot occur in JSON text
// as WriteJson writes it (no white space outside strings, control characters escaped inside
// them), so distinct (root, notes) comparison texts never hash the same input.
std::string ContentHashOf(std::string_view root_text, std::span<const Json> notes) {
  std::string notes_text;
  WriteJson(ComparableNotes(notes), &notes_text);
  Sha256 hash;
  hash.Update(root_text);
  hash.Update("\n");
  hash.Update(notes_text);
  // Hex digest, compared as a string with a stored record's `contentHash`.
  return hash.FinishHex();
}

// MakeVersionRecord with the content hash already computed.
Result<Json> MakeRecord(const VersionOptions& options, const Json& root,
                        std::span<const Json> notes, std::string content_hash);

// Adds a version of `root` and `notes`; `root_text` is WriteJson(root), `content_hash`
// ContentHashOf(root_text, notes). The writer is
// compositional, so the VersionData text is assembled from the parts' text, and the root (the
// bulk of it) is written once for both the hash and the content.
Result<Json> AddVersionTx(StorageTx& tx, const VersionOptions& options, const Json& root,
                          std::string_view root_text, std::span<const Json> notes,
                          std::string content_hash) {
  // The record is built first, so an invalid reason or author fails before any text is written or
  // stored.
  ORVANE_ASSIGN_OR_RETURN(Json record, MakeRecord(options, root, notes, std::move(content_hash)));
  std::string notes_text;
  // The stored notes keep their order and orphan marks; only the hash uses the comparable form.
  WriteJson(Json::Array(std::vector<Json>(notes.begin(), notes.end())), &notes_text);
  std::string content;
  // Sized once: growing a string of megabytes copies it and touches fresh pages.
  content.reserve(root_text.size() + notes_text.size() + 32);
  // The fixed wrappers add 18 characters (8 + 9 + 1), within the 32 reserved.
  content.append(R"({"root":)");
  content.append(root_text);
  content.append(R"(,"notes":)");
  content.append(notes_text);
  content.push_back('}');
  // The store receives the record and the finished text and returns the new version's id.
  ORVANE_ASSIGN_OR_RETURN(int64_t id, tx.AddVersionText(record, std::move(content)));
  return WithId(id, record);
}

Result<Json> AddVersionTx(StorageTx& tx, const VersionOptions& options, const Json& root,
                          std::span<const Json> notes) {
  // JSON text the transaction already holds for this root is reused; otherwise the root is written
  // once and shared by hash and content.
  if (std::optional<std::string_view> known = tx.KnownJsonText(root)) {
    return AddVersionTx(tx, options, root, *known, notes, ContentHashOf(*known, notes));
  }
  // Must outlive the call below, which takes it as a string_view.
  const std::string root_text = RootText(root);
  return AddVersionTx(tx, options, root, root_text, notes, ContentHashOf(root_text, notes));
}

// Wraps the added record in the optional form TakeVersionTx returns.
Result<std::optional<Json>> TakeOf(StorageTx& tx, const VersionOptions& options,
                                   const StoredState& state) {
  ORVANE_ASSIGN_OR_RETURN(Json version, AddVersionTx(tx, options, state.root, state.notes));
  return std::optional<Json>(std::move(version));
}

bool SameKind(const Json& a, const Json& b) {
  // Both `kind` and the item type must match; RestoreItem leaves an item untouched when either
  // differs.
  return a["kind"].AsString() == b["kind"].AsString() && ItemType(a) == ItemType(b);
}

// Step 3 of RestoreItem on an existing item of the same kind.
void RestoreItemFields(const Json& old_item, Json* item) {
  // The name is restored for every restorable kind, before any data checks.
  item->Set("name", old_item["name"]);
  const Json& old_data = old_item["xynode"]["data"];
  Json* xynode = item->MutableFind("xynode");
  // With no xynode object on the live item, only the name is restored.
  if (xynode == nullptr || !xynode->is_object()) return;  // same kind implies an object
  Json* data = xynode->MutableFind("data");
  // A missing or non-object `data` becomes an empty object so old members can be set into it.
  if (data == nullptr || !data->is_object()) {
    xynode->Set("data", Json::Object());
    data = xynode->MutableFind("data");
  }
  // File cards restore only their highlights; every other live data member stays.
  if (ItemType(old_item) == kTypeFile) {
    const Json& highlights = old_data["highlights"];
    // Absent and null old highlights both remove the live ones.
    if (highlights.is_null()) {
      data->Erase("highlights");
    } else {
      data->Set("highlights", highlights);
    }
    return;
  }
  // Keys to drop are gathered before any erase, so data is not changed while its members are
  // iterated.
  std::vector<std::string> dropped;
  for (const auto& [key, value] : data->members()) {
    if (!old_data.Has(key)) dropped.push_back(key);
  }
  for (const std::string& key : dropped) data->Erase(key);
  // Setting every old member afterwards makes data equal to old_data.
  for (const auto& [key, value] : old_data.members()) data->Set(key, value);
}

}  // namespace

// --- Pure parts ---

namespace {

Result<Json> MakeRecord(const VersionOptions& options, const Json& root,
                        std::span<const Json> notes, std::string content_hash) {
  // An empty reason or a non-object author fails before anything is built.
  if (options.reason.empty()) return InvalidArgument("A version needs a reason");
  if (options.author.has_value() && !options.author->is_object()) {
    return InvalidArgument("A version's author must be an object");
  }
  // This member order fixes the stored record's order: createdAt, day, reason, then the optional
  // members.
  Json record = Json::Object({{"createdAt", options.now_ms},
                              {"day", LocalDayKey(options.now_ms)},
                              {"reason", options.reason}});
  if (options.name.has_value()) {
    // A blank name adds no `name`; e.g. "  " gives none while " Draft " gives "Draft".
    const std::string_view name = JsTrim(*options.name);
    if (!name.empty()) record.Set("name", name);
  }
  if (options.author.has_value()) record.Set("createdBy", *options.author);
  const Json& items = root["items"];
  // Counts the tree's note ids with repeats, so a damaged tree naming a card twice counts it
  // twice.
  record.Set("noteCount", CollectNoteIds(items).size());
  record.Set("canvasCount", CountFolders(root));
  Json asset_ids = Json::Array();
  // One set across both sources keeps assetIds distinct in first-seen order: tree ids first, then
  // ids only the notes name.
  std::unordered_set<std::string> seen;
  for (std::string& id : CollectAssetIds(items)) {
    if (seen.insert(id).second) asset_ids.PushBack(id);
  }
  for (std::string& id : NotesAssetIds(notes)) {
    if (seen.insert(id).second) asset_ids.PushBack(id);
  }
  record.Set("assetIds", std::move(asset_ids));
  record.Set("contentHash", std::move(content_hash));
  return record;
}

}  // namespace

Result<Json> MakeVersionRecord(const VersionOptions& options, const Json& root,
                               std::span<const Json> notes) {
  // The public form hashes from scratch; internal callers pass a precomputed hash.
  return MakeRecord(options, root, notes, VersionContentHash(root, notes));
}

std::string VersionContentHash(const Json& root, std::span<const Json> notes) {
  // Writes the root anew on each call.
  return ContentHashOf(RootText(root), notes);
}

bool SameVersionContent(const Json& root_a, std::span<const Json> notes_a, const Json& root_b,
                        std::span<const Json> notes_b) {
  // Json equality is equality of JSON text, stopping early at shared nodes.
  return root_a == root_b && ComparableNotes(notes_a) == ComparableNotes(notes_b);
}

std::vector<int64_t> VersionsToPrune(std::span<const Json> versions, int64_t now_ms) {
  // Versions created at or after this instant are recent; 30 days of 86,400,000 ms make a window
  // of 2,592,000,000 ms.
  const int64_t oldest_kept_day = now_ms - kDailyVersionWindowMs;
  std::vector<int64_t> doomed;
  std::unordered_set<std::string> days;
  size_t automatic = 0;
  // Relies on newest-first order: the first automatic versions seen are the newest, and the first
  // seen on a day is that day's newest.
  for (const Json& version : versions) {
    const std::string_view reason = version["reason"].AsString();
    // Other reasons neither count toward the kept number nor note their days.
    if (reason != kVersionAuto && reason != kVersionDaily) continue;
    const std::string day(version["day"].AsString());
    // The first 50 are kept and their days noted, so an older version on one of those days is
    // deleted even within the window.
    if (++automatic <= kKeptAutomaticVersions) {
      days.insert(day);
      continue;
    }
    const Json& created_at = version["createdAt"];
    // A missing or non-finite createdAt counts as old, so such a version past the first 50 is
    // deleted.
    const bool recent = created_at.is_finite_number() && created_at.AsDouble() >= oldest_kept_day;
    // insert succeeds only for the first version seen on a day, so a recent version survives only
    // as its day's newest.
    if (recent && days.insert(day).second) continue;
    doomed.push_back(version["id"].AsInt());
  }
  return doomed;
}

// --- Inside a transaction ---

Result<std::optional<Json>> TakeVersionTx(StorageTx& tx, const VersionOptions& options) {
  ORVANE_ASSIGN_OR_RETURN(std::optional<StoredState> state, ReadStoredState(tx));
  // No workspace record: nothing is taken and none is returned.
  if (!state.has_value()) return std::optional<Json>();
  return TakeOf(tx, options, *state);
}

Result<std::optional<Json>> TakeAutomaticVersionTx(StorageTx& tx, int64_t now_ms,
                                                   const std::optional<Json>& author) {
  ORVANE_ASSIGN_OR_RETURN(std::optional<StoredState> state, ReadStoredState(tx));
  if (!state.has_value()) return std::optional<Json>();
  // `written` owns the text only when the transaction did not know it; root_text views whichever
  // holds it and is used until AddVersionTx.
  std::string written;
  std::string_view root_text;
  if (std::optional<std::string_view> known = tx.KnownJsonText(state->root)) {
    root_text = *known;
  } else {
    written = RootText(state->root);
    root_text = written;
  }
  // Computed once, both for the comparison and as the new version's stored contentHash.
  std::string content_hash = ContentHashOf(root_text, state->notes);
  ORVANE_ASSIGN_OR_RETURN(std::vector<Json> versions, tx.ListVersions());
  // Only the newest version is compared; a front entry without an integer id is treated as no
  // newest version.
  if (!versions.empty() && versions.front()["id"].is_int()) {
    const Json& newest = versions.front();
    const int64_t newest_id = newest["id"].AsInt();
    if (newest["contentHash"].is_string()) {
      // Equal hashes mean equal comparison texts, so the newest content need not be read;
      // it must still exist to count.
      if (newest["contentHash"].AsString() == content_hash) {
        // A matching hash whose content is gone does not count, so a version is taken.
        ORVANE_ASSIGN_OR_RETURN(bool stored, tx.HasVersionData(newest_id));
        if (stored) return std::optional<Json>();
      }
    } else {
      // Taken before versions carried their hash: compare the content itself.
      ORVANE_ASSIGN_OR_RETURN(std::optional<Json> data, tx.GetVersionData(newest_id));
      // Content that is missing or has no notes array falls through to taking a version.
      if (data.has_value() && (*data)["notes"].is_array() &&
          SameVersionContent((*data)["root"], (*data)["notes"].items(), state->root,
                             state->notes)) {
        return std::optional<Json>();
      }
    }
  }
  // Reached with no comparable newest version, differing content or missing content; automatic
  // versions never get a name.
  ORVANE_ASSIGN_OR_RETURN(
      Json version,
      AddVersionTx(tx, VersionOptions{std::string(kVersionAuto), now_ms, std::nullopt, author},
                   state->root, root_text, state->notes, std::move(content_hash)));
  return std::optional<Json>(std::move(version));
}

Result<std::optional<Json>> TakeDailyVersionTx(StorageTx& tx, int64_t now_ms,
                                               const std::optional<Json>& author) {
  // Any version on today's local day counts, whatever its reason; e.g. a manual version taken
  // earlier today means no daily one.
  ORVANE_ASSIGN_OR_RETURN(int64_t today, tx.CountVersionsOnDay(LocalDayKey(now_ms)));
  if (today > 0) return std::optional<Json>();
  // A full take with no content comparison.
  return TakeVersionTx(tx,
                       VersionOptions{std::string(kVersionDaily), now_ms, std::nullopt, author});
}

Result<Json> AddVersionOfTx(StorageTx& tx, std::string_view reason, const Json& root,
                            std::span<const Json> notes, int64_t now_ms,
                            const std::optional<Json>& author) {
  // Stores the given root and notes rather than reading the store, with no name.
  return AddVersionTx(tx, VersionOptions{std::string(reason), now_ms, std::nullopt, author}, root,
                      notes);
}

Result<int64_t> PruneVersionsTx(StorageTx& tx, int64_t now_ms) {
  ORVANE_ASSIGN_OR_RETURN(std::vector<Json> versions, tx.ListVersions());
  // Selection and deletion share one transaction, so the list cannot change between them.
  std::vector<int64_t> doomed = VersionsToPrune(versions, now_ms);
  ORVANE_RETURN_IF_ERROR(tx.DeleteVersions(doomed));
  return static_cast<int64_t>(doomed.size());
}

Result<std::vector<std::string>> AllVersionAssetIdsTx(StorageTx& tx) {
  ORVANE_ASSIGN_OR_RETURN(std::vector<Json> versions, tx.ListVersions());
  std::vector<std::string> ids;
  for (const Json& version : versions) {
    // Non-string entries are skipped; repeats across versions are kept.
    for (const Json& id : version["assetIds"].items()) {
      if (id.is_string()) ids.emplace_back(id.AsString());
    }
  }
  return ids;
}

Status RestoreVersionTx(StorageTx& tx, int64_t id, int64_t now_ms) {
  // The version is checked first, so a missing version fails before the workspace is read.
  ORVANE_ASSIGN_OR_RETURN(std::optional<Json> content, tx.GetVersionData(id));
  if (!content.has_value()) {
    return Status(ErrorKind::kNotFound, std::string(kVersionGoneMessage));
  }
  ORVANE_ASSIGN_OR_RETURN(std::optional<Json> record, tx.GetWorkspaceRecord());
  std::optional<Json> document;
  // A missing record and a record FromWorkspaceRecord cannot convert both fail with the
  // workspace-gone message.
  if (record.has_value()) document = FromWorkspaceRecord(*record);
  if (!document.has_value()) {
    return Status(ErrorKind::kNotFound, std::string(kWorkspaceGoneMessage));
  }
  // Only the document version and root are replaced; every other member of the current document
  // stays.
  document->Set("version", kDocumentVersion);
  document->Set("root", (*content)["root"]);
  // Written as is, a damaged root would make the space fail to open: refuse it instead.
  if (!IsValidCanvas((*document)["root"])) {
    return Status(ErrorKind::kCorruptWorkspace,
                  "That version is damaged and could not be restored.");
  }
  std::vector<Json> notes;
  for (const Json& note : (*content)["notes"].items()) {
    // Copies each note, leaving the version content untouched, before dropping its orphan mark.
    Json restored = note;
    restored.Erase("orphanedAt");
    notes.push_back(std::move(restored));
  }
  // Notes are written before the workspace record, and every check above precedes both writes, so
  // a failed check writes nothing.
  ORVANE_RETURN_IF_ERROR(tx.PutNotes(notes));
  return tx.PutWorkspaceRecord(ToWorkspaceRecord(*document, now_ms));
}

// --- Over a space's storage ---

namespace {

// Runs `take` in one transaction, then the prune in its own, then reports the take.
void TakeThenPrune(WorkspaceStorage& storage, int64_t now_ms,
                   std::function<Result<std::optional<Json>>(StorageTx&)> take,
                   WorkspaceStorage::Callback<std::optional<Json>> done) {
  // A raw pointer is captured, so the store must outlive both callbacks.
  WorkspaceStorage* store = &storage;
  storage.Run<std::optional<Json>>(
      std::move(take), [store, now_ms, done = std::move(done)](Result<std::optional<Json>> taken) {
        // A failed take is reported as is and no prune runs.
        if (!taken.ok()) {
          done(std::move(taken));
          return;
        }
        // Held in a shared_ptr so the prune callback can carry it and move it out when reporting.
        auto version = std::make_shared<std::optional<Json>>(std::move(taken).value());
        // The prune runs in its own transaction even when the take returned none.
        store->Run<int64_t>([now_ms](StorageTx& tx) { return PruneVersionsTx(tx, now_ms); },
                            [version, done](Result<int64_t> pruned) {
                              if (!pruned.ok()) {
                                // A failed prune reports its error, while the version already
                                // taken stays stored.
                                done(pruned.status());
                              } else {
                                done(std::move(*version));
                              }
                            });
      });
}

}  // namespace

// A plain take with no prune; the options are moved into the transaction body.
void TakeVersion(WorkspaceStorage& storage, VersionOptions options,
                 WorkspaceStorage::Callback<std::optional<Json>> done) {
  storage.Run<std::optional<Json>>(
      [options = std::move(options)](StorageTx& tx) { return TakeVersionTx(tx, options); },
      std::move(done));
}

void TakeAutomaticVersion(WorkspaceStorage& storage, int64_t now_ms, std::optional<Json> author,
                          WorkspaceStorage::Callback<std::optional<Json>> done) {
  TakeThenPrune(
      storage, now_ms,
      [now_ms, author = std::move(author)](StorageTx& tx) {
        return TakeAutomaticVersionTx(tx, now_ms, author);
      },
      std::move(done));
}

void TakeDailyVersion(WorkspaceStorage& storage, int64_t now_ms, std::optional<Json> author,
                      WorkspaceStorage::Callback<std::optional<Json>> done) {
  TakeThenPrune(
      storage, now_ms,
      [now_ms, author = std::move(author)](StorageTx& tx) {
        return TakeDailyVersionTx(tx, now_ms, author);
      },
      std::move(done));
}

// Root and notes are moved into the body, so they live until the store runs it.
void AddVersionOf(WorkspaceStorage& storage, std::string reason, Json root, std::vector<Json> notes,
                  int64_t now_ms, std::optional<Json> author,
                  WorkspaceStorage::Callback<Json> done) {
  storage.Run<Json>(
      [reason = std::move(reason), root = std::move(root), notes = std::move(notes), now_ms,
       author = std::move(author)](StorageTx& tx) {
        return AddVersionOfTx(tx, reason, root, notes, now_ms, author);
      },
      std::move(done));
}

void PruneVersions(WorkspaceStorage& storage, int64_t now_ms,
                   WorkspaceStorage::Callback<int64_t> done) {
  storage.Run<int64_t>([now_ms](StorageTx& tx) { return PruneVersionsTx(tx, now_ms); },
                       std::move(done));
}

void AllVersionAssetIds(WorkspaceStorage& storage,
                        WorkspaceStorage::Callback<std::vector<std::string>> done) {
  storage.Run<std::vector<std::string>>([](StorageTx& tx) { return AllVersionAssetIdsTx(tx); },
                                        std::move(done));
}

void RestoreVersion(WorkspaceStorage& storage, int64_t id, int64_t now_ms,
                    WorkspaceStorage::Done done) {
  // Transaction is used because a restore reports only a Status.
  storage.Transaction([id, now_ms](StorageTx& tx) { return RestoreVersionTx(tx, id, now_ms); },
                      std::move(done));
}

// --- Restoring one item ---

bool CanRestoreItem(const Json& item) {
  // Canvas records are refused first, whatever their type.
  if (IsCanvasRecord(item)) return false;
  const std::string_view type = ItemType(item);
  if (type == kTypeBlockNote || type == kTypeSticky) return true;
  // An exact string match, so a differently cased or parameterised type is refused.
  return type == kTypeFile && item["xynode"]["data"]["mimeType"].AsString() == kPdfMimeType;
}

Result<RestoredItem> RestoreItem(const Json& live_root, const Json& old_item,
                                 const Json& version_root) {
  if (!CanRestoreItem(old_item)) {
    return InvalidArgument("Only notes, sticky notes and PDFs can be restored on their own");
  }
  // The view below points into old_item and is valid only as long as old_item is.
  if (!old_item["id"].is_string()) return InvalidArgument("The item to restore has no id");
  const std::string_view id = old_item["id"].AsString();
  // Starts from the live root; every no-op return hands it back with changed false.
  RestoredItem out{false, live_root};

  if (std::optional<FoundNode> live = FindItem(live_root, id)) {
    // Now another kind: left untouched and reported as unchanged.
    if (!SameKind(live->node, old_item)) return out;
    Json restored = live->node;
    RestoreItemFields(old_item, &restored);
    // Restored fields already equal the live ones, so no new root is built.
    if (restored == live->node) return out;
    Json* slot = MutableNodeAtPath(&out.root, live->path);
    if (slot == nullptr) return InternalError("A found item has no place in the tree");
    *slot = std::move(restored);
    out.changed = true;
    return out;
  }

  // Deleted since: back into its old canvas when that still exists, else into the root.
  std::vector<size_t> target_path;
  // The old parent is found in the version, then a canvas with that id in the live tree; otherwise
  // target_path stays empty.
  if (std::optional<FoundNode> old = FindItem(version_root, id)) {
    if (std::optional<FoundNode> parent = FindCanvas(live_root, old->parent["id"].AsString())) {
      target_path = std::move(parent->path);
    }
  }
  // An empty target_path addresses the root canvas itself.
  Json* canvas = MutableNodeAtPath(&out.root, target_path);
  Json* items = canvas == nullptr ? nullptr : canvas->MutableFind("items");
  if (items == nullptr || !items->is_array()) {
    return InvalidArgument("The canvas to restore the item into has no item list");
  }
  // Appended at the end of the item list, not at its old position.
  items->PushBack(old_item);
  out.changed = true;
  return out;
}

}  // namespace orvane
