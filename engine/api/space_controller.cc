/*
 * Owns the workspace's SQL store and its open WorkspaceSession, and mirrors their changes to
 * listeners as events on the EventBus. OpenDefault opens the store once, then the session. Attach
 * subscribes to the document, the notes index and the session status, builds the UndoHistory and
 * emits the full current state. SendPatch and SendNotesChange compare against the last state they
 * sent, so each event carries only what changed. RestoreVersion flushes, saves a "before-restore"
 * version (retrying if edits arrive meanwhile), disposes the session, restores, records a
 * "restore" version and reopens. Asynchronous callbacks hold a weak_ptr to alive_ and return once
 * the controller is destroyed.
 */
#include "engine/api/space_controller.h"

#include <utility>

#include "engine/canvas/tasks.h"
#include "engine/core/log.h"
#include "engine/storage/document_patch.h"
#include "engine/storage/sql_workspace_store.h"
#include "engine/storage/versions.h"

namespace orvane {

Json SessionStatusJson(const SessionStatus& status) {
  // "error" is null when the status carries no error.
  return Json::Object({{"error", status.error ? Json(*status.error) : Json()}});
}

Json HistoryStateJson(const UndoHistory::State& state) {
  return Json::Object({{"canUndo", state.can_undo}, {"canRedo", state.can_redo}});
}

SpaceController::SpaceController(EventLoop* loop, Executor* io, SqlBridgeFactory bridges,
                                 EventBus* events, SpaceControllerOptions options)
    : loop_(loop),
      io_(io),
      bridges_(std::move(bridges)),
      events_(events),
      options_(std::move(options)) {}

SpaceController::~SpaceController() {
  *alive_ = false;
  // Unsubscribing here stops the store, notes index and status subscriptions from calling back
  // into a destroyed controller.
  Detach();
}

// Callers that arrive while an open is under way are queued and all answered by FinishOpen. Only
// the first one starts the work.
void SpaceController::OpenDefault(Done done) {
  if (session_) {
    done(Status::Ok());
    return;
  }
  open_waiters_.push_back(std::move(done));
  if (opening_) return;
  opening_ = true;
  // After a restore the store already exists, so only the session is opened again.
  if (storage_) {
    OpenSession();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  SqlWorkspaceStore::Open(bridges_(std::nullopt), io_, loop_,
                          [this, alive](Result<std::unique_ptr<SqlWorkspaceStore>> store) {
                            if (alive.expired()) return;
                            // A failure reaches every waiter and clears opening_, so a later
                            // OpenDefault tries again from the start.
                            if (!store.ok()) return FinishOpen(store.status());
                            storage_ = std::move(store).value();
                            OpenSession();
                          });
}

void SpaceController::OpenSession() {
  WorkspaceSessionOptions opts;
  opts.home_name = options_.home_name;
  opts.reporter = options_.reporter;
  opts.random = options_.random;
  opts.save_delay_ms = options_.save_delay_ms;
  opts.checkpoint_delay_ms = options_.checkpoint_delay_ms;
  // Index entries carry the note's check-list items, which the tasks list is gathered from.
  opts.extract_tasks = NoteTasks;
  std::weak_ptr<bool> alive = alive_;
  WorkspaceSession::Open(loop_, storage_, std::move(opts),
                         [this, alive](Result<std::unique_ptr<WorkspaceSession>> session) {
                           if (alive.expired()) return;
                           if (!session.ok()) return FinishOpen(session.status());
                           session_ = std::move(session).value();
                           Attach();
                           FinishOpen(Status::Ok());
                         });
}

void SpaceController::FinishOpen(Status status) {
  opening_ = false;
  // The list is moved out before any callback runs, so a waiter that calls OpenDefault again
  // queues into a fresh list. The clear leaves the moved-from vector surely empty.
  std::vector<Done> waiters = std::move(open_waiters_);
  open_waiters_.clear();
  for (Done& done : waiters) done(status);
}

void SpaceController::Attach() {
  document_subscription_ =
      session_->store().Subscribe([this](const Json&, const Json&) { SendPatch(); });
  notes_subscription_ = session_->notes().index().Subscribe(
      [this](const NotesSnapshot&, const NotesSnapshot&) { SendNotesChange(); });
  status_subscription_ =
      session_->SubscribeStatus([this](const SessionStatus&, const SessionStatus& current) {
        events_->Emit("session.status", SessionStatusJson(current));
      });
  UndoHistory::Options history;
  // The history keeps a raw pointer to the session and to its store, so Detach resets the history
  // before the session goes.
  history.on_step = [session = session_.get()] { session->OnHistoryStep(); };
  history_ = std::make_unique<UndoHistory>(&session_->store(), std::move(history));
  history_->Subscribe([this](UndoHistory::State state) {
    events_->Emit("history.state", HistoryStateJson(state));
  });
  SendPatch();  // a freshly opened (or restored) document replaces what the mirrors hold
  SendNotesChange();
  events_->Emit("session.status", SessionStatusJson(session_->status()));
  events_->Emit("history.state", HistoryStateJson(history_->state()));
}

void SpaceController::Detach() {
  if (!session_) return;
  // Reset first: its on_step hook and its store pointer refer to the session.
  history_.reset();
  session_->store().Unsubscribe(document_subscription_);
  session_->notes().index().Unsubscribe(notes_subscription_);
  session_->UnsubscribeStatus(status_subscription_);
}

void SpaceController::SendPatch() {
  Json current = session_->store().Snapshot();
  // Mirrors must replace what they hold when there was no earlier snapshot or its documentId
  // differs, so such a patch is emitted even if it is empty. Each emitted patch gets the next seq:
  // the first is 1, the next 2.
  Json patch = ComputeDocumentPatch(sent_document_, current);
  bool new_document =
      !sent_document_.is_object() || sent_document_["documentId"] != current["documentId"];
  sent_document_ = current;
  if (IsEmptyPatch(patch) && !new_document) return;
  patch.Set("seq", ++patch_seq_);
  events_->Emit("document.patch", patch);
}

void SpaceController::SendNotesChange() {
  NotesSnapshot current = session_->notes().index().Snapshot();
  Json changed = Json::Object();
  Json removed = Json::Array();
  // A null entry means the note left the index; it is reported by id under "removed".
  current.ForEachChangeFrom(sent_notes_, [&](std::string_view id, const Json* entry) {
    if (entry != nullptr) {
      changed.Set(id, *entry);
    } else {
      removed.PushBack(Json(std::string(id)));
    }
  });
  sent_notes_ = current;
  if (changed.empty() && removed.empty()) return;
  events_->Emit("notes.changed", Json::Object({{"changed", changed}, {"removed", removed}}));
}

Json SpaceController::SnapshotForMirror() {
  // Brings sent_document_ up to date, so the snapshot and the seq it carries match the latest
  // emitted patch.
  SendPatch();
  Json snapshot = sent_document_;
  snapshot.Set("seq", patch_seq_);
  return snapshot;
}

void SpaceController::RestoreVersion(int64_t id, std::optional<Json> author, Done done) {
  if (!session_) {
    done(InvalidArgument("No space is open."));
    return;
  }
  // Three rounds: a version is retried while edits keep arriving, and the restore gives up after
  // the third.
  KeepBeforeRestore(id, std::move(author), /*rounds_left=*/3, std::move(done));
}

void SpaceController::KeepBeforeRestore(int64_t id, std::optional<Json> author, int rounds_left,
                                        Done done) {
  // Reached again after a retry if the session closed meanwhile; with no session there is nothing
  // to keep, so the stored version is restored directly.
  if (!session_) return RestoreStored(id, author, done);
  std::weak_ptr<bool> alive = alive_;
  WorkspaceSession* session = session_.get();
  // What the version must hold: the document and the note writes as they are now.
  Json root = session->store().Snapshot()["root"];
  uint64_t note_writes = session->notes().write_count();
  session->Flush([this, alive, session, id, author, rounds_left, done, root,
                  note_writes](Status flushed) {
    if (alive.expired()) return;
    // Another session replaced this one during the flush, so restoring would act on a space the
    // caller did not ask about.
    if (session_.get() != session)
      return done(Status(ErrorKind::kUnavailable, "The space was closed."));
    // A failed workspace save shows in the status only; restoring now would lose those edits.
    if (flushed.ok()) flushed = session->SaveOutcome();
    if (!flushed.ok()) return done(flushed);
    VersionOptions before{
        .reason = "before-restore", .now_ms = loop_->clock()->NowMs(), .author = author};
    TakeVersion(*storage_, before,
                [this, alive, session, id, author, rounds_left, done, root,
                 note_writes](Result<std::optional<Json>> taken) {
                  if (alive.expired()) return;
                  if (!taken.ok()) return done(taken.status());
                  // The session closed while the version was written, so there is nothing left to
                  // dispose.
                  if (session_.get() != session) return RestoreStored(id, author, done);
                  bool changed =
                      session->store().Snapshot()["root"].identity() != root.identity() ||
                      session->notes().write_count() != note_writes;
                  if (changed) {
                    // Edited while the version was written: keep those edits in a version too.
                    if (rounds_left <= 1) {
                      return done(Status(ErrorKind::kUnavailable,
                                         "The space kept changing during the restore. Try again."));
                    }
                    return KeepBeforeRestore(id, author, rounds_left - 1, done);
                  }
                  // Nothing can change between this check and the close: both run in this one task.
                  Detach();
                  // No flush is needed: everything was flushed and the check above found no later
                  // edit.
                  session_->Dispose(/*flush=*/false, [this, alive, id, author, done] {
                    if (alive.expired()) return;
                    session_.reset();
                    RestoreStored(id, author, done);
                  });
                });
  });
}

void SpaceController::RestoreStored(int64_t id, std::optional<Json> author, Done done) {
  std::weak_ptr<bool> alive = alive_;
  // Whatever happens, the space is opened again: the user must never be left without one.
  auto reopen = [this, alive, done](Status outcome) {
    if (alive.expired()) return;
    // A restore error wins over the open's status; otherwise the caller gets the open's outcome.
    OpenDefault([done, outcome](Status opened) { done(outcome.ok() ? opened : outcome); });
  };
  // The namespace qualifier calls the free function rather than this member of the same name.
  orvane::RestoreVersion(
      *storage_, id, loop_->clock()->NowMs(), [this, alive, author, reopen](Status restored) {
        if (alive.expired()) return;
        if (!restored.ok()) return reopen(restored);
        VersionOptions after{
            .reason = "restore", .now_ms = loop_->clock()->NowMs(), .author = author};
        TakeVersion(*storage_, after, [reopen](Result<std::optional<Json>> taken) {
          // The restore itself succeeded; a failed record of it is only logged.
          if (!taken.ok())
            Log(LogLevel::kWarning, "Saving the restore version failed", taken.status().message());
          reopen(Status::Ok());
        });
      });
}

void SpaceController::Shutdown(Done done) {
  if (!session_) {
    done(Status::Ok());
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  // The session is flushed on dispose, and its save outcome becomes the reply. If the controller
  // is destroyed meanwhile, done still runs, with an ok status.
  session_->Dispose(/*flush=*/true, [this, alive, done] {
    Status outcome = Status::Ok();
    if (!alive.expired()) {
      outcome = session_->SaveOutcome();
      Detach();
      session_.reset();
    }
    done(outcome);
  });
}

}  // namespace orvane
