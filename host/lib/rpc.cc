/*
 * Runs the command table as a line protocol. ServeRpcLines reads one request per line and hands it
 * to a submit function. It writes each reply and each bus event as its own flushed line under one
 * mutex, and it counts requests in flight so that it returns only after every reply. RunRpc drives
 * a bare EventLoop on a thread of its own. RunRpcProcess serves an EngineHost from standard input,
 * where a byte written to a pipe by the SIGINT/SIGTERM handler ends the input, and then shuts the
 * host down with its final save.
 */
#include "host/lib/rpc.h"

#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

#include "host/lib/engine_host.h"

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
is open ("space.open"). At the end of input, or on SIGINT or SIGTERM, no further request is
read, every request already read is answered, and the open space is saved and closed. The
exit status is 0 only when everything was saved. The open space's saves never take part in a
script's transaction; one left uncommitted at the end is rolled back.

Data directory: --data-dir DIR, else $ORVANE_DATA_DIR, else
$XDG_DATA_HOME/app.orvane.desktop (default ~/.local/share/app.orvane.desktop).
)";

void ServeRpcLines(const SubmitRequest& submit, std::istream& in, std::ostream& out,
                   EventBus* events) {
  // Guards both `out` and `in_flight`: replies and events arrive from other threads, and without
  // the lock two lines could interleave within one.
  std::mutex mu;
  std::condition_variable all_answered;
  // Raised before `submit`, so a reply delivered at once, on this thread or another, cannot bring
  // the count to zero while requests remain.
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
    // A line of nothing but spaces, tabs and carriage returns gets no reply. Any other text, even
    // unparsable, counts as a request and is answered.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    {
      std::lock_guard<std::mutex> lock(mu);
      ++in_flight;
    }
    // The callback refers to this frame's locals by reference. They stay alive because the wait
    // below keeps the function from returning until every callback has counted down.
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
    // With no requests at all, `in_flight` is already 0 and this returns at once.
    all_answered.wait(lock, [&] { return in_flight == 0; });
  }
  // Unsubscribed only after the last reply, so events raised while requests ran are still written.
  if (events) events->Unsubscribe(subscription);
}

int RunRpc(const CommandTable& table, EventLoop* loop, std::istream& in, std::ostream& out,
           EventBus* events, std::function<void(std::function<void()> done)> before_exit) {
  // The loop runs on its own thread while this thread blocks reading input.
  std::thread engine([loop] { loop->Run(); });
  ServeRpcLines(
      [&table, loop](std::string request, std::function<void(std::string)> send) {
        // Posting each request in read order makes them start in arrival order on the loop.
        loop->Post([&table, request = std::move(request), send = std::move(send)]() mutable {
          HandleRequestText(table, request, std::move(send));
        });
      },
      in, out, events);
  // Queued behind every request already posted. The loop keeps running until `before_exit` calls
  // the done callback, which stops it. The reference capture holds because `join` below waits for
  // the loop.
  if (before_exit) {
    loop->Post([&before_exit, loop] { before_exit([loop] { loop->Stop(); }); });
  } else {
    loop->Stop();
  }
  engine.join();
  // Always 0: failed requests are reported in their reply lines.
  return 0;
}

namespace {

// The write end of the pipe the stop signals are reported on (-1 before RunRpcProcess).
int stop_pipe_write = -1;

// Runs on whichever thread the kernel picks (the program's libraries start threads of their
// own before main, so the signals cannot be kept to one thread): it only writes a byte.
void OnStopSignal(int) {
  // The interrupted code may read errno after the handler returns, and write() can change it.
  int saved = errno;
  // Before a pipe exists the signal is simply swallowed. Because the pipe is non-blocking, a write
  // to a full pipe fails instead of blocking the handler, and a byte already waiting is enough.
  if (stop_pipe_write >= 0) {
    char byte = 1;
    (void)!write(stop_pipe_write, &byte, 1);
  }
  errno = saved;
}

// Standard input that also ends when a stop signal arrives: every read first waits for
// either the input or the signal descriptor, and a pending signal wins, so no request is read
// after it.
class StoppableInput : public std::streambuf {
 public:
  StoppableInput(int fd, int stop_fd) : fd_(fd), stop_fd_(stop_fd) {}

 protected:
  int_type underflow() override {
    // Bytes left over from an earlier read are handed out without polling again.
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
      // When the stop pipe could not be made, only standard input is polled. A timeout of -1 waits
      // without limit.
      int ready = poll(fds, stop_fd_ >= 0 ? 2 : 1, -1);
      if (ready < 0) {
        // A signal interrupting poll is retried; a stop signal then shows up as a ready pipe.
        if (errno == EINTR) continue;
        return traits_type::eof();
      }
      // The stop descriptor is checked before the input, so when both are ready the input ends.
      // The byte is never drained, so every later call also ends.
      if (stop_fd_ >= 0 && (fds[1].revents & POLLIN) != 0) return traits_type::eof();
      // The wake-up came from something other than input, so poll again.
      if (fds[0].revents == 0) continue;
      ssize_t n = read(fd_, buffer_, sizeof buffer_);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // Zero means the writer closed standard input; any other read error also ends the stream.
      if (n <= 0) return traits_type::eof();
      setg(buffer_, buffer_, buffer_ + n);
      return traits_type::to_int_type(*gptr());
    }
  }

 private:
  int fd_;
  int stop_fd_;
  // 64 KiB per read. A longer line spans several underflow calls, which std::getline joins.
  char buffer_[1 << 16];
};

}  // namespace

int RunRpcProcess(EngineHost* host) {
  // A reader that went away (`orvane rpc ... | head`) must not kill the process before its
  // final save: writes then fail quietly instead of raising SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  int stop_pipe[2] = {-1, -1};
  int stop_fd = -1;
  // If the pipe cannot be made, the handlers are not installed, SIGINT and SIGTERM keep their
  // default action, and input ends only at end of file. O_CLOEXEC keeps the pipe out of any child
  // process; O_NONBLOCK keeps the handler's write from blocking.
  if (pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    stop_fd = stop_pipe[0];
    stop_pipe_write = stop_pipe[1];
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    // SA_RESTART resumes interrupted reads; poll may still fail with EINTR, which the reader
    // retries.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
  }
  StoppableInput input(STDIN_FILENO, stop_fd);
  std::istream in(&input);
  // Lets std::cout buffer on its own instead of through C stdio; each line is flushed explicitly
  // anyway.
  std::ios::sync_with_stdio(false);
  ServeRpcLines(
      [host](std::string request, std::function<void(std::string)> send) {
        host->Submit(std::move(request), std::move(send));
      },
      in, std::cout, host->events());
  // Runs only after the last reply was written, so the save covers every answered request.
  Status saved = host->Shutdown();
  if (!saved.ok()) {
    std::cerr << "error while running Orvane: the last changes could not be saved: "
              << saved.message() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace orvane
