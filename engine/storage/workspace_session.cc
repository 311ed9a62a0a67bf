/*
 * Keeps one open workspace document saved to storage in the background and records versions of it.
 * Open builds a session, then loads or creates the document, loads the notes index and calls
 * Start. Start begins the background sweeps and the opening daily version, and from then on
 * document changes drive the save timer. Every save goes through Save and OnSaveSettled, which
 * share the sequence numbers, the in-flight set, the waiter list and the latest error. Checkpoint,
 * RetrySaves, the daily timer and Dispose all build on Flush. Guard and PostDone make sure no
 * deferred callback runs once the session is destroyed.
 */
#include "engine/storage/workspace_session.h"

#include <limits>
#include <utility>

#include "engine/core/log.h"
#include "engine/storage/document.h"
#include "engine/storage/note_content.h"
#include "engine/storage/note_text.h"
#include "engine/storage/versions.h"

namespace orvane {

// The order of checks matters: kNewerSchema gets its fixed sentence whatever its message says, and
// only other errors fall through to their own trimmed text.
std::string StorageErrorMessage(const Status& error) {
  // The browser build also maps its own database errors (storage quota exceeded, database
  // closed by the browser) to fixed sentences. This build stores through the SQL service,
  // which has no such errors: its messages are shown as they are.
  if (error.kind() == ErrorKind::kNewerSchema) return std::string(kNewerVersionMessage);
  std::string_view text = JsTrim(error.message());
  if (text.empty() || text.find("[object Object]") != std::string_view::npos) {
    return std::string(kUnexpectedErrorMessage);
  }
  return std::string(text);
}

// Each wrapper holds only a weak reference to alive_, so it cannot keep the session alive. Once
// the destructor resets alive_, the wrapper returns without calling fn. Whatever fn returns is
// discarded.
template <typename F>
auto WorkspaceSession::Guard(F fn) {
  return [weak = std::weak_ptr<bool>(alive_), fn = std::move(fn)](auto&&... args) mutable {
    if (weak.expired()) return;
    fn(std::forward<decltype(args)>(args)...);
  };
}

// The NotesStore callbacks below capture a raw `this` without Guard. They rely on notes_ being
// owned by the session and destroyed with it.
WorkspaceSession::WorkspaceSession(EventLoop* loop, std::shared_ptr<WorkspaceStorage> storage,
                                   WorkspaceSessionOptions options)
    : loop_(loop),
      clock_(loop->clock()),
      storage_(std::move(storage)),
      options_(std::move(options)),
      reporter_(options_.reporter != nullptr ? options_.reporter : NullActivityReporter::Get()),
      notes_(std::make_unique<NotesStore>(loop, storage_, clock_, options_.extract_tasks)),
      assets_(std::make_unique<AssetStore>(storage_, clock_)),
      status_publisher_(loop, SessionStatus{}),
      alive_(std::make_shared<bool>(true)) {
  notes_->SetOnSaveStatusChange([this] { UpdateStatus(); });
  notes_->SetOnDidSave([this] {
    RestartCheckpointTimer();
    reporter_->Report(kActivityCanvasUpdated, Json::Object());
  });
}

// alive_ is reset before anything else, so guarded callbacks that are already posted or queued in
// storage find it expired and do nothing.
WorkspaceSession::~WorkspaceSession() {
  alive_.reset();
  CancelTimer(&save_timer_);
  CancelTimer(&checkpoint_timer_);
  CancelTimer(&retry_timer_);
  CancelTimer(&daily_timer_);
  if (store_ != nullptr && document_subscription_ != 0) store_->Unsubscribe(document_subscription_);
}

// Open is a static method because the session exists only once loading has succeeded. Until then
// only the callback chain refers to it.
void WorkspaceSession::Open(EventLoop* loop, std::shared_ptr<WorkspaceStorage> storage,
                            WorkspaceSessionOptions options, OpenDone done) {
  std::unique_ptr<WorkspaceSession> session(
      new WorkspaceSession(loop, storage, std::move(options)));
  // The opening session is owned by the chain of callbacks until it is handed to `done`; a
  // failed open destroys it with the last of them.
  auto holder = std::make_shared<std::unique_ptr<WorkspaceSession>>(std::move(session));
  // Each stage copies holder, so the session survives between stages. On an error path `done`
  // receives the status, and the session is freed when the last copy of holder is released.
  storage->LoadWorkspace(
      [holder, done = std::move(done)](Result<std::optional<Json>> loaded) mutable {
        if (!loaded.ok()) {
          done(loaded.status());
          return;
        }
        WorkspaceSession& self = **holder;
        Status adopted = self.Adopt(std::move(loaded).value());
        if (!adopted.ok()) {
          done(std::move(adopted));
          return;
        }
        self.notes_->LoadIndex([holder, done = std::move(done)](Status indexed) mutable {
          if (!indexed.ok()) {
            done(std::move(indexed));
            return;
          }
          (*holder)->Start();
          done(std::move(*holder));
        });
      });
}

// When a stored document is adopted, last_saved_root_ starts as its root, so the first Save writes
// nothing until an edit replaces the root. A fresh document leaves last_saved_root_ empty, so the
// Save below always writes it.
Status WorkspaceSession::Adopt(std::optional<Json> loaded) {
  if (loaded.has_value()) {
    if (!IsValidDocument(*loaded)) return CorruptWorkspaceError();
    store_ = std::make_unique<DocumentStore>(loop_, std::move(*loaded));
    // What storage holds is saved already.
    last_saved_root_ = store_->document()["root"];
    return Status::Ok();
  }
  store_ = std::make_unique<DocumentStore>(
      loop_, CreateDocument(CreateRootCanvas(options_.home_name),
                            options_.random != nullptr ? options_.random : SecureRandom::Get()));
  Save(nullptr);
  reporter_->Report(kActivityCanvasCreated,
                    Json::Object({{"canvas_id", store_->document()["root"]["id"]}}));
  return Status::Ok();
}

// The note sweep gets the note ids found in the current items. Its failure is only logged and does
// not block opening.
void WorkspaceSession::Start() {
  notes_->CollectGarbage(CollectNoteIds(store_->document()["root"]["items"]),
                         [](Result<NoteSweepCounts> swept) {
                           if (!swept.ok()) {
                             Log(LogLevel::kError, kLogNoteCleanupFailed, swept.status().message());
                           }
                         });
  // The callback keeps the storage alive: the version functions use it between their steps.
  TakeDailyVersion(*storage_, clock_->NowMs(), history_actor_,
                   Guard([this, keep = storage_](Result<std::optional<Json>> taken) {
                     if (!taken.ok()) {
                       Log(LogLevel::kError, kLogDailyVersionFailed, taken.status().message());
                     }
                     SweepAssets();
                   }));
  // Every document change restarts the save timer. Dispose (FinishDispose) and the destructor drop
  // this unguarded subscription.
  document_subscription_ =
      store_->Subscribe([this](const Json&, const Json&) { RestartSaveTimer(); });
  StartDailyTimer();
}

// The asset ids are collected in two places: the document's ids are taken here, and the ids of
// stored notes and of versions are read inside one storage transaction. Their union is handed to
// the asset store's collector.
void WorkspaceSession::SweepAssets() {
  // The live set: what the document, any stored note (orphaned ones too: undo may bring their
  // cards back) and any version refers to.
  std::vector<std::string> live = CollectAssetIds(store_->document()["root"]["items"]);
  storage_->Run<std::vector<std::string>>(
      [](StorageTx& tx) -> Result<std::vector<std::string>> {
        ORVANE_ASSIGN_OR_RETURN(std::vector<Json> notes, tx.AllNotes());
        std::vector<std::string> ids = NotesAssetIds(notes);
        ORVANE_ASSIGN_OR_RETURN(std::vector<std::string> in_versions, AllVersionAssetIdsTx(tx));
        ids.insert(ids.end(), in_versions.begin(), in_versions.end());
        return ids;
      },
      Guard([this, live = std::move(live)](Result<std::vector<std::string>> stored) mutable {
        // finish runs on both the error path and the success path, so after_opening_versions is
        // called once whatever the outcome.
        auto finish = Guard([this](Status st) {
          if (!st.ok()) Log(LogLevel::kError, kLogAssetCleanupFailed, st.message());
          if (options_.after_opening_versions) options_.after_opening_versions(*this);
        });
        if (!stored.ok()) return finish(stored.status());
        live.insert(live.end(), stored->begin(), stored->end());
        assets_->CollectGarbage(std::move(live), [finish](Result<AssetSweepCounts> swept) mutable {
          finish(swept.status());
        });
      }));
}

// --- The save chain ---

void WorkspaceSession::Save(std::function<void()> done) {
  // The comparison is by identity (SameAs), not by content. An edit that produces a new root
  // object triggers a write even if its content matches.
  Json document = store_->Snapshot();
  Json root = document["root"];
  if (last_saved_root_.has_value() && root.SameAs(*last_saved_root_)) {
    AfterSaves(std::move(done));
    return;
  }
  // last_saved_root_ is set before the write settles. A second Save with the same root while this
  // one is in flight therefore writes nothing but still waits for it through AfterSaves.
  last_saved_root_ = root;
  const uint64_t seq = ++save_seq_;
  saves_in_flight_.insert(seq);
  if (done) save_waiters_.emplace_back(seq, std::move(done));
  storage_->SaveWorkspace(std::move(document), clock_->NowMs(),
                          Guard([this, seq, root = std::move(root)](Status status) {
                            OnSaveSettled(seq, root, status);
                          }));
}

// Worked example: saves 2 and 3 are in flight and 2 fails, so save_error_seq_ becomes 2. Save 3
// then succeeds, and because 3 > 2 the error is cleared. An earlier save that fails never
// overwrites a newer error, because of the `>=` check.
void WorkspaceSession::OnSaveSettled(uint64_t seq, const Json& root, const Status& status) {
  if (status.ok()) {
    // Only a save issued after the failed one proves that the failure is made good.
    if (save_error_.has_value() && seq > save_error_seq_) save_error_.reset();
  } else {
    Log(LogLevel::kError, kLogSaveWorkspaceFailed, status.message());
    // Forgetting the snapshot makes the next save (the retry) write it again, changed or not.
    if (last_saved_root_.has_value() && last_saved_root_->SameAs(root)) last_saved_root_.reset();
    if (seq >= save_error_seq_) {
      save_error_ = status;
      save_error_seq_ = seq;
    }
  }
  saves_in_flight_.erase(seq);
  UpdateStatus();

  // A waiter registered with sequence s is released once every save numbered up to s has settled.
  // Example: with {3,4} still in flight, a waiter at 2 runs and a waiter at 3 keeps waiting. With
  // nothing in flight, max() releases every waiter.
  const uint64_t oldest_open =
      saves_in_flight_.empty() ? std::numeric_limits<uint64_t>::max() : *saves_in_flight_.begin();
  std::vector<std::function<void()>> ready;
  for (auto it = save_waiters_.begin(); it != save_waiters_.end();) {
    if (it->first < oldest_open) {
      ready.push_back(std::move(it->second));
      it = save_waiters_.erase(it);
    } else {
      ++it;
    }
  }
  // The ready waiters are moved out of save_waiters_ before any is called, because a waiter may
  // call Save or destroy the session. The alive check stops the loop if one of them destroyed it.
  std::weak_ptr<bool> alive = alive_;
  for (std::function<void()>& waiter : ready) {
    if (alive.expired()) return;
    waiter();
  }
}

// A waiter registered at save_seq_ covers every save issued so far, including one still running
// with the same root.
void WorkspaceSession::AfterSaves(std::function<void()> done) {
  if (!done) return;
  if (saves_in_flight_.empty()) {
    PostDone(std::move(done));
  } else {
    save_waiters_.emplace_back(save_seq_, std::move(done));
  }
}

// A workspace save error takes precedence over note failures. When notes failed without a recorded
// error, a fixed message stands in for it.
void WorkspaceSession::UpdateStatus() {
  std::optional<Status> error = save_error_;
  if (!error.has_value() && notes_->HasFailedSaves()) {
    error = notes_->last_error().value_or(
        Status(ErrorKind::kUnavailable, std::string(kNoteChangesNotSavedMessage)));
  }
  SessionStatus next;
  if (error.has_value()) next.error = StorageErrorMessage(*error);
  if (next != status_) {
    status_ = next;
    status_publisher_.Publish(status_);
  }
  if (!error.has_value()) {
    // Everything is written: a retry would have nothing to do.
    CancelTimer(&retry_timer_);
  } else if (retry_timer_ == 0 && !disposed_) {
    retry_timer_ = loop_->SetTimer(kSaveRetryDelayMs, Guard([this] {
                                     retry_timer_ = 0;
                                     RetrySaves(nullptr);
                                   }));
  }
}

// --- Public operations ---

void WorkspaceSession::Flush(Done done) {
  if (disposed_) {
    PostDone([done = std::move(done)] { done(Status::Ok()); });
    return;
  }
  CancelTimer(&save_timer_);
  Save([this, done = std::move(done)]() mutable { notes_->WaitForWrites(std::move(done)); });
}

void WorkspaceSession::Checkpoint(std::optional<Json> author, Done done) {
  if (disposed_) {
    if (done) PostDone([done = std::move(done)] { done(Status::Ok()); });
    return;
  }
  CancelTimer(&checkpoint_timer_);
  checkpoints_.push_back(PendingCheckpoint{std::move(author), std::move(done)});
  if (!checkpoint_running_) RunNextCheckpoint();
}

// Only one checkpoint runs at a time. Later callers queue and are served one by one in arrival
// order.
void WorkspaceSession::RunNextCheckpoint() {
  // Checkpoints queued behind one that ran while the session was being disposed do nothing.
  while (disposed_ && !checkpoints_.empty()) {
    if (Done done = std::move(checkpoints_.front().done)) {
      PostDone([done = std::move(done)] { done(Status::Ok()); });
    }
    checkpoints_.pop_front();
  }
  if (checkpoints_.empty()) {
    checkpoint_running_ = false;
    return;
  }
  checkpoint_running_ = true;
  PendingCheckpoint next = std::move(checkpoints_.front());
  checkpoints_.pop_front();
  // Runs the caller's callback last: it may destroy the session.
  auto finish = [this](Done done, Status outcome) {
    std::weak_ptr<bool> alive = alive_;
    RunNextCheckpoint();
    if (done && !alive.expired()) done(std::move(outcome));
  };
  Flush([this, finish, author = std::move(next.author),
         done = std::move(next.done)](Status flushed) mutable {
    // A workspace save that failed shows in the status, not in Flush's outcome: a version
    // taken now would not hold the latest edits.
    if (flushed.ok()) flushed = SaveOutcome();
    if (!flushed.ok()) {
      Log(LogLevel::kError, kLogAutomaticVersionFailed, flushed.message());
      finish(std::move(done), std::move(flushed));
      return;
    }
    TakeAutomaticVersion(*storage_, clock_->NowMs(), author.has_value() ? author : history_actor_,
                         Guard([finish, keep = storage_,
                                done = std::move(done)](Result<std::optional<Json>> taken) mutable {
                           if (!taken.ok()) {
                             Log(LogLevel::kError, kLogAutomaticVersionFailed,
                                 taken.status().message());
                           }
                           finish(std::move(done), taken.status());
                         }));
  });
}

// Both the Flush and the note retry call step. `remaining` counts from 2 to 0, so `done` runs
// once, after the second of them settles.
void WorkspaceSession::RetrySaves(Done done) {
  CancelTimer(&retry_timer_);
  if (disposed_) {
    if (done) PostDone([done = std::move(done)] { done(Status::Ok()); });
    return;
  }
  auto remaining = std::make_shared<int>(2);
  auto step = [this, remaining, done = std::make_shared<Done>(std::move(done))] {
    if (--*remaining == 0 && *done) (*done)(SaveOutcome());
  };
  Flush([step](const Status&) { step(); });
  notes_->RetryFailedSaves(step);
}

void WorkspaceSession::OnHistoryStep() {
  if (disposed_) return;
  // A failure shows in the status and is retried from there.
  Flush([](const Status&) {});
  RestartCheckpointTimer();
}

// An empty optional is accepted and clears the actor.
Status WorkspaceSession::SetHistoryActor(std::optional<Json> actor) {
  if (actor.has_value() && !actor->is_object()) {
    return InvalidArgument("The version author must be an object.");
  }
  history_actor_ = std::move(actor);
  return Status::Ok();
}

Status WorkspaceSession::SaveOutcome() const {
  if (save_error_.has_value()) return *save_error_;
  return notes_->WaitOutcome();
}

// disposing_ lets a second call just add its waiter while the first dispose is still running.
// disposed_ is set only in FinishDispose, after which calls are answered directly.
void WorkspaceSession::Dispose(bool flush, std::function<void()> done) {
  if (disposed_) {
    PostDone(std::move(done));
    return;
  }
  if (done) dispose_waiters_.push_back(std::move(done));
  if (disposing_) return;
  disposing_ = true;
  if (!flush) {
    FinishDispose();
    return;
  }
  // A flushing dispose is routed through Checkpoint, so it also waits behind any checkpoint
  // already running.
  Checkpoint(std::nullopt, [this](const Status&) {
    if (save_timer_ != 0) {
      // A change made while the checkpoint ran: written before the session lets go.
      CancelTimer(&save_timer_);
      Save([this] { FinishDispose(); });
      return;
    }
    FinishDispose();
  });
}

// disposed_ is set before anything else, so the checkpoint queue and the timer callbacks that
// check it stop doing work.
void WorkspaceSession::FinishDispose() {
  disposed_ = true;
  notes_->Close();
  if (document_subscription_ != 0) {
    store_->Unsubscribe(document_subscription_);
    document_subscription_ = 0;
  }
  // Without flush this drops the changes of the last save delay, by design.
  CancelTimer(&save_timer_);
  CancelTimer(&daily_timer_);
  CancelTimer(&retry_timer_);
  CancelTimer(&checkpoint_timer_);
  // The asset uploader, once the session has one, is disposed here too.
  std::vector<std::function<void()>> waiters = std::move(dispose_waiters_);
  dispose_waiters_.clear();
  for (std::function<void()>& waiter : waiters) PostDone(std::move(waiter));
}

// --- Timers ---

void WorkspaceSession::CancelTimer(TimerId* timer) {
  if (*timer == 0) return;
  loop_->CancelTimer(*timer);
  *timer = 0;
}

// The timer is a debounce: each change cancels and re-arms it, so a burst of edits produces a
// single save one delay after the last edit.
void WorkspaceSession::RestartSaveTimer() {
  if (disposed_) return;
  CancelTimer(&save_timer_);
  save_timer_ = loop_->SetTimer(options_.save_delay_ms, Guard([this] {
                                  save_timer_ = 0;
                                  Save(nullptr);
                                }));
}

void WorkspaceSession::RestartCheckpointTimer() {
  if (disposed_) return;
  CancelTimer(&checkpoint_timer_);
  checkpoint_timer_ = loop_->SetTimer(options_.checkpoint_delay_ms, Guard([this] {
                                        checkpoint_timer_ = 0;
                                        Checkpoint(std::nullopt, nullptr);
                                      }));
}

// The timer is re-armed before RunDaily runs, so the hourly cadence does not depend on whether the
// flush or the version succeeds.
void WorkspaceSession::StartDailyTimer() {
  daily_timer_ = loop_->SetTimer(kDailyVersionIntervalMs, Guard([this] {
                                   daily_timer_ = 0;
                                   if (disposed_) return;
                                   // Every hour, whatever the last run did.
                                   StartDailyTimer();
                                   RunDaily();
                                 }));
}

// If the flush fails, the version is skipped, because a version taken then would miss edits that
// were not saved.
void WorkspaceSession::RunDaily() {
  Flush([this](Status flushed) {
    if (!flushed.ok()) {
      Log(LogLevel::kError, kLogDailyVersionFailed, flushed.message());
      return;
    }
    TakeDailyVersion(*storage_, clock_->NowMs(), history_actor_,
                     Guard([keep = storage_](Result<std::optional<Json>> taken) {
                       if (!taken.ok()) {
                         Log(LogLevel::kError, kLogDailyVersionFailed, taken.status().message());
                       }
                     }));
  });
}

// Deferring the callback through the loop keeps the promise that `done` never runs before its call
// returns. Guard drops the callback if the session is gone by then.
void WorkspaceSession::PostDone(std::function<void()> done) {
  if (!done) return;
  loop_->Post(Guard(std::move(done)));
}

}  // namespace orvane
