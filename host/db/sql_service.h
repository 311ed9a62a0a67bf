// The host's SQL service: one process-wide table of open SQLite connections, one per database
// file, behind one lock.
//
// A database is named by `std::optional<std::string>`: nullopt is the default space's database
// ("quorvel.sqlite"), a name selects "quorvel-{name}.sqlite" (database_files.h has the rules).
// A connection is opened (sql_connection.h has its settings) the first time a call needs its
// file and stays open until Destroy or the service's end, so a transaction begun by one call
// ("BEGIN IMMEDIATE") is still open for the next call on the same database.
//
// Every failure is a Status carrying the user's message: "Invalid database name", "The
// database is unavailable", the file errors of database_files.h, the statement errors of
// sql_connection.h, or SQLite's own message.
//
// Dedicated connections: the engine's workspace store does not use the table. It opens a
// connection of its own per database (OpenDedicated), so the table's transactions, which the
// commands may keep open across calls, never mix with the store's: neither side can commit or
// roll back the other's writes. Both kinds are in WAL mode with a busy time-out, so a writer
// waits (up to the time-out) for the other side's write transaction to end. While a dedicated
// connection of a database is open, Destroy of that database is refused (kDatabaseInUse)
// instead of deleting the files under it.
//
// Thread-safety: all methods may be called from any thread. Select, Execute and Destroy hold
// the table lock for their whole run (including opening a connection), so at most one runs at
// a time across all databases. ListDatabases takes no lock. If a call ends abnormally while
// holding the lock (an exception, e.g. std::bad_alloc or one thrown by the data directory
// provider), the table is marked unusable and every later locked call fails with "The
// database is unavailable". OpenDedicated takes the lock too (opens never overlap); a
// dedicated connection is then used without it (its owner serialises its use), and closing it
// takes the lock only to end its count.
#ifndef ORVANE_HOST_DB_SQL_SERVICE_H_
#define ORVANE_HOST_DB_SQL_SERVICE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/status.h"
#include "engine/storage/sql_bridge.h"
#include "host/db/database_files.h"
#include "host/db/sql_connection.h"

namespace orvane {

// One statement of a batch as views: the SQL text and its parameters.
struct SqlStatementView {
  std::string_view sql;
  std::span<const SqlValue> params;
};

// Supplies statement `index` of a batch when its turn comes (so a parameter that cannot be
// converted fails the batch only after the statements before it ran). The views must stay
// valid until the next call of the source or the end of the batch. A non-OK Status stops the
// batch with that Status.
using SqlStatementSource = std::function<Status(size_t index, SqlStatementView* out)>;
// Supplies the parameters of a Select once the connection is obtained; same validity rule.
using SqlParamSource = std::function<Result<std::span<const SqlValue>>()>;

// The message of a Destroy refused because the engine has the database open.
inline constexpr char kDatabaseInUse[] =
    "This database is in use by an open space and cannot be deleted";

// Runs a batch on `connection` with the rules of SqlService::Execute.
Result<std::vector<int64_t>> ExecuteBatch(SqlConnection& connection, size_t count,
                                          const SqlStatementSource& source);

class SqlService {
 public:
  class DedicatedConnection;

  // `data_dir` gives the application data directory on every Locate and listing.
  explicit SqlService(DataDirProvider data_dir);
  // Closes every connection (open transactions are rolled back).
  ~SqlService();
  SqlService(const SqlService&) = delete;
  SqlService& operator=(const SqlService&) = delete;

  // Runs one statement of any kind and returns all its rows (column order; a repeated column
  // name keeps the first one's place and the later one's value). Any failure returns no rows.
  Result<std::vector<SqlRow>> Select(const std::optional<std::string>& database,
                                     std::string_view sql, std::span<const SqlValue> params);
  Result<std::vector<SqlRow>> SelectFrom(const std::optional<std::string>& database,
                                         std::string_view sql, const SqlParamSource& params);

  // Runs the statements in order, each to completion; none may produce a row. Returns the
  // connection's last inserted row id after each one. The first failure stops the batch and
  // is returned; statements that already ran stay applied (no implicit transaction). An empty
  // batch still opens the connection.
  Result<std::vector<int64_t>> Execute(const std::optional<std::string>& database,
                                       const std::vector<SqlStatement>& statements);
  Result<std::vector<int64_t>> ExecuteFrom(const std::optional<std::string>& database, size_t count,
                                           const SqlStatementSource& source);

  // Refused with kUnavailable kDatabaseInUse while a dedicated connection of the database is
  // open (nothing is closed or deleted then). Otherwise closes the database's connection if
  // open (a failed close is returned and deletes nothing; the connection is gone from the
  // table either way), then locates the file and deletes it and its "-wal" and "-shm" files.
  // The next call opens a fresh, empty database.
  Status Destroy(const std::optional<std::string>& database);

  // Closes every connection of the table (not the dedicated ones): a transaction a caller
  // began and did not commit is rolled back. Later calls open connections afresh. Used when
  // the program ends, so that a script's unfinished transaction cannot hold the database's
  // write lock against the final save.
  void CloseCommandConnections();

  // Opens a connection of the database outside the table, for one owner (the workspace
  // store's bridge): the file is located as for the table (directory created, carry-over of
  // the earlier identifier's files), then opened with the same settings. Failures are those of
  // the table's open ("Invalid database name", the file errors, SQLite's message). The
  // service counts it until it is destroyed or closed. REQUIRES: the service outlives it.
  Result<std::unique_ptr<DedicatedConnection>> OpenDedicated(
      const std::optional<std::string>& database);

  // The names of the named databases in the data directory (never the default one).
  Result<std::vector<std::string>> ListDatabases() const;

 private:
  class TableLock;
  // REQUIRES: mu_ held. The open connection for `file_name`, opened and added if needed;
  // on failure nothing is added.
  Result<SqlConnection*> ConnectionFor(const std::string& file_name);

  // Ends the count of a dedicated connection of `file_name`.
  void ReleaseDedicated(const std::string& file_name);

  const DataDirProvider data_dir_;
  std::mutex mu_;
  bool poisoned_ = false;  // guarded by mu_
  std::map<std::string, std::unique_ptr<SqlConnection>, std::less<>> connections_;  // by mu_
  std::map<std::string, int, std::less<>> dedicated_;  // open dedicated connections; by mu_
};

// A connection of one database apart from the service's table (SqlService::OpenDedicated).
// Closing it (Close or the destructor) rolls back an open transaction and ends its count.
//
// Thread-safety: none; its owner serialises every use. Close or destroy it on any thread.
class SqlService::DedicatedConnection {
 public:
  ~DedicatedConnection();
  DedicatedConnection(const DedicatedConnection&) = delete;
  DedicatedConnection& operator=(const DedicatedConnection&) = delete;

  SqlConnection& connection() { return *connection_; }
  // Closes now; SQLite's message when closing failed (the handle is released all the same).
  Status Close();

 private:
  friend class SqlService;
  DedicatedConnection(SqlService* service, std::string file_name,
                      std::unique_ptr<SqlConnection> connection)
      : service_(service), file_name_(std::move(file_name)), connection_(std::move(connection)) {}

  SqlService* service_;
  std::string file_name_;
  std::unique_ptr<SqlConnection> connection_;  // null once closed
};

}  // namespace orvane

#endif  // ORVANE_HOST_DB_SQL_SERVICE_H_
