// The persistence operations of one space: its workspace record, notes, assets, versions and
// sync base.
//
// Two layers:
//  - StorageTx is the synchronous operation set. It exists only inside a transaction: a store
//    hands one to the body of Transaction, on the store's own thread, and every call on it is
//    part of that transaction.
//  - WorkspaceStorage is what the editing session holds on the engine loop. Every operation is
//    asynchronous: Transaction queues a body, the store runs it on its own thread (SQL blocks,
//    the engine loop must not), and the outcome comes back as a task posted to the store's
//    reply executor (the engine loop). Single operations (LoadWorkspace, GetNote ...) are each
//    their own queued transaction, reads included, so every read and write of a space happens
//    one at a time in call order.
//
// Code that reads and then writes (cleanups, versions, restores, imports) does both inside one
// Transaction so that no other call on the same store can come between.
//
// Records are plain Json values (document.h) and are copied in and out: a value handed to a
// store, or received from one, is never changed by the other side afterwards. Assets are the
// AssetRecord struct below because their bytes never travel as JSON.
#ifndef ORVANE_ENGINE_STORAGE_WORKSPACE_STORAGE_H_
#define ORVANE_ENGINE_STORAGE_WORKSPACE_STORAGE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/status.h"

namespace orvane {

// The schema version this program writes and reads.
inline constexpr int64_t kWorkspaceSchemaVersion = 3;

// kNewerSchema with the user's message "The database is at version {found}; this app reads up
// to version {supported}.": stored data written by a newer program. Nothing is written when
// this is returned.
Status NewerSchemaError(int64_t found, int64_t supported);

// Whether the account's cloud storage is known to hold an asset.
enum class CloudState { kPending, kUploaded };

// "pending" or "uploaded".
std::string_view CloudStateName(CloudState state);
// kUploaded for "uploaded", kPending for any other word: only a positive record of an upload
// counts, so an unknown state is uploaded again rather than assumed safe.
CloudState CloudStateFromName(std::string_view name);

// {id, orphanedAt} of a note or an asset; orphaned_at is empty when the thing is in use.
struct OrphanState {
  std::string id;
  std::optional<int64_t> orphaned_at;
  bool operator==(const OrphanState&) const = default;
};

// A stored file. `id` is the SHA-256 of the bytes in lower-case hex (the asset module's
// business; stores take it as given).
struct AssetRecord {
  std::string id;
  std::string bytes;
  std::string mime_type;
  int64_t size = 0;        // length of `bytes`, as recorded by the writer
  int64_t created_at = 0;  // ms, when this device stored it
  std::optional<int64_t> orphaned_at;
  CloudState cloud = CloudState::kPending;
  bool operator==(const AssetRecord&) const = default;
};

// Part of a stored file: its facts and the bytes of one span, read without the rest.
struct AssetPart {
  std::string mime_type;
  int64_t size = 0;        // of the whole file
  int64_t created_at = 0;  // ms
  int64_t offset = 0;      // where `bytes` start in the file
  std::string bytes;
  bool operator==(const AssetPart&) const = default;
};
// Given a file's size, the span to read: {offset, length}; a length of 0 reads nothing.
using AssetSpanPicker = std::function<std::pair<int64_t, int64_t>(int64_t size)>;

// The operations of one transaction. Every call runs synchronously on the store's thread and
// belongs to the transaction whose body received this object.
//
// Errors: a failure of the underlying database is returned as it came (kDatabase with the
// service's message); a stored record or version whose JSON text does not parse fails the
// read with kParse; an argument without what the store needs (a record without a string
// `id`, a version without `createdAt` or `day`) fails with kInvalidArgument before anything
// is written. After an error the body should return it: the store then rolls the whole
// transaction back.
//
// Lists of ids may be empty: nothing is read or written then. Ids that do not exist are
// skipped, never an error.
//
// Thread-safety: only on the store's thread, only while the body that received it runs.
class StorageTx {
 public:
  virtual ~StorageTx() = default;

  // --- The single WorkspaceRecord ({id "default", documentId, version, root, ...}) ---
  virtual Result<std::optional<Json>> GetWorkspaceRecord() = 0;
  // Stores `record` under its `id` (replacing any record with that id).
  virtual Status PutWorkspaceRecord(const Json& record) = 0;
  virtual Status DeleteWorkspaceRecord() = 0;
  // The JSON text of `value` (exactly WriteJson's) when the store has it at hand without
  // writing it: the `root` of the workspace record this store last wrote, while that record is
  // still the stored one and `value` is that very node (Json::SameAs). Else none. The view is
  // valid until the workspace record is next read, written or deleted.
  virtual std::optional<std::string_view> KnownJsonText(const Json& value) {
    (void)value;
    return std::nullopt;
  }

  // --- Notes (NoteRecord, keyed by `id`; `orphanedAt` inside the record) ---
  // The note with `id`, or none.
  Result<std::optional<Json>> GetNote(const std::string& id);
  // The notes that exist among `ids`, in no particular order.
  virtual Result<std::vector<Json>> GetNotes(const std::vector<std::string>& ids) = 0;
  virtual Result<std::vector<Json>> AllNotes() = 0;
  // Stores each note whole under its `id`.
  virtual Status PutNotes(const std::vector<Json>& notes) = 0;
  virtual Status DeleteNotes(const std::vector<std::string>& ids) = 0;
  virtual Status ClearNotes() = 0;
  virtual Result<std::vector<OrphanState>> NoteOrphanStates() = 0;
  // Rewrites each existing note of `ids` with `orphanedAt` set to `time`, or without
  // `orphanedAt` when `time` is empty (GetNotes, then PutNotes).
  Status SetNotesOrphaned(const std::vector<std::string>& ids, std::optional<int64_t> time);

  // --- Assets ---
  Result<std::optional<AssetRecord>> GetAsset(const std::string& id);
  // Asset `id`'s facts and the span `pick` chooses from its size (clipped to the file), or
  // none. Only that span's bytes are read, so a part or the facts of a large file cost their
  // own size.
  virtual Result<std::optional<AssetPart>> ReadAssetPart(const std::string& id,
                                                         const AssetSpanPicker& pick) = 0;
  // The assets that exist among `ids`, in no particular order.
  virtual Result<std::vector<AssetRecord>> GetAssets(const std::vector<std::string>& ids) = 0;
  // Stores each asset under its id. Taken by value so that callers can move large bytes in.
  virtual Status PutAssets(std::vector<AssetRecord> assets) = 0;
  virtual Status DeleteAssets(const std::vector<std::string>& ids) = 0;
  virtual Status ClearAssets() = 0;
  virtual Result<std::vector<OrphanState>> AssetOrphanStates() = 0;
  virtual Status SetAssetsOrphaned(const std::vector<std::string>& ids,
                                   std::optional<int64_t> time) = 0;
  // Total `size` of all assets; 0 when there are none.
  virtual Result<int64_t> AssetBytes() = 0;
  virtual Result<std::vector<std::string>> PendingCloudAssetIds() = 0;
  virtual Status SetAssetsCloudState(const std::vector<std::string>& ids, CloudState state) = 0;

  // --- Versions ---
  // Every VersionRecord, newest first (by `createdAt`, then by id), each with its `id`
  // (an integer) as the first member.
  virtual Result<std::vector<Json>> ListVersions() = 0;
  virtual Result<int64_t> CountVersionsOnDay(std::string_view day) = 0;
  // Adds a version: `metadata` is the VersionRecord without `id` (an `id` in it is not
  // stored) and must hold a number `createdAt` and a string `day`; `content` is its
  // VersionData {root, notes}. Returns the new version's id: increasing, never reused.
  virtual Result<int64_t> AddVersion(const Json& metadata, const Json& content) = 0;
  // AddVersion with the content already written: `content_text` must be the JSON text of a
  // VersionData (callers that hold the parts' text avoid writing them again).
  virtual Result<int64_t> AddVersionText(const Json& metadata, std::string content_text) = 0;
  // The content of version `id` as {id, root, notes}, or none.
  virtual Result<std::optional<Json>> GetVersionData(int64_t id) = 0;
  // Whether version `id`'s content is stored, without reading it.
  virtual Result<bool> HasVersionData(int64_t id) = 0;
  // Removes the versions and their contents.
  virtual Status DeleteVersions(const std::vector<int64_t>& ids) = 0;

  // --- The single SyncBaseRecord ({id "default", workspaceId, revision, document, ...}) ---
  virtual Result<std::optional<Json>> GetSyncBase() = 0;
  virtual Status PutSyncBase(const Json& record) = 0;
  virtual Status DeleteSyncBase() = 0;
};

// A space's store as the engine loop sees it.
//
// Ordering: calls are queued and run one at a time in call order; each settles (commits or
// rolls back) before the next starts, and a failure is reported to its caller without
// stopping the queue.
//
// Callbacks: every `done` runs exactly once, as a task on the store's reply executor, after
// the work settled. REQUIRES: every `done` is callable (not an empty std::function).
//
// Thread-safety: the calls are made on the reply executor's thread (the engine loop).
class WorkspaceStorage {
 public:
  using Done = std::function<void(Status)>;
  template <typename T>
  using Callback = std::function<void(Result<T>)>;
  using Body = std::function<Status(StorageTx&)>;

  virtual ~WorkspaceStorage() = default;

  // Queues `body`. It runs at most once, on the store's thread, with a transaction context
  // (not at all when the transaction cannot begin). When it returns OK and the commit
  // succeeds, `done` gets OK and every change is kept. When it returns an error, or the commit
  // fails, nothing of it is kept and `done` gets that error.
  // REQUIRES: `body` neither keeps the StorageTx nor waits for another call on this store.
  virtual void Transaction(Body body, Done done) = 0;

  // Queues the end of the space's data: after every task queued before it, the store's data
  // is deleted (a database is closed and its files removed). `done` gets the outcome.
  virtual void Destroy(Done done) = 0;

  // Transaction for bodies that produce a value: `done` gets the body's value when the
  // transaction committed, else the error.
  template <typename T>
  void Run(std::function<Result<T>(StorageTx&)> body, Callback<T> done);

  // --- Single operations, each its own transaction ---

  // The stored document (FromWorkspaceRecord of the workspace record), or none for a fresh
  // space. Not validated: callers run IsValidDocument on what they load.
  void LoadWorkspace(Callback<std::optional<Json>> done);
  // Stores ToWorkspaceRecord(document, now_ms).
  void SaveWorkspace(Json document, int64_t now_ms, Done done);
  void GetWorkspaceRecord(Callback<std::optional<Json>> done);
  void GetNote(std::string id, Callback<std::optional<Json>> done);
  void GetNotes(std::vector<std::string> ids, Callback<std::vector<Json>> done);
  void AllNotes(Callback<std::vector<Json>> done);
  void PutNotes(std::vector<Json> notes, Done done);
  void DeleteNotes(std::vector<std::string> ids, Done done);
  void GetAssets(std::vector<std::string> ids, Callback<std::vector<AssetRecord>> done);
  void AssetOrphanStates(Callback<std::vector<OrphanState>> done);
  void ListVersions(Callback<std::vector<Json>> done);
  void GetVersionData(int64_t id, Callback<std::optional<Json>> done);
};

template <typename T>
void WorkspaceStorage::Run(std::function<Result<T>(StorageTx&)> body, Callback<T> done) {
  // The body runs on the store's thread and the callback later on the reply thread; the
  // executor's post between them orders the write of `out` before its read.
  auto out = std::make_shared<std::optional<T>>();
  Transaction(
      [body = std::move(body), out](StorageTx& tx) -> Status {
        Result<T> result = body(tx);
        if (!result.ok()) return result.status();
        out->emplace(std::move(result).value());
        return Status::Ok();
      },
      [out, done = std::move(done)](Status status) {
        if (!status.ok()) {
          done(std::move(status));
        } else if (!out->has_value()) {
          done(InternalError("A storage transaction reported success without running"));
        } else {
          done(std::move(**out));
        }
      });
}

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_WORKSPACE_STORAGE_H_
