// Assembles the command table every transport shares.
#ifndef ORVANE_HOST_LIB_HOST_COMMANDS_H_
#define ORVANE_HOST_LIB_HOST_COMMANDS_H_

#include "engine/api/command_table.h"
#include "engine/core/event_loop.h"
#include "host/db/sql_service.h"

namespace orvane {

// The services behind the host's commands. Owned by the caller; must outlive the table and
// every task the commands post.
struct HostServices {
  SqlService* sql = nullptr;
  // Where the sql_* commands run, one at a time in arrival order: a thread of their own (a
  // WorkerThread), never the engine loop.
  Executor* sql_thread = nullptr;
  // Where their replies are delivered: the engine loop.
  Executor* reply = nullptr;
};

// Registers the host's commands (sql_*) and "commands", which answers the table's own
// description. REQUIRES: every member of `services` non-null; `table` outlives its use.
Status RegisterHostCommands(CommandTable* table, const HostServices& services);

}  // namespace orvane

#endif  // ORVANE_HOST_LIB_HOST_COMMANDS_H_
