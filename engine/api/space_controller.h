// The open space of one engine: its store and editing session, and the events that keep every
// connected interface's mirror current.
//
// One SpaceController per engine. It opens the default space on first use and keeps it open;
// every change of the document goes out as a "document.patch" event (computed against the
// last document sent, engine/storage/document_patch.h), every change of the save status as a
// "session.status" event {"error": null or the message}, and every change of the notes index
// a "notes.changed" event {"changed": {id: NoteIndexEntry}, "removed": [id]} against the index
// last sent (a freshly opened or restored space sends what differs from the one before).
//
// Patches are numbered: each carries "seq", one more than the patch before it (1 for this
// engine's first), so a mirror can tell a missed patch from none. A snapshot for a mirror
// (SnapshotForMirror) is exactly the document after patch "seq": the mirror applies the
// patches numbered above it, and reads again on any gap.
//
// Thread-safety: lives on the engine loop; every method and callback runs there.
#ifndef ORVANE_ENGINE_API_SPACE_CONTROLLER_H_
#define ORVANE_ENGINE_API_SPACE_CONTROLLER_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/api/event_bus.h"
#include "engine/canvas/sections.h"
#include "engine/canvas/undo_history.h"
#include "engine/core/event_loop.h"
#include "engine/core/status.h"
#include "engine/storage/sql_bridge.h"
#include "engine/storage/workspace_session.h"

namespace orvane {

// Makes the SQL bridge of a space's database: nullopt for the default space.
using SqlBridgeFactory =
    std::function<std::shared_ptr<SqlBridge>(const std::optional<std::string>& database)>;

struct SpaceControllerOptions {
  // The root canvas's name for a new document (the interface language's word for "Home").
  std::string home_name = "Home";
  ActivityReporter* reporter = nullptr;
  Random* random = nullptr;
  int64_t save_delay_ms = kSaveDelayMs;
  int64_t checkpoint_delay_ms = kCheckpointDelayMs;
};

// The save status as the interfaces receive it: {"error": null or the message}.
Json SessionStatusJson(const SessionStatus& status);
// The undo state as the interfaces receive it: {canUndo, canRedo}.
Json HistoryStateJson(const UndoHistory::State& state);

class SpaceController {
 public:
  using Done = std::function<void(Status)>;

  // `loop`, `io` (the storage thread), `events` must outlive the controller.
  SpaceController(EventLoop* loop, Executor* io, SqlBridgeFactory bridges, EventBus* events,
                  SpaceControllerOptions options);
  ~SpaceController();
  SpaceController(const SpaceController&) = delete;
  SpaceController& operator=(const SpaceController&) = delete;

  // Opens the default space unless it is open; `done` gets OK once a session is ready, or the
  // opening error (a damaged workspace, a database of a newer version, a storage failure).
  // Calls made while an open is under way wait for it; a failed open is tried again by the
  // next call.
  void OpenDefault(Done done);

  // The engine's clock reading (record time stamps).
  int64_t NowMs() const { return loop_->clock()->NowMs(); }

  // The open session, or nullptr.
  WorkspaceSession* session() { return session_.get(); }
  // The open document for a mirror: {documentId, version, root, seq}, where the document is
  // the one the patches up to number `seq` describe (pending changes go out as a patch
  // first). REQUIRES: a session is open.
  Json SnapshotForMirror();

  // The open session's undo history, or nullptr. Every change of its state goes out as a
  // "history.state" event {canUndo, canRedo}; a reopened or restored space starts a new one.
  UndoHistory* history() { return history_.get(); }
  // Which items of each canvas are sections, kept between edits (the fit-section refresh after
  // every canvas edit asks it instead of reading every card).
  SectionIndex* sections() { return &sections_; }

  // Restores a whole version: flush, a "before-restore" version, the session closed without
  // flushing, the stored workspace and notes replaced by the version's, a "restore" version,
  // and the space opened afresh (the interfaces hear one patch to the restored document).
  // The "before-restore" version holds every edit made before the session closes: when the
  // edits cannot be written (a failed workspace or note save) or the version cannot be, the
  // restore fails with that error and nothing is replaced; an edit made while the version was
  // being written is flushed and versioned again (a few rounds at most, then it fails).
  void RestoreVersion(int64_t id, std::optional<Json> author, Done done);

  // Closes the session with a final checkpoint (flush and automatic version). `done` gets OK
  // when everything edited is on disk (or nothing was open), else the storage error of the
  // workspace or note writes that failed: the caller must not report a clean exit then. A
  // failed automatic version alone is not a failure (the edits themselves are stored).
  void Shutdown(Done done);

 private:
  void OpenSession();
  void FinishOpen(Status status);
  void KeepBeforeRestore(int64_t id, std::optional<Json> author, int rounds_left, Done done);
  void RestoreStored(int64_t id, std::optional<Json> author, Done done);
  void Attach();
  void Detach();
  void SendPatch();
  void SendNotesChange();

  EventLoop* loop_;
  Executor* io_;
  SqlBridgeFactory bridges_;
  EventBus* events_;
  SpaceControllerOptions options_;

  std::shared_ptr<WorkspaceStorage> storage_;  // the default space's store, once opened
  std::unique_ptr<WorkspaceSession> session_;
  std::unique_ptr<UndoHistory> history_;
  SectionIndex sections_;
  bool opening_ = false;
  std::vector<Done> open_waiters_;
  Json sent_document_;        // the document the interfaces have, for patches
  int64_t patch_seq_ = 0;     // the number of the last patch sent
  NotesSnapshot sent_notes_;  // the notes index the interfaces have, for "notes.changed"
  SubscriptionId document_subscription_ = 0;
  SubscriptionId notes_subscription_ = 0;
  SubscriptionId status_subscription_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_API_SPACE_CONTROLLER_H_
