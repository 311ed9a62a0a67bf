// `orvane serve`: how long the real executable takes from spawn to the first byte of the page,
// and WebSocket round trips of a cheap command through the server and the engine loop (one
// request in flight: latency; eight in flight: throughput).
//
// The round trips use the blocking test client (host/server/test_client.h) on the benchmark
// thread against an in-process LocalServer and EngineHost with the default space open; the
// command is `session.status`, which answers from memory, so the figures are the transport's.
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
#include "host/server/test_client.h"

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

// An engine and a server on an empty data directory, and one authorised bridge client.
struct BridgeFixture {
  TestDir dir;
  std::unique_ptr<EngineHost> host;
  std::unique_ptr<LocalServer> server;
  std::unique_ptr<TestBridgeClient> client;

  bool Start() {
    Result<std::unique_ptr<EngineHost>> h = EngineHost::Create(DataDirEnv{dir.path(), "", ""});
    if (!h.ok()) return false;
    host = std::move(h).value();
    host->Start();
    Result<std::unique_ptr<LocalServer>> s = LocalServer::Start(host.get(), ServeOptions{});
    if (!s.ok()) return false;
    server = std::move(s).value();
    Result<std::unique_ptr<TestBridgeClient>> c = TestBridgeClient::Connect(
        server->port(), {{"Authorization", "Bearer " + server->secret()}});
    if (!c.ok()) return false;
    client = std::move(c).value();
    // The space is open before timing starts, so session.status answers from memory.
    if (!client->Send(R"({"id":0,"cmd":"space.open"})").ok()) return false;
    return Reply().ok();
  }

  // The next reply, skipping events (the space's save status may change at any time).
  Result<std::string> Reply() {
    for (;;) {
      Result<std::string> text = client->Receive();
      if (!text.ok() || !text->starts_with(R"({"event")")) return text;
    }
  }

  ~BridgeFixture() {
    if (client) client->Close();
    client.reset();
    server.reset();
    if (host) host->Shutdown();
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
    if (!f.client->Send(kPing).ok()) return state.SkipWithError("send failed");
  }
  std::vector<double> latencies_us;
  latencies_us.reserve(1 << 20);
  double cpu_start = ProcessCpuSeconds();
  for (auto _ : state) {
    Clock::time_point sent = Clock::now();
    if (!f.client->Send(kPing).ok()) return state.SkipWithError("send failed");
    Result<std::string> reply = f.Reply();
    if (!reply.ok() || *reply != kPong) return state.SkipWithError("bad reply");
    latencies_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
  }
  for (int i = 0; i < in_flight - 1; ++i) {
    if (!f.Reply().ok()) return state.SkipWithError("drain failed");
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
