// The notes of an open space: the observable notes index, note saves with their failure
// book-keeping, and the orphan sweep.
//
// Note content lives outside the workspace tree, one NoteRecord per note card
// ({id, blocks, markdown, plainText, links, updatedAt, orphanedAt?}), written one note at a
// time by the note's own editor, never together with the workspace. The index keeps, for
// every stored note, the NoteIndexEntry the canvas shows ({preview, plainText, links,
// updatedAt, tasks?}); a save updates it at once, before the write settles, so the canvas
// never waits for the disk.
//
// Failed writes are never lost while the store lives: the newest record of each note whose
// write failed stays in `failed` until a later write of that note succeeds (a retry, or a
// newer save overtaking it). "Newer" means queued later: the store's queue runs writes in
// call order, so the write queued last is the one left in the database. (A note's
// `updatedAt` usually agrees, but two saves may share a millisecond and the wall clock may
// step back.)
//
// Callbacks: every `done` runs later as a task on the engine loop, never before the call
// returns. Destroying the store drops the callbacks still pending: none of them runs
// afterwards (the storage may still finish the writes already queued).
//
// Thread-safety: not thread-safe; construct, call and destroy on the engine loop only.
#ifndef ORVANE_ENGINE_STORAGE_NOTES_STORE_H_
#define ORVANE_ENGINE_STORAGE_NOTES_STORE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/event_loop.h"
#include "engine/core/json.h"
#include "engine/core/status.h"
#include "engine/storage/document_store.h"
#include "engine/storage/workspace_storage.h"

namespace orvane {

// How long a note (or asset) stays marked orphaned before the sweep deletes it: 7 days.
inline constexpr int64_t kOrphanPurgeDelayMs = 7LL * 86'400'000;

// The message of WaitForWrites when notes failed to save and no better error is known.
inline constexpr std::string_view kNoteChangesNotSavedMessage = "Note changes are not saved";
// The longest note a save accepts, in UTF-16 code units of its Markdown and of its plain text:
// far beyond any real note (a long novel), small enough to keep saving and searching quick.
inline constexpr size_t kMaxNoteLength = 5000000;
// The message of a save or restore refused by a closed store.
inline constexpr std::string_view kNotesClosedMessage =
    "This space was closed; the note was not saved.";

// The tasks of a note for its index entry: an array, or null when the note has none. Task
// extraction belongs to the canvas layer, which installs it; without one, entries carry no
// `tasks`.
using NoteTaskExtractor = std::function<Json(const Json& note)>;

// The NoteIndexEntry of a stored note: {preview: NotePreview of its `markdown`, plainText,
// links, updatedAt, tasks (only when `extract_tasks` gives a non-empty array)}. A record
// written by another program may lack the derived fields: a missing `plainText` is computed
// from the blocks (or the Markdown when there are none), missing `links` from the blocks.
Json MakeNoteIndexEntry(const Json& note, const NoteTaskExtractor& extract_tasks = nullptr);

// What one orphan sweep did.
struct NoteSweepCounts {
  int64_t orphaned = 0;  // newly marked
  int64_t restored = 0;  // mark removed: the note's card is back
  int64_t purged = 0;    // deleted: marked more than the purge delay ago
  bool operator==(const NoteSweepCounts&) const = default;
};

class NotesStore {
 public:
  using Done = std::function<void(Status)>;
  template <typename T>
  using Callback = std::function<void(Result<T>)>;

  // `loop` (the storage's reply executor) and `clock` must outlive the store; `storage` is
  // shared with the session. The index starts empty (LoadIndex fills it).
  NotesStore(EventLoop* loop, std::shared_ptr<WorkspaceStorage> storage, Clock* clock,
             NoteTaskExtractor extract_tasks = nullptr);
  ~NotesStore();
  NotesStore(const NotesStore&) = delete;
  NotesStore& operator=(const NotesStore&) = delete;

  // The observable note index (note id -> NoteIndexEntry).
  NotesIndex& index() { return index_; }
  const NotesIndex& index() const { return index_; }

  // Called after every change of the failure book-keeping (a note entered or left `failed`).
  void SetOnSaveStatusChange(std::function<void()> callback);
  // Called after every successful Save and Restore, before their `done`.
  void SetOnDidSave(std::function<void()> callback);

  // Replaces the index by the entries of every stored note (orphaned ones included). On
  // failure the index is left as it was.
  void LoadIndex(Done done);

  // After a cloud pull: sets the entry of each given note whose `updatedAt` or `plainText`
  // differs from its entry (or that has none), keeps the other entries as they are, and
  // removes every entry whose id is not among `notes`. Notes without a string `id` are
  // ignored. Synchronous: only the index changes.
  void SyncIndex(std::span<const Json> notes);

  // Read notes from storage. GetMany gives the notes that exist, in no particular order.
  void Get(std::string id, Callback<std::optional<Json>> done);
  void GetMany(std::vector<std::string> ids, Callback<std::vector<Json>> done);

  // The note editor's save: writes {id, blocks, markdown, plainText = NotePlainText(blocks),
  // links = NoteLinks(blocks), updatedAt now} (never with `orphanedAt`). The index entry is
  // set at once; on success OnDidSave runs, then `done` gets OK; on failure the record is
  // kept in `failed` and `done` gets the error. Fails with kInvalidArgument for an empty id
  // or a note longer than kMaxNoteLength (its Markdown or its plain text), with kUnavailable
  // kNotesClosedMessage after Close (nothing written).
  void Save(std::string id, Json blocks, std::string markdown, Done done);

  // Writes a note taken from a version back: `note` with `updatedAt` now and without
  // `orphanedAt`, index entry first, then as Save. Fails with kInvalidArgument when `note`
  // has no non-empty string `id`, kUnavailable after Close.
  void Restore(Json note, Done done);

  // Rewrites the record of every note in `failed` whose newer write is not already queued
  // (that one decides the note's fate), ignoring individual failures: they are booked as
  // usual. `done` runs once every rewrite settled.
  void RetryFailedSaves(std::function<void()> done);

  // Waits until every write in flight at the time of the call has settled; then fails when
  // `failed` is not empty: with the latest write failure, or kNoteChangesNotSavedMessage
  // when that error has no message.
  void WaitForWrites(Done done);

  // Whether some note's newest record failed to be written.
  bool HasFailedSaves() const { return !failed_.empty(); }
  // OK when no note's newest record is unwritten; else what WaitForWrites would fail with.
  Status WaitOutcome() const;
  // The latest write failure, if any write ever failed (kept after the note was written).
  const std::optional<Status>& last_error() const { return last_error_; }
  // Ids of the notes in `failed`, sorted.
  std::vector<std::string> FailedIds() const;

  // The orphan sweep, in one storage transaction: of every stored note, one whose id is in
  // `ids_in_use` and is marked orphaned is unmarked (restored); one not in use and unmarked
  // is marked with now (orphaned); one not in use and marked more than kOrphanPurgeDelayMs
  // ago is deleted (purged); the rest is left alone. Purged notes then leave the index
  // (unless a write of that note was queued after the sweep: that write recreates it).
  void CollectGarbage(std::vector<std::string> ids_in_use, Callback<NoteSweepCounts> done);

  // Refuses every later Save and Restore: the space no longer belongs to this session (it was
  // disposed). Writes already queued still settle and are booked.
  void Close() { closed_ = true; }
  bool closed() const { return closed_; }

  // Grows with every note write issued: equal readings mean no note was written in between.
  uint64_t write_count() const { return next_seq_; }

 private:
  struct FailedNote {
    Json note;
    uint64_t seq;
  };
  struct Waiter {
    std::set<uint64_t> pending;
    Done done;
  };

  // Puts `note` (which has a string id) through the storage and books the outcome.
  void Write(Json note, Done done);
  void Settle(const std::string& id, uint64_t seq, const Json& note, const Status& status);
  // Posts `task` to the loop, dropped when the store is gone by then.
  void PostGuarded(std::function<void()> task);
  // `fn` wrapped so that it does nothing once the store is destroyed.
  template <typename F>
  auto Guard(F fn);

  EventLoop* loop_;
  std::shared_ptr<WorkspaceStorage> storage_;
  Clock* clock_;
  NoteTaskExtractor extract_tasks_;
  NotesIndex index_;
  std::function<void()> on_save_status_change_;
  std::function<void()> on_did_save_;
  bool closed_ = false;

  uint64_t next_seq_ = 1;
  // Newest queued write per note (settled or not), by sequence number.
  std::unordered_map<std::string, uint64_t> last_write_seq_;
  // Writes not settled yet: sequence number -> note id.
  std::map<uint64_t, std::string> in_flight_;
  std::map<std::string, FailedNote> failed_;
  std::optional<Status> last_error_;
  std::vector<std::shared_ptr<Waiter>> waiters_;

  // Dropped first on destruction; callbacks hold a weak reference and do nothing once it is
  // gone.
  std::shared_ptr<bool> alive_;
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_NOTES_STORE_H_
