#include "host/lib/rpc.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace orvane {

const char kRpcHelp[] =
    R"(Usage: orvane rpc [--data-dir DIR]

Runs Orvane's command table over standard input and output, one JSON object per line.

Request:  {"id": 1, "cmd": "sql_select", "args": {"sql": "SELECT 1 AS x", "params": []}}
Reply:    {"id": 1, "ok": true, "result": [{"x": 1}]}
Failure:  {"id": 1, "ok": false, "error": "one plain message"}

The reply carries the request's id. Commands run in the order they arrive; one process keeps
its database connections open, so "BEGIN IMMEDIATE" in one request and "COMMIT" in a later
one form one transaction. The command "commands" lists every command with its arguments.

Events arrive as lines of their own, {"event": "document.patch", "data": {...}}, once a space
is open ("space.open"). At the end of input the open space is saved and closed.

Data directory: --data-dir DIR, else $ORVANE_DATA_DIR, else
$XDG_DATA_HOME/app.orvane.desktop (default ~/.local/share/app.orvane.desktop).
)";

void ServeRpcLines(const SubmitRequest& submit, std::istream& in, std::ostream& out,
                   EventBus* events) {
  std::mutex mu;
  std::condition_variable all_answered;
  size_t in_flight = 0;
  uint64_t subscription = 0;
  if (events) {
    subscription = events->Subscribe([&](std::string_view event, const Json& data) {
      std::string line = EventBus::Message(event, data).Dump();
      std::lock_guard<std::mutex> lock(mu);
      out << line << '\n';
      out.flush();
    });
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    {
      std::lock_guard<std::mutex> lock(mu);
      ++in_flight;
    }
    submit(std::move(line), [&](std::string reply) {
      std::lock_guard<std::mutex> lock(mu);
      out << reply << '\n';
      out.flush();
      if (--in_flight == 0) all_answered.notify_all();
    });
    line.clear();
  }
  {
    std::unique_lock<std::mutex> lock(mu);
    all_answered.wait(lock, [&] { return in_flight == 0; });
  }
  if (events) events->Unsubscribe(subscription);
}

int RunRpc(const CommandTable& table, EventLoop* loop, std::istream& in, std::ostream& out,
           EventBus* events, std::function<void(std::function<void()> done)> before_exit) {
  std::thread engine([loop] { loop->Run(); });
  ServeRpcLines(
      [&table, loop](std::string request, std::function<void(std::string)> send) {
        loop->Post([&table, request = std::move(request), send = std::move(send)]() mutable {
          HandleRequestText(table, request, std::move(send));
        });
      },
      in, out, events);
  if (before_exit) {
    loop->Post([&before_exit, loop] { before_exit([loop] { loop->Stop(); }); });
  } else {
    loop->Stop();
  }
  engine.join();
  return 0;
}

}  // namespace orvane
