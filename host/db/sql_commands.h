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
// Threads: the table checks the arguments on the dispatching thread (malformed ones are
// rejected there, before the service is touched). The command itself, with all its SQLite
// work, runs on `run`, a serial executor of the commands' own (a WorkerThread): never on the
// engine loop, which must not wait for the disk or for a busy database (a command waits up to
// the busy time-out while the workspace store writes). Commands run one at a time in the order
// they were dispatched, so "BEGIN IMMEDIATE" in one request and "COMMIT" in a later one still
// bracket exactly the requests sent between them. Each reply is posted to `reply` (the engine
// loop), in that same order.
#ifndef ORVANE_HOST_DB_SQL_COMMANDS_H_
#define ORVANE_HOST_DB_SQL_COMMANDS_H_

#include "engine/api/command_table.h"
#include "engine/core/event_loop.h"
#include "engine/core/json.h"
#include "engine/core/status.h"
#include "engine/storage/sql_bridge.h"
#include "host/db/sql_service.h"

namespace orvane {

// Registers the four commands. Fails when a name is already taken.
// REQUIRES: `run` serial; `service`, `run` and `reply` outlive the table's use and every task
// the commands post (drain `run` before `reply` and `service` go).
Status RegisterSqlCommands(CommandTable* table, SqlService* service, Executor* run,
                           Executor* reply);

// The parameter mapping above.
Result<SqlValue> SqlValueFromJson(const Json& value);
// The result mapping above.
Json SqlValueToJson(const SqlValue& value);

}  // namespace orvane

#endif  // ORVANE_HOST_DB_SQL_COMMANDS_H_
