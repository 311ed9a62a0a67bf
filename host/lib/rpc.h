// `orvane rpc`: the command table as JSON lines on standard input and output.
#ifndef ORVANE_HOST_LIB_RPC_H_
#define ORVANE_HOST_LIB_RPC_H_

#include <functional>
#include <istream>
#include <ostream>
#include <string>

#include "engine/api/command_table.h"
#include "engine/api/event_bus.h"
#include "engine/core/event_loop.h"

namespace orvane {

// Reads one request per line from `in` until end of input and writes one reply line per
// request to `out` (flushed after each). Requests are handled in order on `loop`, which
// RunRpc runs on a thread of its own; a command that answers later may reply after a later
// request's reply, so callers match replies by id. Blank lines are skipped. Returns once
// every request has been answered; the exit status to use (0). With `events`, every event is
// written as its own line {"event", "data"} between the replies.
// `before_exit`, when given, runs on the loop after the last reply and must call its argument
// once its work (closing the open space, which writes what is pending) is done.
int RunRpc(const CommandTable& table, EventLoop* loop, std::istream& in, std::ostream& out,
           EventBus* events = nullptr,
           std::function<void(std::function<void()> done)> before_exit = nullptr);

// Hands one request text to the engine; `send` gets the reply text exactly once, on any thread.
using SubmitRequest =
    std::function<void(std::string request, std::function<void(std::string reply)> send)>;

// The line protocol alone, for an engine that already runs (EngineHost): reads requests from
// `in` until end of input, submits each, writes replies and `events` as RunRpc does, and
// returns once every request has been answered. Closing the engine is the caller's.
void ServeRpcLines(const SubmitRequest& submit, std::istream& in, std::ostream& out,
                   EventBus* events = nullptr);

class EngineHost;

// `orvane rpc` as a process: serves `host` (started) over standard input and output until
// end of input, SIGINT or SIGTERM, waits for every reply, then shuts the engine down with its
// final save. Answers the exit status: 0 only when the final save wrote everything (an error
// line on standard error and 1 otherwise). A closed standard output does not stop the process
// before it has saved. Installs the process's SIGINT and SIGTERM handlers; call once.
int RunRpcProcess(EngineHost* host);

extern const char kRpcHelp[];

}  // namespace orvane

#endif  // ORVANE_HOST_LIB_RPC_H_
