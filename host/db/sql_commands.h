// The SQL service's commands on the command table, with their JSON value mapping.
//
//   sql_select         {sql: string, params: array, database?: string|null} -> [row object]
//   sql_execute        {statements: [{sql: string, params?: array}], database?: string|null}
//                      -> [last inserted row id after each statement]
//   sql_destroy        {database?: string|null} -> null
//   sql_list_databases {} -> [name]
//
// Parameters (JSON -> SQLite): null -> NULL; true/false -> 1/0; an integer -> INTEGER; any
// other number (including integers beyond int64, which JSON reading already made doubles) ->
// REAL; a string -> TEXT; an object with a string member "$bytes" -> BLOB of its standard
// base64 (the decoder's message on failure); an array or any other object fails with
// "Unsupported SQL parameter".
// Results (SQLite -> JSON): INTEGER and REAL -> number (a non-finite REAL -> null); TEXT ->
// string; BLOB -> {"$bytes": base64}; NULL -> null.
//
// Every command runs synchronously on the thread that dispatches it; the table rejects
// malformed arguments before the service is touched.
#ifndef ORVANE_HOST_DB_SQL_COMMANDS_H_
#define ORVANE_HOST_DB_SQL_COMMANDS_H_

#include "engine/api/command_table.h"
#include "engine/core/json.h"
#include "engine/core/status.h"
#include "engine/storage/sql_bridge.h"
#include "host/db/sql_service.h"

namespace orvane {

// Registers the four commands. `service` must outlive the table's use.
// Fails when a name is already taken.
Status RegisterSqlCommands(CommandTable* table, SqlService* service);

// The parameter mapping above.
Result<SqlValue> SqlValueFromJson(const Json& value);
// The result mapping above.
Json SqlValueToJson(const SqlValue& value);

}  // namespace orvane

#endif  // ORVANE_HOST_DB_SQL_COMMANDS_H_
