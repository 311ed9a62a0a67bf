// One open SQLite connection of the SQL service, with its prepared-statement cache.
//
// Opening applies, in order: read-write + create + URI names + no SQLite mutex, extended
// result codes; busy time-out 5000 ms; "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;
// PRAGMA foreign_keys = ON;" as one batch; busy time-out 5000 ms again; a limit of 0 attached
// databases (ATTACH always fails).
//
// File boundary: SQL text reaches these connections from outside the process (the page, `orvane
// rpc`), so no statement may open or write a file other than the connection's own database
// (and its journal), nor make SQLite run code it does not ship. Besides the attach limit, an
// authorizer refuses, when a statement is prepared or run, each with its message below: ATTACH
// of any file (which is also how "VACUUM INTO" writes its copy), the SQL function
// load_extension, the pragmas temp_store_directory and data_store_directory (they move SQLite's
// files elsewhere, for the whole process), and the SQL function fts3_tokenizer (given a pointer,
// even as a bound parameter, it makes SQLite call code at that address; read, it reveals
// addresses). Extension loading is off through the C API too. Everything else is allowed:
// tables, indexes, triggers, full-text tables, DML, transactions and savepoints, the other
// pragmas, plain VACUUM (which the attach limit refuses all the same).
//
// Statements: the SQL text of a call is one statement. Text with a second statement after the
// first (anything but white space, comments and ";") is refused with "Multiple statements
// provided" instead of silently running only the first. Text with no statement at all (empty,
// only a comment) runs as a no-op that takes no parameters and yields no rows.
//
// Statement cache: up to kStatementCacheSize prepared statements keyed by the text with
// leading and trailing white space removed, least recently used evicted first. A statement is
// reset and its bindings cleared after every use, so it holds no read snapshot and no pointer
// to the caller's values between calls.
//
// Parameters are bound positionally (first value to "?1"); their count must equal the
// statement's parameter count. TEXT and BLOB values are bound without copying: they must stay
// valid until the call returns.
//
// Thread-safety: none. The owner serialises every call (the SQL service's table lock).
#ifndef ORVANE_HOST_DB_SQL_CONNECTION_H_
#define ORVANE_HOST_DB_SQL_CONNECTION_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/status.h"
#include "engine/storage/sql_bridge.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orvane {

inline constexpr size_t kStatementCacheSize = 16;

// The messages of the statements the file boundary refuses.
inline constexpr char kAttachDenied[] =
    "Statements that open other database files (ATTACH, VACUUM INTO) are not allowed";
inline constexpr char kExtensionDenied[] = "Loading SQLite extensions is not allowed";
inline constexpr char kStorageDirectoryDenied[] =
    "Changing where SQLite keeps its files is not allowed";
inline constexpr char kTokenizerDenied[] = "The function fts3_tokenizer is not allowed";

class SqlConnection {
 public:
  // Opens `path` with the settings above. Errors carry SQLite's message; nothing stays open.
  static Result<std::unique_ptr<SqlConnection>> Open(const std::string& path);

  // Closes without reporting failures (see Close).
  ~SqlConnection();
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  // Finalizes the cached statements and closes the connection (an open transaction is rolled
  // back). On failure returns SQLite's message; the handle is released all the same.
  Status Close();

  // Runs one statement that must not produce rows. Returns the connection's last inserted
  // row id afterwards. A row fails with "Execute returned results - did you mean to call
  // query?".
  Result<int64_t> Execute(std::string_view sql, std::span<const SqlValue> params);

  // Runs one statement of any kind and returns all its rows. Within a row, a column whose
  // name repeats an earlier column's takes the earlier one's place and value is the later's.
  // TEXT that is not valid UTF-8 is repaired (U+FFFD per ill-formed subpart).
  Result<std::vector<SqlRow>> Select(std::string_view sql, std::span<const SqlValue> params);

  // Bytes [offset, offset + length) of the BLOB in `column` of the row `rowid` of `table` (in
  // the main database), clipped to the value's end, read with SQLite's incremental blob I/O:
  // only the pages holding that span are read, so a part of a large value costs its own size.
  // Fails when the row does not exist or the value is not a BLOB or TEXT. `table` and
  // `column` are names, never values from outside the program.
  // REQUIRES: offset >= 0, length >= 0.
  Result<std::string> ReadBlob(std::string_view table, std::string_view column, int64_t rowid,
                               int64_t offset, int64_t length);

  // Diagnostics and tests: the number of cached statements and whether `sql` (trimmed) is one.
  size_t cached_statement_count() const { return cache_.size(); }
  bool IsCached(std::string_view sql) const;

 private:
  struct CachedStatement {
    std::string key;
    sqlite3_stmt* stmt;
    uint64_t last_use;
  };
  class ScopedUse;

  explicit SqlConnection(sqlite3* db) : db_(db) {}
  // sqlite3_set_authorizer's callback; `self` is the connection.
  static int Authorize(void* self, int action, const char* arg1, const char* arg2,
                       const char* database, const char* trigger);
  // The prepared statement for `sql`, from the cache or newly prepared and cached; nullptr
  // for text without a statement.
  Result<sqlite3_stmt*> Prepare(std::string_view sql);
  Status Bind(sqlite3_stmt* stmt, std::span<const SqlValue> params);
  Status LastError();
  void FinalizeAll();

  sqlite3* db_;
  // Set by Authorize when it refuses: the message the failing statement reports instead of
  // SQLite's "not authorized". Cleared before each statement.
  const char* denied_ = nullptr;
  std::vector<CachedStatement> cache_;
  uint64_t use_clock_ = 0;
};

}  // namespace orvane

#endif  // ORVANE_HOST_DB_SQL_CONNECTION_H_
