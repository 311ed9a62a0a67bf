// The workspace store over one space's SQLite database, reached through a SqlBridge.
//
// Schema (user_version counts the migration steps applied; this program writes version 3):
//   workspace (id TEXT PRIMARY KEY, record TEXT)             the single WorkspaceRecord, as JSON
//   notes (id, record, orphaned_at)                          one NoteRecord per row, as JSON
//   assets (id, mime_type, size, created_at, orphaned_at, data BLOB, cloud)
//   versions (id AUTOINCREMENT, created_at, day, record)     VersionRecord without `id`, as JSON
//   version_data (id, data)                                  {root, notes} of a version, as JSON
//   sync_base (id, record)                                   the single SyncBaseRecord, as JSON
// A note's orphaned_at column always equals the `orphanedAt` inside its JSON: notes are only
// ever written whole.
//
// Threads: every statement is sent from the `io` executor, never from the caller's thread,
// because the bridge blocks (a workspace commit of tens of megabytes takes milliseconds).
// Results come back as tasks posted to the `reply` executor. `io` must be serial (one task at
// a time, in post order, e.g. a WorkerThread): that is the store's queue. Several stores may
// share one `io`; their tasks then interleave only between whole transactions.
//
// Transactions: "BEGIN IMMEDIATE", the body's statements, "COMMIT"; when the body or the
// commit fails, "ROLLBACK" (its own failure ignored) and the first error is reported. A
// failed task does not stop the ones queued after it.
//
// Lifetime: queued tasks share the store's state (bridge included), so destroying the store
// object with tasks pending loses nothing: they still run and report. `io` and `reply` must
// outlive every task the store posted (drain them after dropping the store).
//
// After a successful Destroy, every later operation fails with kUnavailable and sends
// nothing: a statement would make the SQL service create a fresh, empty database file for the
// deleted space.
#ifndef ORVANE_ENGINE_STORAGE_SQL_WORKSPACE_STORE_H_
#define ORVANE_ENGINE_STORAGE_SQL_WORKSPACE_STORE_H_

#include <functional>
#include <memory>

#include "engine/core/event_loop.h"
#include "engine/core/status.h"
#include "engine/storage/sql_bridge.h"
#include "engine/storage/workspace_storage.h"

namespace orvane {

// Id lists are sent in slices of this many ids, within SQLite's limit on host parameters.
inline constexpr size_t kSqlIdSliceSize = 500;

class SqlWorkspaceStore final : public WorkspaceStorage {
 public:
  using OpenDone = std::function<void(Result<std::unique_ptr<SqlWorkspaceStore>>)>;

  // Opens the store of the database behind `bridge`, migrating it to the current schema on
  // `io`: reads "PRAGMA user_version"; a newer version fails with NewerSchemaError and sends
  // nothing else; an older one gets every later migration step in one Execute call inside
  // an immediate transaction. When that batch fails, "ROLLBACK" is sent so that the
  // connection has no transaction left open for the next attempt, and the open fails with
  // the batch's error. `done` runs on `reply` with the ready store or the error.
  // REQUIRES: `bridge` non-null and safe to call from `io`'s thread; `io` serial; `io` and
  // `reply` outlive every task the store posts; `done` callable.
  static void Open(std::shared_ptr<SqlBridge> bridge, Executor* io, Executor* reply, OpenDone done);

  ~SqlWorkspaceStore() override;
  SqlWorkspaceStore(const SqlWorkspaceStore&) = delete;
  SqlWorkspaceStore& operator=(const SqlWorkspaceStore&) = delete;

  void Transaction(Body body, Done done) override;
  // Queues the bridge's Destroy (close and delete the database files) behind every pending
  // task.
  void Destroy(Done done) override;

 private:
  struct Shared;
  explicit SqlWorkspaceStore(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_;
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_SQL_WORKSPACE_STORE_H_
