/*
 * Fills the shared command table with the SQL commands, bound to their worker and reply executors,
 * then "commands", which answers the table's own description.
 */
#include "host/lib/host_commands.h"

#include "host/db/sql_commands.h"

namespace orvane {

Status RegisterHostCommands(CommandTable* table, const HostServices& services) {
  ORVANE_RETURN_IF_ERROR(
      RegisterSqlCommands(table, services.sql, services.sql_thread, services.reply));
  return table->RegisterSync({"commands", "Lists every command with its arguments.", {}},
                             [table](const Json&) -> Result<Json> { return table->Describe(); });
}

}  // namespace orvane
