// A workspace store held in memory only: the workspace record, notes, assets and sync base of
// a document that has no database of its own (a document opened from a share link).
//
// It keeps no versions: ListVersions is empty, AddVersion stores nothing and returns 0,
// CountVersionsOnDay is 0, GetVersionData finds nothing and DeleteVersions does nothing.
// Destroy empties it; it stays usable afterwards.
//
// Values are copied in and out: records are Json (copy-on-write, so a copy costs a reference
// and a later edit on either side never shows on the other), asset bytes are copied.
//
// Transactions are all-or-nothing like the database's: the body works on a copy of the state
// (records and asset bytes are shared, so the copy costs one reference per entry) and the
// copy replaces the state only when the body returns OK.
//
// Threads: there is no blocking work, so bodies run on the executor given at construction
// (the engine loop), as queued tasks in call order, and `done` is called by the same task right
// after the body: callers see the same order and the same asynchronous reply as with the
// database store. Queued tasks share the state, so destroying the store object with tasks
// pending loses nothing; the executor must outlive every task the store posted.
#ifndef ORVANE_ENGINE_STORAGE_MEMORY_WORKSPACE_STORE_H_
#define ORVANE_ENGINE_STORAGE_MEMORY_WORKSPACE_STORE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/event_loop.h"
#include "engine/core/json.h"
#include "engine/storage/workspace_storage.h"

namespace orvane {

class MemoryWorkspaceStore final : public WorkspaceStorage {
 public:
  // An empty store. REQUIRES: `executor` serial and outliving every task the store posts.
  explicit MemoryWorkspaceStore(Executor* executor);
  // A store holding ToWorkspaceRecord(document, now_ms) and `notes`, each note under its
  // string `id` (a note without one could never be asked for and is not kept).
  MemoryWorkspaceStore(Executor* executor, const Json& document, const std::vector<Json>& notes,
                       int64_t now_ms);
  ~MemoryWorkspaceStore() override;
  MemoryWorkspaceStore(const MemoryWorkspaceStore&) = delete;
  MemoryWorkspaceStore& operator=(const MemoryWorkspaceStore&) = delete;

  void Transaction(Body body, Done done) override;
  // Empties the store after every task queued before it.
  void Destroy(Done done) override;

 private:
  struct State;
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_MEMORY_WORKSPACE_STORE_H_
