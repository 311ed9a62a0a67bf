// The engine's SqlBridge for one database, over the host's SqlService in the same process.
// Values pass straight through as SqlValue (no JSON, no base64); large TEXT and BLOB
// parameters are bound from the caller's buffers without copies.
//
// Thread-safety: as SqlService (any thread; calls are serialised by its table lock).
#ifndef ORVANE_HOST_DB_SQL_SERVICE_BRIDGE_H_
#define ORVANE_HOST_DB_SQL_SERVICE_BRIDGE_H_

#include <optional>
#include <string>

#include "engine/storage/sql_bridge.h"
#include "host/db/sql_service.h"

namespace orvane {

class SqlServiceBridge : public SqlBridge {
 public:
  // `database`: nullopt for the default space, else the space's id. `service` must outlive
  // the bridge.
  SqlServiceBridge(SqlService* service, std::optional<std::string> database)
      : service_(service), database_(std::move(database)) {}

  Result<std::vector<int64_t>> Execute(const std::vector<SqlStatement>& statements) override;
  Result<std::vector<SqlRow>> Select(std::string_view sql,
                                     const std::vector<SqlValue>& params) override;
  Status Destroy() override;

 private:
  SqlService* service_;
  std::optional<std::string> database_;
};

}  // namespace orvane

#endif  // ORVANE_HOST_DB_SQL_SERVICE_BRIDGE_H_
