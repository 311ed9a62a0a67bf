// `orvane serve`: how long the real executable takes from spawn to the first byte of the page,
// and WebSocket round trips of a cheap command through the server and the engine loop (one
// request in flight: latency; eight in flight: throughput).
//
// The round trips use a minimal blocking WebSocket client on the benchmark thread against an
// in-process LocalServer and EngineHost with the default space open; the command is
// `session.status`, which answers from memory, so the figures are the transport's.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/test_dir.h"
#include "host/lib/engine_host.h"
#include "host/server/serve.h"

extern char** environ;

namespace orvane::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Spawns `orvane serve` on a fresh data directory, reads the printed address, sends
// "GET /" with the secret as a bearer token and stops the clock at the response's first
// byte. Manual time: spawn to first byte.
void BM_ServeStartToFirstByte(benchmark::State& state) {
  for (auto _ : state) {
    TestDir dir;
    int out[2];
    if (pipe(out) != 0) return state.SkipWithError("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string data_dir = dir / "data";
    char* argv[] = {const_cast<char*>(ORVANE_EXECUTABLE), const_cast<char*>("serve"),
                    const_cast<char*>("--data-dir"), data_dir.data(), nullptr};
    pid_t pid = 0;
    Clock::time_point start = Clock::now();
    int spawned = posix_spawn(&pid, ORVANE_EXECUTABLE, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) return state.SkipWithError("spawn failed");

    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(out[0]);
    std::smatch m;
    static const std::regex kLine(
        "Orvane is running at http://127\\.0\\.0\\.1:([0-9]+)/\\?secret=(.+)");
    if (!std::regex_match(line, m, kLine)) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return state.SkipWithError("unexpected first line");
    }
    int port = std::stoi(m[1].str());
    std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + m[1].str() +
                          "\r\nAuthorization: Bearer " + m[2].str() +
                          "\r\nConnection: close\r\n\r\n";
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char first = 0;
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size()) &&
              read(fd, &first, 1) == 1;
    Clock::time_point end = Clock::now();
    close(fd);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ok || first != 'H') return state.SkipWithError("no response");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}
BENCHMARK(BM_ServeStartToFirstByte)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// A minimal blocking WebSocket client on a plain socket: text frames of at most 64 KiB out,
// unfragmented frames in. The test client (Beast over an io_context, with a timeout on every
// call) costs more CPU per message than the server does, and on a 2-core machine that CPU is
// taken from the server.
class RawBridgeClient {
 public:
  ~RawBridgeClient() {
    if (fd_ >= 0) close(fd_);
  }

  bool Connect(int port, const std::string& secret) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    std::string request = "GET /bridge HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nAuthorization: Bearer " + secret +
                          "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                          "Sec-WebSocket-Version: 13\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    if (!WriteAll(request)) return false;
    size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill()) return false;
    }
    bool switched = buffer_.starts_with("HTTP/1.1 101");
    buffer_.erase(0, end + 4);
    return switched;
  }

  bool Send(std::string_view text) {
    frame_.clear();
    frame_.push_back(static_cast<char>(0x81));
    if (text.size() < 126) {
      frame_.push_back(static_cast<char>(0x80 | text.size()));
    } else {
      frame_.push_back(static_cast<char>(0x80 | 126));
      frame_.push_back(static_cast<char>(text.size() >> 8));
      frame_.push_back(static_cast<char>(text.size() & 0xff));
    }
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame_.append(mask, 4);
    for (size_t i = 0; i < text.size(); ++i) frame_.push_back(text[i] ^ mask[i % 4]);
    return WriteAll(frame_);
  }

  // The next message's text, or false when the socket failed or sent something else.
  bool Receive(std::string* text) {
    for (;;) {
      if (buffer_.size() >= 2) {
        auto byte = [this](size_t i) { return static_cast<uint8_t>(buffer_[i]); };
        size_t length = byte(1) & 0x7f;
        size_t header = 2;
        if (length == 126 && buffer_.size() >= 4) {
          length = (size_t{byte(2)} << 8) | byte(3);
          header = 4;
        } else if (length == 127 && buffer_.size() >= 10) {
          length = 0;
          for (size_t i = 2; i < 10; ++i) length = (length << 8) | byte(i);
          header = 10;
        }
        if (length < 126 || header > 2) {
          if (buffer_.size() >= header + length) {
            if (byte(0) != 0x81) return false;  // only whole text frames are expected
            text->assign(buffer_, header, length);
            buffer_.erase(0, header + length);
            return true;
          }
        }
      }
      if (!Fill()) return false;
    }
  }

 private:
  bool WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = write(fd_, bytes.data(), bytes.size());
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  bool Fill() {
    char chunk[65536];
    ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string buffer_;
  std::string frame_;
};

// An engine and a server on an empty data directory, and one authorised bridge client.
struct BridgeFixture {
  TestDir dir;
  std::unique_ptr<EngineHost> host;
  std::unique_ptr<LocalServer> server;
  RawBridgeClient client;

  bool Start() {
    Result<std::unique_ptr<EngineHost>> h = EngineHost::Create(DataDirEnv{dir.path(), "", ""});
    if (!h.ok()) return false;
    host = std::move(h).value();
    host->Start();
    Result<std::unique_ptr<LocalServer>> s = LocalServer::Start(host.get(), ServeOptions{});
    if (!s.ok()) return false;
    server = std::move(s).value();
    if (!client.Connect(server->port(), server->secret())) return false;
    // The space is open before timing starts, so session.status answers from memory.
    std::string reply;
    return client.Send(R"({"id":0,"cmd":"space.open"})") && Reply(&reply);
  }

  // The next reply, skipping events (the space's save status may change at any time).
  bool Reply(std::string* text) {
    for (;;) {
      if (!client.Receive(text)) return false;
      if (!text->starts_with(R"({"event")")) return true;
    }
  }

  ~BridgeFixture() {
    server.reset();
    if (host) (void)host->Shutdown();
  }
};

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + tv.tv_usec * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A cheap engine command: the open session's save status, answered on the engine loop.
constexpr char kPing[] = R"({"id":1,"cmd":"session.status"})";
constexpr char kPong[] = R"({"id":1,"ok":true,"result":{"error":null}})";

void BM_BridgeRoundTrip(benchmark::State& state) {
  const int in_flight = static_cast<int>(state.range(0));
  BridgeFixture f;
  if (!f.Start()) return state.SkipWithError("start failed");
  for (int i = 0; i < in_flight - 1; ++i) {
    if (!f.client.Send(kPing)) return state.SkipWithError("send failed");
  }
  std::string reply;
  std::vector<double> latencies_us;
  latencies_us.reserve(1 << 20);
  double cpu_start = ProcessCpuSeconds();
  for (auto _ : state) {
    Clock::time_point sent = Clock::now();
    if (!f.client.Send(kPing)) return state.SkipWithError("send failed");
    if (!f.Reply(&reply) || reply != kPong) return state.SkipWithError("bad reply");
    latencies_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
  }
  for (int i = 0; i < in_flight - 1; ++i) {
    if (!f.Reply(&reply)) return state.SkipWithError("drain failed");
  }
  state.SetItemsProcessed(state.iterations());
  // CPU of every thread of the process (client, I/O thread, engine loop) per round trip.
  state.counters["process_cpu_us"] =
      (ProcessCpuSeconds() - cpu_start) * 1e6 / static_cast<double>(state.iterations());
  // With one in flight this is the round trip's median; with more, the time from sending a
  // request to receiving the oldest outstanding reply.
  if (!latencies_us.empty()) {
    std::nth_element(latencies_us.begin(), latencies_us.begin() + latencies_us.size() / 2,
                     latencies_us.end());
    state.counters["median_us"] = latencies_us[latencies_us.size() / 2];
  }
}
BENCHMARK(BM_BridgeRoundTrip)
    ->ArgName("in_flight")
    ->Arg(1)
    ->Arg(8)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvane::bench
