// Assembles the command table every transport shares.
#ifndef ORVANE_HOST_LIB_HOST_COMMANDS_H_
#define ORVANE_HOST_LIB_HOST_COMMANDS_H_

#include "engine/api/command_table.h"
#include "host/db/sql_service.h"

namespace orvane {

// The services behind the host's commands. Owned by the caller; must outlive the table.
struct HostServices {
  SqlService* sql = nullptr;
};

// Registers the host's commands (sql_*) and "commands", which answers the table's own
// description. REQUIRES: services.sql != nullptr; `table` outlives its use.
Status RegisterHostCommands(CommandTable* table, const HostServices& services);

}  // namespace orvane

#endif  // ORVANE_HOST_LIB_HOST_COMMANDS_H_
