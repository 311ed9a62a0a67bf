// The editing session of one open space: the document store holding the WorkspaceDocument,
// the NotesStore, and the machinery that writes every change back to the space's storage
// without the user ever pressing save.
//
//  - Document changes are saved 400 ms after the last one (the save delay); a committed,
//    undone or redone history step (OnHistoryStep) saves at once.
//  - The workspace is written whole, and only when its root snapshot changed: a save whose
//    root is the very snapshot last saved writes nothing. Saves form one chain: the storage
//    runs them in call order, one at a time, so an older snapshot is never written after a
//    newer one.
//  - An automatic version (Checkpoint) is taken 3 minutes after the last history step or note
//    save, and on demand (the host calls Checkpoint when the window is hidden, or the user
//    leaves a canvas); a daily version when the session opens and then every hour.
//  - A failed save sets `status.error` and everything is retried 5 s later, and again after
//    every further failure, until it is written. Nothing is dropped meanwhile: the document
//    stays in memory and failed note records stay in the NotesStore.
//
// Background failures (saves, cleanups, versions) are logged with a fixed sentence (log.h)
// and never stop editing.
//
// The asset sweep runs once per open, after the opening daily version (the live asset set
// includes every version's assets). Not part of the session: the cloud uploader (none yet),
// and the undo history, which its owner keeps beside the session and which calls
// OnHistoryStep.
//
// Callbacks: every `done` runs later as a task on the engine loop, never before the call
// returns. Lifetime: the caller owns the session; destroying it cancels its timers and drops
// every callback still pending (none of them runs afterwards; storage work already queued
// still finishes). Dispose first to have the last changes written.
//
// Thread-safety: not thread-safe. Open, every call and the destruction happen on the engine
// loop that was passed to Open.
#ifndef ORVANE_ENGINE_STORAGE_WORKSPACE_SESSION_H_
#define ORVANE_ENGINE_STORAGE_WORKSPACE_SESSION_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/event_loop.h"
#include "engine/core/json.h"
#include "engine/core/random.h"
#include "engine/core/status.h"
#include "engine/storage/activity.h"
#include "engine/storage/asset_store.h"
#include "engine/storage/burst_publisher.h"
#include "engine/storage/document_store.h"
#include "engine/storage/notes_store.h"
#include "engine/storage/workspace_storage.h"

namespace orvane {

// Debounce between a document change and the workspace save.
inline constexpr int64_t kSaveDelayMs = 400;
// Quiet time after the last history step or note save before an automatic version.
inline constexpr int64_t kCheckpointDelayMs = 180'000;
// Wait after a failed save before everything is retried.
inline constexpr int64_t kSaveRetryDelayMs = 5'000;
// Interval of the flush-then-daily-version timer.
inline constexpr int64_t kDailyVersionIntervalMs = 3'600'000;

// The fixed sentences background failures are logged with.
inline constexpr std::string_view kLogSaveWorkspaceFailed = "Saving the workspace failed";
inline constexpr std::string_view kLogNoteCleanupFailed = "Note cleanup failed";
inline constexpr std::string_view kLogDailyVersionFailed = "Saving the daily version failed";
inline constexpr std::string_view kLogAutomaticVersionFailed = "Saving an automatic version failed";
inline constexpr std::string_view kLogAssetCleanupFailed = "Asset cleanup failed";

inline constexpr std::string_view kNewerVersionMessage =
    "This workspace was saved by a newer version of Orvane.";
inline constexpr std::string_view kUnexpectedErrorMessage = "An unexpected error occurred.";

// The one line shown to the user for a storage failure: kNewerSchema gives
// kNewerVersionMessage; any other error its own message trimmed (String#trim), or
// kUnexpectedErrorMessage when that is blank or holds "[object Object]" (a message that
// says nothing).
std::string StorageErrorMessage(const Status& error);

// The session's observable status: `error` is empty while everything is saved, else the
// StorageErrorMessage of the latest save failure.
struct SessionStatus {
  std::optional<std::string> error;
  bool operator==(const SessionStatus&) const = default;
  // For BurstPublisher: two statuses are the same when they say the same.
  bool SameAs(const SessionStatus& other) const { return *this == other; }
};

class WorkspaceSession;

struct WorkspaceSessionOptions {
  int64_t save_delay_ms = kSaveDelayMs;
  int64_t checkpoint_delay_ms = kCheckpointDelayMs;
  // The root canvas's name when a new document is created: the interface language's word
  // for "Home".
  std::string home_name = "Home";
  // Receives kActivityCanvasCreated and kActivityCanvasUpdated; nullptr: nobody listens.
  // Must outlive the session.
  ActivityReporter* reporter = nullptr;
  // Ids of a new document; nullptr: the secure generator. Must outlive the session.
  Random* random = nullptr;
  // Tasks of the notes' index entries (the canvas layer installs it); none: no `tasks`.
  NoteTaskExtractor extract_tasks;
  // Runs once on the engine loop after the opening asset sweep settled, whatever its outcome
  // (tests wait for the opening's background work with it). Unset: nothing runs.
  std::function<void(WorkspaceSession&)> after_opening_versions;
};

class WorkspaceSession {
 public:
  using OpenDone = std::function<void(Result<std::unique_ptr<WorkspaceSession>>)>;
  using Done = std::function<void(Status)>;
  using StatusListener = BurstPublisher<SessionStatus>::Listener;

  // Opens the session of the space behind `storage`:
  //  1. loads the workspace; a stored document that fails IsValidDocument fails the open
  //     with CorruptWorkspaceError and nothing is written; any storage failure fails it with
  //     that error;
  //  2. without a stored document, creates one whose root is named options.home_name, saves
  //     it at once and reports kActivityCanvasCreated {"canvas_id": root id} once;
  //  3. loads the notes index (a failure fails the open);
  //  4. starts in the background, without waiting: the note orphan sweep over the ids of the
  //     document's note cards; the daily version, then the asset sweep over the live set (the
  //     document's assets, every stored note's, orphaned ones included, and every version's;
  //     a failure is logged as kLogAssetCleanupFailed), then after_opening_versions;
  //  5. subscribes to the document and starts the daily timer.
  // `done` gets the ready session (the caller owns it) or the error.
  // REQUIRES: `loop` is the storage's reply executor and outlives the session; `storage`
  // non-null; called on the loop; `done` callable.
  static void Open(EventLoop* loop, std::shared_ptr<WorkspaceStorage> storage,
                   WorkspaceSessionOptions options, OpenDone done);

  ~WorkspaceSession();
  WorkspaceSession(const WorkspaceSession&) = delete;
  WorkspaceSession& operator=(const WorkspaceSession&) = delete;

  // The document store: edits go through its Update; the session hears of them.
  DocumentStore& store() { return *store_; }
  NotesStore& notes() { return *notes_; }
  AssetStore& assets() { return *assets_; }
  WorkspaceStorage& storage() { return *storage_; }
  // The document's `documentId`.
  std::string document_id() const {
    return std::string(store_->document()["documentId"].AsString());
  }

  const SessionStatus& status() const { return status_; }
  // Listeners hear once per burst of status changes (BurstPublisher).
  SubscriptionId SubscribeStatus(StatusListener listener) {
    return status_publisher_.Subscribe(std::move(listener));
  }
  void UnsubscribeStatus(SubscriptionId id) { status_publisher_.Unsubscribe(id); }

  // Writes every pending change now: cancels the save timer, saves the workspace (when its
  // root changed since the last save) and waits for it and every earlier save, then waits
  // for the note writes in flight. Fails only when note writes have failed
  // (NotesStore::WaitForWrites); a failed workspace save shows in status() instead. After
  // Dispose nothing is written and `done` gets OK.
  void Flush(Done done);

  // Cancels the checkpoint timer; then, after any checkpoint already running, flushes and
  // takes an automatic version (versions.h: only when the stored state differs from the
  // newest version) with `author`, else the history actor. A failure of either is logged
  // (kLogAutomaticVersionFailed) and given to `done` (may be empty): OK only when every edit
  // is stored and the version (if one was due) was written. After Dispose it does nothing
  // and `done` gets OK. The host calls it when the window is hidden.
  void Checkpoint(std::optional<Json> author, Done done);

  // Retries every failed save now: cancels the pending retry, then runs side by side a Flush
  // and NotesStore::RetryFailedSaves; `done` (may be empty) gets SaveOutcome() when both
  // settled. A failure again schedules the next retry. After Dispose it does nothing (OK).
  void RetrySaves(Done done);

  // The undo history calls this after every committed, undone or redone step and when it is
  // cleared: flush at once, and restart the checkpoint timer.
  void OnHistoryStep();

  // The author of automatic and daily versions: {id, name, avatarUrl?} of the signed-in user,
  // or none. Fails with kInvalidArgument (and keeps the old one) for a non-object.
  Status SetHistoryActor(std::optional<Json> actor);
  const std::optional<Json>& history_actor() const { return history_actor_; }

  // Closes the session. With `flush`: first a Checkpoint (which flushes), and a change made
  // meanwhile is saved too. Without: a pending save timer is cancelled, so changes of the
  // last save delay are dropped (the space is being replaced, or another window took it
  // over). Then: no timer runs any more, the document is no longer watched, and the notes
  // store refuses saves (NotesStore::Close). Writes already queued still settle. A second
  // call while disposing waits for the first; after dispose `done` just runs. `done` may be
  // empty.
  void Dispose(bool flush, std::function<void()> done);
  bool disposed() const { return disposed_; }

  // Whether the last state of the workspace and of every note reached storage: OK, or the
  // failure of the newest unwritten one (the workspace save's first). Meant for after a
  // flushing Dispose, when nothing is in flight: a process may report a clean exit only then.
  Status SaveOutcome() const;

 private:
  WorkspaceSession(EventLoop* loop, std::shared_ptr<WorkspaceStorage> storage,
                   WorkspaceSessionOptions options);

  // Opening steps 1-2 on the loaded document (none for a fresh space).
  Status Adopt(std::optional<Json> loaded);
  // Opening steps 4-5.
  void Start();
  // Opening step 4: the asset sweep after the daily version.
  void SweepAssets();

  // Saves the workspace when its root is not the snapshot last saved. `done` (may be empty)
  // runs when this save and every earlier one settled. Never fails: failures go to status.
  void Save(std::function<void()> done);
  void OnSaveSettled(uint64_t seq, const Json& root, const Status& status);
  // Runs `done` once every save issued so far has settled.
  void AfterSaves(std::function<void()> done);
  void UpdateStatus();

  void RestartSaveTimer();
  void RestartCheckpointTimer();
  void StartDailyTimer();
  void RunDaily();
  void RunNextCheckpoint();
  void FinishDispose();
  void CancelTimer(TimerId* timer);

  // Posts `done` (when not empty) to the loop, dropped if the session is gone by then.
  void PostDone(std::function<void()> done);
  // `fn` wrapped so that it does nothing once the session is destroyed.
  template <typename F>
  auto Guard(F fn);

  EventLoop* loop_;
  Clock* clock_;
  std::shared_ptr<WorkspaceStorage> storage_;
  WorkspaceSessionOptions options_;
  ActivityReporter* reporter_;
  std::unique_ptr<NotesStore> notes_;
  std::unique_ptr<AssetStore> assets_;
  std::unique_ptr<DocumentStore> store_;
  SubscriptionId document_subscription_ = 0;

  SessionStatus status_;
  BurstPublisher<SessionStatus> status_publisher_;
  std::optional<Json> history_actor_;

  // The save chain. `last_saved_root_` is held (not just its address) so that identity
  // comparisons with it stay meaningful (json.h).
  std::optional<Json> last_saved_root_;
  uint64_t save_seq_ = 0;
  std::set<uint64_t> saves_in_flight_;
  // {save sequence number, callback}: runs once every save up to that number settled.
  std::vector<std::pair<uint64_t, std::function<void()>>> save_waiters_;
  std::optional<Status> save_error_;
  uint64_t save_error_seq_ = 0;

  TimerId save_timer_ = 0;
  TimerId checkpoint_timer_ = 0;
  TimerId retry_timer_ = 0;
  TimerId daily_timer_ = 0;

  struct PendingCheckpoint {
    std::optional<Json> author;
    Done done;
  };
  bool checkpoint_running_ = false;
  std::deque<PendingCheckpoint> checkpoints_;

  bool disposing_ = false;
  bool disposed_ = false;
  std::vector<std::function<void()>> dispose_waiters_;

  // Dropped first on destruction; callbacks hold a weak reference and do nothing once it is
  // gone.
  std::shared_ptr<bool> alive_;
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_WORKSPACE_SESSION_H_
