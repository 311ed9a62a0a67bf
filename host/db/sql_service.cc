#include "host/db/sql_service.h"

#include <exception>
#include <utility>

namespace orvane {

namespace {
Status Unavailable() { return Status(ErrorKind::kUnavailable, "The database is unavailable"); }
}  // namespace

// Holds the table lock; marks the table unusable when released by an exception unwinding
// through the call (the connections may then be in any state).
class SqlService::TableLock {
 public:
  explicit TableLock(SqlService* service)
      : service_(service), lock_(service->mu_), exceptions_(std::uncaught_exceptions()) {}
  ~TableLock() {
    if (std::uncaught_exceptions() > exceptions_) service_->poisoned_ = true;
  }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

  bool usable() const { return !service_->poisoned_; }

 private:
  SqlService* service_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_;
};

SqlService::SqlService(DataDirProvider data_dir) : data_dir_(std::move(data_dir)) {}

SqlService::~SqlService() = default;

Result<SqlConnection*> SqlService::ConnectionFor(const std::string& file_name) {
  auto it = connections_.find(file_name);
  if (it != connections_.end()) return it->second.get();
  ORVANE_ASSIGN_OR_RETURN(std::string path, LocateDatabaseFile(data_dir_, file_name));
  ORVANE_ASSIGN_OR_RETURN(std::unique_ptr<SqlConnection> connection, SqlConnection::Open(path));
  SqlConnection* raw = connection.get();
  connections_.emplace(file_name, std::move(connection));
  return raw;
}

Result<std::vector<SqlRow>> SqlService::Select(const std::optional<std::string>& database,
                                               std::string_view sql,
                                               std::span<const SqlValue> params) {
  return SelectFrom(database, sql,
                    [params]() -> Result<std::span<const SqlValue>> { return params; });
}

Result<std::vector<SqlRow>> SqlService::SelectFrom(const std::optional<std::string>& database,
                                                   std::string_view sql,
                                                   const SqlParamSource& params) {
  ORVANE_ASSIGN_OR_RETURN(std::string file_name, DatabaseFileName(database));
  TableLock lock(this);
  if (!lock.usable()) return Unavailable();
  ORVANE_ASSIGN_OR_RETURN(SqlConnection * connection, ConnectionFor(file_name));
  ORVANE_ASSIGN_OR_RETURN(std::span<const SqlValue> values, params());
  return connection->Select(sql, values);
}

Result<std::vector<int64_t>> SqlService::Execute(const std::optional<std::string>& database,
                                                 const std::vector<SqlStatement>& statements) {
  return ExecuteFrom(database, statements.size(), [&statements](size_t i, SqlStatementView* out) {
    *out = SqlStatementView{statements[i].sql, statements[i].params};
    return Status::Ok();
  });
}

Result<std::vector<int64_t>> SqlService::ExecuteFrom(const std::optional<std::string>& database,
                                                     size_t count,
                                                     const SqlStatementSource& source) {
  ORVANE_ASSIGN_OR_RETURN(std::string file_name, DatabaseFileName(database));
  TableLock lock(this);
  if (!lock.usable()) return Unavailable();
  ORVANE_ASSIGN_OR_RETURN(SqlConnection * connection, ConnectionFor(file_name));
  return ExecuteBatch(*connection, count, source);
}

Result<std::vector<int64_t>> ExecuteBatch(SqlConnection& connection, size_t count,
                                          const SqlStatementSource& source) {
  std::vector<int64_t> row_ids;
  row_ids.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    SqlStatementView statement;
    ORVANE_RETURN_IF_ERROR(source(i, &statement));
    ORVANE_ASSIGN_OR_RETURN(int64_t row_id, connection.Execute(statement.sql, statement.params));
    row_ids.push_back(row_id);
  }
  return row_ids;
}

Status SqlService::Destroy(const std::optional<std::string>& database) {
  ORVANE_ASSIGN_OR_RETURN(std::string file_name, DatabaseFileName(database));
  TableLock lock(this);
  if (!lock.usable()) return Unavailable();
  // The engine's store has the file open: deleting it would leave the store writing to a
  // file no longer in the directory (its journal gone), losing everything it writes after.
  if (dedicated_.contains(file_name)) return Status(ErrorKind::kUnavailable, kDatabaseInUse);
  if (auto node = connections_.extract(file_name)) {
    ORVANE_RETURN_IF_ERROR(node.mapped()->Close());
  }
  ORVANE_ASSIGN_OR_RETURN(std::string path, LocateDatabaseFile(data_dir_, file_name));
  return DeleteDatabaseFiles(path);
}

void SqlService::CloseCommandConnections() {
  TableLock lock(this);
  for (auto& [file_name, connection] : connections_) {
    // A failed close still releases the handle; nothing more can be done at this point.
    (void)connection->Close();
  }
  connections_.clear();
}

Result<std::unique_ptr<SqlService::DedicatedConnection>> SqlService::OpenDedicated(
    const std::optional<std::string>& database) {
  ORVANE_ASSIGN_OR_RETURN(std::string file_name, DatabaseFileName(database));
  // Under the table lock, like the table's own opens: two connections setting up a new file at
  // once (page size, the switch to WAL) can fail with "database is locked" without waiting.
  // Opening a file already in WAL mode takes no lock a writer holds, so this never waits for
  // a transaction of the table's connection. Counted under the same lock, so a Destroy either
  // ran before (and the file opened is a new one) or is refused.
  TableLock lock(this);
  if (!lock.usable()) return Unavailable();
  ORVANE_ASSIGN_OR_RETURN(std::string path, LocateDatabaseFile(data_dir_, file_name));
  ORVANE_ASSIGN_OR_RETURN(std::unique_ptr<SqlConnection> connection, SqlConnection::Open(path));
  ++dedicated_[file_name];
  return std::unique_ptr<DedicatedConnection>(
      new DedicatedConnection(this, std::move(file_name), std::move(connection)));
}

void SqlService::ReleaseDedicated(const std::string& file_name) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = dedicated_.find(file_name);
  if (it != dedicated_.end() && --it->second == 0) dedicated_.erase(it);
}

SqlService::DedicatedConnection::~DedicatedConnection() { (void)Close(); }

Status SqlService::DedicatedConnection::Close() {
  if (connection_ == nullptr) return Status::Ok();
  Status closed = connection_->Close();
  connection_.reset();
  service_->ReleaseDedicated(file_name_);
  return closed;
}

Result<std::vector<std::string>> SqlService::ListDatabases() const {
  return ListDatabaseNames(data_dir_);
}

}  // namespace orvane
