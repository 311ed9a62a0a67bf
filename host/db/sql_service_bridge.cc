#include "host/db/sql_service_bridge.h"

namespace orvane {

Result<std::vector<int64_t>> SqlServiceBridge::Execute(
    const std::vector<SqlStatement>& statements) {
  return service_->Execute(database_, statements);
}

Result<std::vector<SqlRow>> SqlServiceBridge::Select(std::string_view sql,
                                                     const std::vector<SqlValue>& params) {
  return service_->Select(database_, sql, params);
}

Status SqlServiceBridge::Destroy() { return service_->Destroy(database_); }

}  // namespace orvane
