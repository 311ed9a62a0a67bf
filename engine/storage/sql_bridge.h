// The engine's view of a space's database: the SQL bridge.
//
// One SqlBridge is bound to one database (the default space's, or a named space's). The host
// implements it over its SQL service, in process; tests implement it over a temporary
// directory or with injected failures. Values cross without any text encoding: byte values
// are SqlBlob, never base64.
//
// Contracts (the host's SQL service defines the details):
//  - Execute runs the statements in order on the bridge's connection, which is its own: never
//    the one the `sql_*` commands use, so their transactions and the store's never mix (a
//    writer waits for the other's to end). The result holds the connection's last inserted
//    row id after each statement. The first failure stops and is returned; statements that
//    already ran stay applied (no implicit transaction). A transaction begun by one call
//    ("BEGIN IMMEDIATE") stays open for the next call on the same bridge.
//  - Select runs one statement and returns every row, columns in statement order; when two
//    columns share a name only the later one is kept.
//  - ReadBlob answers bytes [offset, offset + length) of one BLOB value, clipped to its end,
//    on the bridge's connection (inside its open transaction, if any); an implementation over
//    SQLite reads only the pages of that span (incremental blob I/O). `table` and `column` are
//    the engine's own names, never outside input. A missing row fails.
//  - Destroy closes the connection and deletes the database's files; refused while another
//    bridge has the database open.
//
// Thread-safety: implementations may be called from any thread; calls are serialised by the
// implementation.
#ifndef ORVANE_ENGINE_STORAGE_SQL_BRIDGE_H_
#define ORVANE_ENGINE_STORAGE_SQL_BRIDGE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/status.h"

namespace orvane {

struct SqlBlob {
  std::string bytes;
  bool operator==(const SqlBlob&) const = default;
};

// NULL, INTEGER, REAL, TEXT (UTF-8) or BLOB.
using SqlValue = std::variant<std::monostate, int64_t, double, std::string, SqlBlob>;

struct SqlStatement {
  std::string sql;
  std::vector<SqlValue> params;
};

// Column name and value, in the statement's column order.
using SqlRow = std::vector<std::pair<std::string, SqlValue>>;

class SqlBridge {
 public:
  virtual ~SqlBridge() = default;
  virtual Result<std::vector<int64_t>> Execute(const std::vector<SqlStatement>& statements) = 0;
  virtual Result<std::vector<SqlRow>> Select(std::string_view sql,
                                             const std::vector<SqlValue>& params) = 0;
  virtual Result<std::string> ReadBlob(std::string_view table, std::string_view column,
                                       int64_t rowid, int64_t offset, int64_t length);
  virtual Status Destroy() = 0;
};

// The value of the named column, or nullptr when the row has none.
const SqlValue* FindColumn(const SqlRow& row, std::string_view name);

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_SQL_BRIDGE_H_
