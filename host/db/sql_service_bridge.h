// The engine's SqlBridge for one database, in the same process as the SQL service. Values pass
// straight through as SqlValue (no JSON, no base64); large TEXT and BLOB parameters are bound
// from the caller's buffers without copies.
//
// The bridge has a connection of its own (SqlService::OpenDedicated), opened on its first call
// and kept until Destroy or the bridge's end; a failed open is tried again by the next call. It
// never uses the connections of the `sql_*` commands, so a transaction the commands hold open
// across requests and the store's transactions stay apart: a writer waits for the other's
// write transaction to end (the busy time-out) instead of running inside it, and a ROLLBACK on
// one side never undoes the other's writes. While the connection is open the commands cannot
// destroy the database.
//
// Thread-safety: any thread; calls are serialised by the bridge's own lock (a call waiting on
// SQLite's busy time-out holds it). Destroy the bridge on any thread; that closes the
// connection (an open transaction is rolled back).
#ifndef ORVANE_HOST_DB_SQL_SERVICE_BRIDGE_H_
#define ORVANE_HOST_DB_SQL_SERVICE_BRIDGE_H_

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/storage/sql_bridge.h"
#include "host/db/sql_service.h"

namespace orvane {

class SqlServiceBridge : public SqlBridge {
 public:
  // `database`: nullopt for the default space, else the space's id. `service` must outlive
  // the bridge. Opens nothing yet.
  SqlServiceBridge(SqlService* service, std::optional<std::string> database)
      : service_(service), database_(std::move(database)) {}

  Result<std::vector<int64_t>> Execute(const std::vector<SqlStatement>& statements) override;
  Result<std::vector<SqlRow>> Select(std::string_view sql,
                                     const std::vector<SqlValue>& params) override;
  // Incremental blob I/O on the bridge's connection.
  Result<std::string> ReadBlob(std::string_view table, std::string_view column, int64_t rowid,
                               int64_t offset, int64_t length) override;
  // Closes the bridge's connection, then destroys the database through the service (which
  // also closes the commands' connection of it). Refused with kDatabaseInUse while another
  // bridge has the database open. A later call opens a fresh, empty database.
  Status Destroy() override;

 private:
  // REQUIRES: mu_ held. The open connection, opened now if needed.
  Result<SqlConnection*> Connection();

  SqlService* const service_;
  const std::optional<std::string> database_;
  std::mutex mu_;
  std::unique_ptr<SqlService::DedicatedConnection> connection_;  // guarded by mu_
};

}  // namespace orvane

#endif  // ORVANE_HOST_DB_SQL_SERVICE_BRIDGE_H_
