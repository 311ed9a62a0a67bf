// Version history of a space: taking, pruning and restoring whole copies of the workspace
// tree and the notes of its note cards.
//
// A version is two records in the space's store (workspace_storage.h):
//  - the VersionRecord (metadata), members in this order: `createdAt` (ms), `day` (the local
//    date of createdAt, LocalDayKey), `reason`, `name` (optional), `createdBy` (optional
//    {id, name, avatarUrl?}), `noteCount`, `canvasCount`, `assetIds`, `contentHash`
//    (VersionContentHash of the content; versions taken by older releases lack it). Read
//    back, it carries the store's `id` (an increasing integer) as its first member.
//  - the VersionData {root, notes}: the root canvas and the NoteRecords of the tree's note
//    cards as stored when the version was taken (a card without a stored note has none).
//
// Two layers, as in the store:
//  - ...Tx functions are synchronous over a StorageTx, so that a caller can make them part of
//    a larger transaction (a restore, an import). They run on the store's thread.
//  - The functions over WorkspaceStorage& run each read-then-write inside one transaction (so
//    the comparison with the newest version and the one-per-day test cannot race with another
//    version being taken) and report on the store's reply executor (the engine loop). They
//    are called on that loop. REQUIRES: the storage outlives every callback; `done` callable.
//
// A store that keeps no versions (MemoryWorkspaceStore) accepts every call: versions taken
// there are simply not kept.
//
// Only `auto` and `daily` versions are ever deleted (PruneVersionsTx); every other reason is
// kept until the space is deleted.
#ifndef ORVANE_ENGINE_STORAGE_VERSIONS_H_
#define ORVANE_ENGINE_STORAGE_VERSIONS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/status.h"
#include "engine/storage/workspace_storage.h"

namespace orvane {

// Values of a VersionRecord's `reason`.
inline constexpr std::string_view kVersionAuto = "auto";
inline constexpr std::string_view kVersionDaily = "daily";
inline constexpr std::string_view kVersionManual = "manual";
inline constexpr std::string_view kVersionBeforeRestore = "before-restore";
inline constexpr std::string_view kVersionRestore = "restore";
inline constexpr std::string_view kVersionImport = "import";
inline constexpr std::string_view kVersionCloudConflict = "cloud-conflict";

// Pruning keeps this many newest automatic versions whatever their age ...
inline constexpr size_t kKeptAutomaticVersions = 50;
// ... and beyond them the newest automatic version of each day within this window.
inline constexpr int64_t kDailyVersionWindowMs = 30LL * 86'400'000;

// Messages of a restore that cannot run (kNotFound).
inline constexpr std::string_view kVersionGoneMessage = "That version no longer exists.";
inline constexpr std::string_view kWorkspaceGoneMessage = "The current workspace no longer exists.";

struct VersionOptions {
  // One of the kVersion... reasons (any other non-empty word is stored as it is).
  std::string reason;
  int64_t now_ms = 0;
  // Kept trimmed (String#trim); a name that is blank after trimming gives no `name`.
  std::optional<std::string> name;
  // The author {id, name, avatarUrl?}, stored as `createdBy` as given. Must be an object.
  std::optional<Json> author;
};

// --- Pure parts ---

// The VersionRecord (without `id`) of a version holding `root` and `notes`: `noteCount` is
// the number of note ids of the tree (CollectNoteIds), `canvasCount` CountFolders(root),
// `assetIds` the distinct union, in first-seen order, of the tree's asset ids
// (CollectAssetIds) and the notes' (NotesAssetIds), `contentHash` VersionContentHash(root,
// notes). Fails with kInvalidArgument for an empty
// reason or an author that is not an object.
Result<Json> MakeVersionRecord(const VersionOptions& options, const Json& root,
                               std::span<const Json> notes);

// Whether two states hold the same content for automatic versions: the roots are equal as
// JSON text, and so are the two note lists, each with `orphanedAt` removed from every note and
// sorted by id. The order of the notes and their orphan marks are thus not a change.
bool SameVersionContent(const Json& root_a, std::span<const Json> notes_a, const Json& root_b,
                        std::span<const Json> notes_b);

// SHA-256 (hex) of the form SameVersionContent compares: the JSON text of `root`, "\n", then
// the JSON text of the notes with `orphanedAt` removed, sorted by id. Two states have equal
// hashes exactly when SameVersionContent holds for them (hash collisions aside).
std::string VersionContentHash(const Json& root, std::span<const Json> notes);

// The ids of the versions PruneVersionsTx deletes, given every VersionRecord newest first (as
// StorageTx::ListVersions lists them): among the `auto` and `daily` versions, the first
// kKeptAutomaticVersions are kept and their days noted; of the rest, a version is kept when
// its `createdAt` >= now_ms - kDailyVersionWindowMs and its `day` is not yet noted (its day
// is then noted); every other one is deleted. Versions of other reasons are never chosen.
std::vector<int64_t> VersionsToPrune(std::span<const Json> versions, int64_t now_ms);

// --- Inside a transaction (store thread) ---

// Takes a version of the stored workspace and its notes, whatever changed or not: reads the
// workspace record, the notes of the tree's note cards, adds the version. Returns the new
// VersionRecord with its `id` first, or none when the space has no workspace record.
Result<std::optional<Json>> TakeVersionTx(StorageTx& tx, const VersionOptions& options);

// As TakeVersionTx with reason `auto`, but takes nothing (none) when the newest version's
// content is stored and is the same (SameVersionContent) as the stored state. A newest
// version whose content is gone does not count: a version is taken. When the newest record
// carries `contentHash` the hashes are compared and its content is not read; an older record
// without it is compared by reading its content. Does not prune.
Result<std::optional<Json>> TakeAutomaticVersionTx(StorageTx& tx, int64_t now_ms,
                                                   const std::optional<Json>& author);

// As TakeVersionTx with reason `daily`, but takes nothing (none) when any version, of any
// reason, was taken on the local day of now_ms. Does not prune.
Result<std::optional<Json>> TakeDailyVersionTx(StorageTx& tx, int64_t now_ms,
                                               const std::optional<Json>& author);

// Adds a version of the given content rather than the stored one (the cloud side of a
// resolved conflict). `notes` are stored as given. Returns the new VersionRecord with its id.
Result<Json> AddVersionOfTx(StorageTx& tx, std::string_view reason, const Json& root,
                            std::span<const Json> notes, int64_t now_ms,
                            const std::optional<Json>& author);

// Deletes the versions VersionsToPrune chooses, records and contents together. Returns how
// many were deleted.
Result<int64_t> PruneVersionsTx(StorageTx& tx, int64_t now_ms);

// The `assetIds` of every version, concatenated (repeats kept; callers make a set). These
// assets are kept alive by the asset sweep.
Result<std::vector<std::string>> AllVersionAssetIdsTx(StorageTx& tx);

// Replaces the stored workspace and notes by version `id`'s: every note of the version is
// put with `orphanedAt` removed, and the workspace record becomes the current record with the
// version's root, `version` 1 and `updatedAt` now_ms; the current `documentId` (and any other
// top-level member) is kept. Notes that exist now but not in the version are left alone.
// Fails with kNotFound kVersionGoneMessage when the version's content is missing, kNotFound
// kWorkspaceGoneMessage when there is no workspace record, and kCorruptWorkspace when the
// version's root is not a valid canvas (it would make the space unreadable); nothing is
// written then.
Status RestoreVersionTx(StorageTx& tx, int64_t id, int64_t now_ms);

// --- Over a space's storage (engine loop) ---

void TakeVersion(WorkspaceStorage& storage, VersionOptions options,
                 WorkspaceStorage::Callback<std::optional<Json>> done);

// TakeAutomaticVersionTx in one transaction, then PruneVersionsTx (same now) in another
// transaction, whatever the first took. `done` gets the new version or none; a failed prune
// is reported as the error, the version taken before it stays.
void TakeAutomaticVersion(WorkspaceStorage& storage, int64_t now_ms, std::optional<Json> author,
                          WorkspaceStorage::Callback<std::optional<Json>> done);

// TakeDailyVersionTx in one transaction, then PruneVersionsTx as TakeAutomaticVersion does.
void TakeDailyVersion(WorkspaceStorage& storage, int64_t now_ms, std::optional<Json> author,
                      WorkspaceStorage::Callback<std::optional<Json>> done);

void AddVersionOf(WorkspaceStorage& storage, std::string reason, Json root, std::vector<Json> notes,
                  int64_t now_ms, std::optional<Json> author,
                  WorkspaceStorage::Callback<Json> done);

void PruneVersions(WorkspaceStorage& storage, int64_t now_ms,
                   WorkspaceStorage::Callback<int64_t> done);

void AllVersionAssetIds(WorkspaceStorage& storage,
                        WorkspaceStorage::Callback<std::vector<std::string>> done);

// RestoreVersionTx in one transaction. The whole-workspace restore around it (flush, the
// `before-restore` and `restore` versions, reopening the space) is the caller's.
void RestoreVersion(WorkspaceStorage& storage, int64_t id, int64_t now_ms,
                    WorkspaceStorage::Done done);

// --- Restoring one item ---

// Whether RestoreItem accepts `item`: a note card (`blockNote`), a sticky note, or a file card
// whose `xynode.data.mimeType` is "application/pdf".
bool CanRestoreItem(const Json& item);

struct RestoredItem {
  // False when the live tree already held the item as it was, or it changed kind since.
  bool changed = false;
  // The new root; the live root itself (same identity) when nothing changed.
  Json root;
};

// Puts one card back as it was in a version. `old_item` is the card as it was, `version_root`
// the root of the version holding it. On the live tree (not changed: the result is a new root
// sharing every untouched node):
//  1. When no item with its id exists, a copy of `old_item` is appended to the items of the
//     canvas that held it in the version when that canvas still exists, else of the root.
//  2. When the item exists but is now of another kind (`kind` or `xynode.type`), nothing.
//  3. Otherwise its `name` becomes the old one. A file card's `xynode.data.highlights`
//     become the old ones, or are removed when the old card had none (absent or null). A note
//     card's or sticky note's `xynode.data` becomes equal to the old data: members the old
//     data lacks are removed, every old member is set (kept members keep their place).
// Fails with kInvalidArgument when !CanRestoreItem(old_item) or `old_item` has no string `id`.
// Values are copy-on-write, so the copies share nodes with the version and later edits of
// either never show in the other.
Result<RestoredItem> RestoreItem(const Json& live_root, const Json& old_item,
                                 const Json& version_root);

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_VERSIONS_H_
