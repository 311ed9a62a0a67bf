#include "engine/storage/sql_bridge.h"

#include <variant>

namespace orvane {

// Through Select, for bridges without incremental blob I/O: SQLite reads the whole value to
// take its substring, so this costs the value's size, not the span's.
Result<std::string> SqlBridge::ReadBlob(std::string_view table, std::string_view column,
                                        int64_t rowid, int64_t offset, int64_t length) {
  std::string sql = "SELECT substr(\"" + std::string(column) + "\", ?, ?) AS part FROM \"" +
                    std::string(table) + "\" WHERE rowid = ?";
  ORVANE_ASSIGN_OR_RETURN(std::vector<SqlRow> rows,
                          Select(sql, {SqlValue(offset + 1), SqlValue(length), SqlValue(rowid)}));
  if (rows.empty()) return Status(ErrorKind::kNotFound, "No such row");
  const SqlValue* part = FindColumn(rows.front(), "part");
  if (part != nullptr) {
    if (const auto* blob = std::get_if<SqlBlob>(part)) return blob->bytes;
    if (const auto* text = std::get_if<std::string>(part)) return *text;
  }
  return Status(ErrorKind::kDatabase, "The value is not a BLOB");
}

const SqlValue* FindColumn(const SqlRow& row, std::string_view name) {
  // From the end: when a hand-built row repeats a name, the later column is the one kept, as
  // Select does.
  for (auto it = row.rbegin(); it != row.rend(); ++it) {
    if (it->first == name) return &it->second;
  }
  return nullptr;
}

}  // namespace orvane
