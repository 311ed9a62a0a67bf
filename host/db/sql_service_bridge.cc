/*
 * Implements the engine's bridge on a connection kept apart from the service's table. Each call
 * takes the bridge's lock, gets the connection through Connection() and forwards to it; Destroy
 * closes the connection before asking the service to delete the files.
 */
#include "host/db/sql_service_bridge.h"

namespace orvane {

Result<SqlConnection*> SqlServiceBridge::Connection() {
  if (connection_ == nullptr) {
    // A failed open leaves connection_ null, so the next call tries to open again.
    ORVANE_ASSIGN_OR_RETURN(connection_, service_->OpenDedicated(database_));
  }
  return &connection_->connection();
}

Result<std::vector<int64_t>> SqlServiceBridge::Execute(
    const std::vector<SqlStatement>& statements) {
  std::lock_guard<std::mutex> lock(mu_);
  ORVANE_ASSIGN_OR_RETURN(SqlConnection * connection, Connection());
  return ExecuteBatch(*connection, statements.size(),
                      [&statements](size_t i, SqlStatementView* out) {
                        *out = SqlStatementView{statements[i].sql, statements[i].params};
                        return Status::Ok();
                      });
}

Result<std::vector<SqlRow>> SqlServiceBridge::Select(std::string_view sql,
                                                     const std::vector<SqlValue>& params) {
  std::lock_guard<std::mutex> lock(mu_);
  ORVANE_ASSIGN_OR_RETURN(SqlConnection * connection, Connection());
  return connection->Select(sql, params);
}

Result<std::string> SqlServiceBridge::ReadBlob(std::string_view table, std::string_view column,
                                               int64_t rowid, int64_t offset, int64_t length) {
  std::lock_guard<std::mutex> lock(mu_);
  ORVANE_ASSIGN_OR_RETURN(SqlConnection * connection, Connection());
  return connection->ReadBlob(table, column, rowid, offset, length);
}

Status SqlServiceBridge::Destroy() {
  std::lock_guard<std::mutex> lock(mu_);
  if (connection_ != nullptr) {
    Status closed = connection_->Close();
    // Dropped whether or not Close succeeded, so a later call opens afresh; a failed close returns
    // before anything is deleted.
    connection_.reset();
    ORVANE_RETURN_IF_ERROR(closed);
  }
  // This bridge's count has ended by now, so the service refuses only while another dedicated
  // connection of the database is open.
  return service_->Destroy(database_);
}

}  // namespace orvane
