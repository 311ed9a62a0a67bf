#include "engine/storage/sql_bridge.h"

namespace orvane {

const SqlValue* FindColumn(const SqlRow& row, std::string_view name) {
  // From the end: when a hand-built row repeats a name, the later column is the one kept, as
  // Select does.
  for (auto it = row.rbegin(); it != row.rend(); ++it) {
    if (it->first == name) return &it->second;
  }
  return nullptr;
}

}  // namespace orvane
