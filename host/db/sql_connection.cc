#include "host/db/sql_connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "host/db/utf8_lossy.h"

namespace orvane {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr const char* kConnectionPragmas =
    "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON;";
// The workspace record (megabytes of JSON) is one row rewritten whole on every save. SQLite's
// cost per commit is per page, and with 4 KB pages a 4 MB record also exceeds the 1,000-page
// automatic checkpoint of the write-ahead log, so every save would checkpoint too. 64 KB pages
// make the same commit several times cheaper. The page size of a file can only be chosen
// before its first table (and before WAL mode), so it is set on new, empty files only; older
// files keep theirs. The page cache is 64 MB for the same reason.
constexpr const char* kNewFilePragmas = "PRAGMA page_size = 65536;";
constexpr const char* kCachePragmas = "PRAGMA cache_size = -65536;";

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Whether the database has no page yet (a file just created, or an empty one).
bool IsEmptyFile(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  bool empty = false;
  if (sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    empty = sqlite3_column_int64(stmt, 0) == 0;
  }
  sqlite3_finalize(stmt);
  return empty;
}

Status WrongParameterCount(size_t given, int needed) {
  return InvalidArgument("Wrong number of parameters passed to query. Got " +
                         std::to_string(given) + ", needed " + std::to_string(needed));
}

}  // namespace

// Resets the statement and clears its bindings when the use ends, however it ends: a statement
// left mid-way would keep its read snapshot (and a dangling pointer to the caller's values).
class SqlConnection::ScopedUse {
 public:
  explicit ScopedUse(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~ScopedUse() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  ScopedUse(const ScopedUse&) = delete;
  ScopedUse& operator=(const ScopedUse&) = delete;

 private:
  sqlite3_stmt* stmt_;
};

Result<std::unique_ptr<SqlConnection>> SqlConnection::Open(const std::string& path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(
      path.c_str(), &db,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return DatabaseError(std::move(message));
  }
  std::unique_ptr<SqlConnection> connection(new SqlConnection(db));
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // The file boundary (see the header) holds before the first statement runs.
  rc = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_set_authorizer(db, &SqlConnection::Authorize, connection.get());
  if (rc != SQLITE_OK) return DatabaseError(sqlite3_errmsg(db));
  char* error = nullptr;
  if (IsEmptyFile(db)) rc = sqlite3_exec(db, kNewFilePragmas, nullptr, nullptr, &error);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, kConnectionPragmas, nullptr, nullptr, &error);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, kCachePragmas, nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    return DatabaseError(std::move(message));  // the destructor closes the connection
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  return connection;
}

SqlConnection::~SqlConnection() {
  if (db_ == nullptr) return;
  FinalizeAll();
  sqlite3_close_v2(db_);
}

Status SqlConnection::Close() {
  FinalizeAll();
  sqlite3* db = std::exchange(db_, nullptr);
  if (db == nullptr || sqlite3_close(db) == SQLITE_OK) return Status::Ok();
  Status failed = DatabaseError(sqlite3_errmsg(db));
  sqlite3_close_v2(db);  // frees the handle once whatever kept it busy is gone
  return failed;
}

void SqlConnection::FinalizeAll() {
  for (CachedStatement& entry : cache_) sqlite3_finalize(entry.stmt);
  cache_.clear();
}

int SqlConnection::Authorize(void* self, int action, const char* arg1, const char* arg2,
                             const char* /*database*/, const char* /*trigger*/) {
  const char* denied = nullptr;
  switch (action) {
    case SQLITE_ATTACH:
      // arg1: the file as a literal, null when computed (a parameter, an expression). Only the
      // empty name, a private temporary database (plain VACUUM's), passes.
      if (arg1 == nullptr || arg1[0] != '\0') denied = kAttachDenied;
      break;
    case SQLITE_FUNCTION:  // arg2: the function's name
      if (arg2 != nullptr && sqlite3_stricmp(arg2, "load_extension") == 0) {
        denied = kExtensionDenied;
      } else if (arg2 != nullptr && sqlite3_stricmp(arg2, "fts3_tokenizer") == 0) {
        denied = kTokenizerDenied;
      }
      break;
    case SQLITE_PRAGMA:  // arg1: the pragma, arg2: its argument (null when only read)
      if (arg1 != nullptr && arg2 != nullptr &&
          (sqlite3_stricmp(arg1, "temp_store_directory") == 0 ||
           sqlite3_stricmp(arg1, "data_store_directory") == 0)) {
        denied = kStorageDirectoryDenied;
      }
      break;
    default:
      break;
  }
  if (denied == nullptr) return SQLITE_OK;
  static_cast<SqlConnection*>(self)->denied_ = denied;
  return SQLITE_DENY;
}

Status SqlConnection::LastError() {
  // A refusal of the authorizer reads "not authorized" (for VACUUM INTO it surfaces when the
  // statement runs, not when it is prepared); say what was refused instead.
  if (const char* denied = std::exchange(denied_, nullptr)) return DatabaseError(denied);
  return DatabaseError(sqlite3_errmsg(db_));
}

bool SqlConnection::IsCached(std::string_view sql) const {
  std::string_view key = Trim(sql);
  return std::any_of(cache_.begin(), cache_.end(),
                     [&](const CachedStatement& entry) { return entry.key == key; });
}

Result<sqlite3_stmt*> SqlConnection::Prepare(std::string_view sql) {
  if (db_ == nullptr) return InternalError("The connection is closed");
  denied_ = nullptr;
  const std::string_view key = Trim(sql);
  for (CachedStatement& entry : cache_) {
    if (entry.key == key) {
      entry.last_use = ++use_clock_;
      sqlite3_reset(entry.stmt);
      sqlite3_clear_bindings(entry.stmt);
      return entry.stmt;
    }
  }
  if (key.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    return DatabaseError("string or blob too big");
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v3(db_, key.data(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT,
                         &stmt, &tail) != SQLITE_OK) {
    return LastError();
  }
  if (stmt == nullptr) return stmt;  // no statement in the text; nothing to cache
  // Anything after the first statement other than white space, comments and ";" is a second
  // statement: refuse rather than run only the first.
  const char* end = key.data() + key.size();
  while (tail != nullptr && tail < end) {
    sqlite3_stmt* next = nullptr;
    const char* next_tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &next, &next_tail);
    if (rc != SQLITE_OK || next != nullptr || next_tail == tail) {
      sqlite3_finalize(next);
      sqlite3_finalize(stmt);
      return InvalidArgument("Multiple statements provided");
    }
    tail = next_tail;
  }
  if (cache_.size() >= kStatementCacheSize) {
    auto oldest = std::min_element(
        cache_.begin(), cache_.end(),
        [](const CachedStatement& a, const CachedStatement& b) { return a.last_use < b.last_use; });
    sqlite3_finalize(oldest->stmt);
    cache_.erase(oldest);
  }
  cache_.push_back(CachedStatement{std::string(key), stmt, ++use_clock_});
  return stmt;
}

Status SqlConnection::Bind(sqlite3_stmt* stmt, std::span<const SqlValue> params) {
  const int needed = stmt ? sqlite3_bind_parameter_count(stmt) : 0;
  if (params.size() != static_cast<size_t>(needed)) {
    return WrongParameterCount(params.size(), needed);
  }
  for (int i = 0; i < needed; ++i) {
    const SqlValue& value = params[static_cast<size_t>(i)];
    const int index = i + 1;
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value)) {
      rc = sqlite3_bind_null(stmt, index);
    } else if (const int64_t* integer = std::get_if<int64_t>(&value)) {
      rc = sqlite3_bind_int64(stmt, index, *integer);
    } else if (const double* real = std::get_if<double>(&value)) {
      rc = sqlite3_bind_double(stmt, index, *real);
    } else if (const std::string* text = std::get_if<std::string>(&value)) {
      // Not copied: the caller's string outlives the step (see the header).
      rc = sqlite3_bind_text64(stmt, index, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
    } else {
      const std::string& bytes = std::get<SqlBlob>(value).bytes;
      // A null data pointer would bind NULL, so an empty BLOB is bound as a zero-length blob.
      rc = bytes.empty()
               ? sqlite3_bind_zeroblob(stmt, index, 0)
               : sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_STATIC);
    }
    if (rc != SQLITE_OK) return LastError();
  }
  return Status::Ok();
}

Result<int64_t> SqlConnection::Execute(std::string_view sql, std::span<const SqlValue> params) {
  ORVANE_ASSIGN_OR_RETURN(sqlite3_stmt * stmt, Prepare(sql));
  if (stmt == nullptr) {
    ORVANE_RETURN_IF_ERROR(Bind(nullptr, params));
    return sqlite3_last_insert_rowid(db_);
  }
  ScopedUse use(stmt);
  ORVANE_RETURN_IF_ERROR(Bind(stmt, params));
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    return InvalidArgument("Execute returned results - did you mean to call query?");
  }
  if (rc != SQLITE_DONE) return LastError();
  return sqlite3_last_insert_rowid(db_);
}

Result<std::string> SqlConnection::ReadBlob(std::string_view table, std::string_view column,
                                            int64_t rowid, int64_t offset, int64_t length) {
  const std::string table_name(table), column_name(column);
  sqlite3_blob* blob = nullptr;
  if (sqlite3_blob_open(db_, "main", table_name.c_str(), column_name.c_str(), rowid,
                        /*flags=read-only*/ 0, &blob) != SQLITE_OK) {
    Status failed = LastError();
    sqlite3_blob_close(blob);  // set even on failure; null-safe
    return failed;
  }
  const int64_t size = sqlite3_blob_bytes(blob);
  const int64_t first = std::min(offset, size);
  const int64_t count = std::min(length, size - first);
  std::string bytes(static_cast<size_t>(count), '\0');
  int rc = count == 0 ? SQLITE_OK
                      : sqlite3_blob_read(blob, bytes.data(), static_cast<int>(count),
                                          static_cast<int>(first));
  Status failed = rc == SQLITE_OK ? Status::Ok() : LastError();
  sqlite3_blob_close(blob);
  if (!failed.ok()) return failed;
  return bytes;
}

Result<std::vector<SqlRow>> SqlConnection::Select(std::string_view sql,
                                                  std::span<const SqlValue> params) {
  ORVANE_ASSIGN_OR_RETURN(sqlite3_stmt * stmt, Prepare(sql));
  std::vector<SqlRow> rows;
  if (stmt == nullptr) {
    ORVANE_RETURN_IF_ERROR(Bind(nullptr, params));
    return rows;
  }
  ScopedUse use(stmt);

  // Column names, and for each column its place in the row: a repeated name reuses the
  // earlier column's place, so the later value wins there.
  const int columns = sqlite3_column_count(stmt);
  std::vector<std::string> names;
  std::vector<size_t> place(static_cast<size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    const char* raw = sqlite3_column_name(stmt, c);
    if (raw == nullptr) return DatabaseError("out of memory");
    std::string name = raw;
    MakeValidUtf8(&name);
    auto found = std::find(names.begin(), names.end(), name);
    place[static_cast<size_t>(c)] = static_cast<size_t>(found - names.begin());
    if (found == names.end()) names.push_back(std::move(name));
  }

  ORVANE_RETURN_IF_ERROR(Bind(stmt, params));
  while (true) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return LastError();
    SqlRow row(names.size());
    for (size_t i = 0; i < names.size(); ++i) row[i].first = names[i];
    for (int c = 0; c < columns; ++c) {
      SqlValue& value = row[place[static_cast<size_t>(c)]].second;
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
          value = static_cast<int64_t>(sqlite3_column_int64(stmt, c));
          break;
        case SQLITE_FLOAT:
          value = sqlite3_column_double(stmt, c);
          break;
        case SQLITE_TEXT: {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          const auto size = static_cast<size_t>(sqlite3_column_bytes(stmt, c));
          if (text == nullptr && sqlite3_errcode(db_) == SQLITE_NOMEM) return LastError();
          std::string s = text ? std::string(text, size) : std::string();
          MakeValidUtf8(&s);
          value = std::move(s);
          break;
        }
        case SQLITE_BLOB: {
          const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, c));
          const auto size = static_cast<size_t>(sqlite3_column_bytes(stmt, c));
          if (bytes == nullptr && size > 0) return LastError();
          value = SqlBlob{bytes ? std::string(bytes, size) : std::string()};
          break;
        }
        default:
          value = std::monostate();
          break;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace orvane
