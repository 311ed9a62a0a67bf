/*
 * Drives LocalServer end to end over real loopback sockets: each test builds an EngineHost on a
 * temporary data directory, starts a server on a free port, and talks to it through the bridge
 * test client, plain HTTP requests or hand-written raw frames. Engine state read back through the
 * bridge, such as whether the database "space-x" exists, is the probe for whether a refused
 * request got through. Limits are tested by shrinking one ServeOptions bound, restarting the
 * server, then polling open_websockets() or uploads_in_progress(), or reading peak resident memory
 * from /proc. Several tests hold the engine loop with a posted task that waits on a promise, so
 * requests pile up or upload slots stay taken until the test releases it.
 */
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/hash.h"
#include "engine/core/json.h"
#include "engine/core/test_dir.h"
#include "host/assets/embedded_assets.h"
#include "host/lib/engine_host.h"
#include "host/server/serve.h"
#include "host/server/test_client.h"

namespace orvane {
namespace {

using testing::AnyOf;
using testing::Eq;
using testing::HasSubstr;
using testing::Not;

// Every test starts with a server on default options; a test that needs other bounds calls
// StartServer again, which replaces both the engine and the server.
class ServerTest : public testing::Test {
 protected:
  void SetUp() override { StartServer(ServeOptions{}); }

  // Rebuilds the engine on the same dir_ and starts a new server on a fresh free port (port 0),
  // updating port_ so that helpers reach the new server.
  void StartServer(ServeOptions options) {
    // The old server goes before the old engine is shut down, because LocalServer requires its
    // engine to outlive it.
    server_.reset();
    if (host_) (void)host_->Shutdown();
    Result<std::unique_ptr<EngineHost>> host = EngineHost::Create(DataDirEnv{dir_.path(), "", ""});
    ASSERT_TRUE(host.ok()) << host.status().ToString();
    host_ = std::move(host).value();
    host_->Start();
    Result<std::unique_ptr<LocalServer>> server = LocalServer::Start(host_.get(), options);
    ASSERT_TRUE(server.ok()) << server.status().ToString();
    server_ = std::move(server).value();
    port_ = server_->port();
  }

  // Same order as StartServer: the server stops and joins its I/O thread before the engine it
  // submits to is shut down.
  void TearDown() override {
    server_.reset();
    if (host_) (void)host_->Shutdown();
  }

  // The two ways a client proves the secret: a script's bearer header, or a browser's cookie,
  // which the server accepts only together with an Origin naming this server's own address.
  TestHeaders Bearer() const { return {{"Authorization", "Bearer " + server_->secret()}}; }
  TestHeaders BrowserHeaders() const {
    return {{"Cookie", "orvane_secret=" + server_->secret()},
            {"Origin", "http://127.0.0.1:" + std::to_string(port_)}};
  }

  // EXPECT rather than ASSERT, so a failed connect is recorded and the caller gets nullptr to
  // check with ASSERT_TRUE(client).
  std::unique_ptr<TestBridgeClient> Connect(const TestHeaders& headers) {
    Result<std::unique_ptr<TestBridgeClient>> client = TestBridgeClient::Connect(port_, headers);
    EXPECT_TRUE(client.ok()) << client.status().ToString();
    return client.ok() ? std::move(client).value() : nullptr;
  }

  // Sends one request and returns its reply, skipping events.
  static Json Call(TestBridgeClient* client, const std::string& request) {
    Result<Json> sent = ParseJson(request);
    EXPECT_TRUE(sent.ok()) << request;
    EXPECT_TRUE(client->Send(request).ok());
    for (;;) {
      Result<std::string> text = client->Receive();
      if (!text.ok()) {
        ADD_FAILURE() << "no reply to " << request << ": " << text.status().ToString();
        return Json();
      }
      Result<Json> reply = ParseJson(*text);
      EXPECT_TRUE(reply.ok()) << *text;
      // A reply has no "event" member, so indexing it gives null; anything else is an event
      // broadcast to every socket and is skipped.
      if (reply.ok() && (*reply)["event"].is_null()) return *reply;
    }
  }

  // The event named `name` that `client` receives next (skipping others), or null.
  static Json NextEvent(TestBridgeClient* client, std::string_view name) {
    // Returns a null Json when Receive fails, for example once the server has closed the socket,
    // so callers test is_object() rather than hang.
    for (;;) {
      Result<std::string> text = client->Receive();
      if (!text.ok()) return Json();
      Result<Json> message = ParseJson(*text);
      if (message.ok() && (*message)["event"].is_string() &&
          (*message)["event"].AsString() == name) {
        return *message;
      }
    }
  }

  // Uses a fresh bearer connection each time, so it still works after a test's own client has been
  // closed or disconnected.
  std::vector<std::string> Databases() {
    std::unique_ptr<TestBridgeClient> client = Connect(Bearer());
    if (!client) return {};
    Json reply = Call(client.get(), R"({"id":1,"cmd":"sql_list_databases"})");
    std::vector<std::string> names;
    for (size_t i = 0; i < reply["result"].size(); ++i) {
      names.emplace_back(reply["result"][i].AsString());
    }
    return names;
  }

  TestDir dir_;
  std::unique_ptr<EngineHost> host_;
  std::unique_ptr<LocalServer> server_;
  int port_ = 0;
};

// Creating a table in "space-x" makes that database appear in Databases(), so sending this request
// is a probe: the database exists afterwards only if the frame reached the engine.
constexpr char kCreateSpaceX[] =
    R"j({"id":9,"cmd":"sql_execute","args":{"database":"space-x","statements":[{"sql":"CREATE TABLE t (x)"}]}})j";

TEST_F(ServerTest, BridgeAnswersAndReportsErrors) {
  std::unique_ptr<TestBridgeClient> client = Connect(Bearer());
  ASSERT_TRUE(client);
  struct Case {
    std::string request, reply_has;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"id":1,"cmd":"sql_list_databases"})", R"({"id":1,"ok":true,"result":[]})"},
           {R"({"id":2,"cmd":"no.such"})", R"("id":2,"ok":false,"error":)"},
           {R"({"id":3,"cmd":"sql_select","args":{"database":"space-y","sql":7}})",
            R"("id":3,"ok":false,"error":)"},
           {"this is not json", R"({"id":null,"ok":false,"error":"Invalid request)"},
       }) {
    // Each reply is read with Receive directly instead of Call, since these requests cause no
    // events and the reply must be exactly the next message.
    ASSERT_TRUE(client->Send(c.request).ok());
    Result<std::string> reply = client->Receive();
    ASSERT_TRUE(reply.ok()) << reply.status().ToString();
    EXPECT_THAT(*reply, HasSubstr(c.reply_has)) << c.request;
  }
  // The errors name what was wrong, and nothing ran.
  EXPECT_THAT(Call(client.get(), R"({"id":4,"cmd":"no.such"})").Dump(), HasSubstr("no.such"));
  EXPECT_THAT(
      Call(client.get(), R"({"id":5,"cmd":"sql_select","args":{"database":"space-y","sql":7}})")
          .Dump(),
      HasSubstr("sql"));
  // The failing sql_select named "space-y" but failed its argument check, so no database of that
  // name was created as a side effect.
  EXPECT_THAT(Databases(), Not(testing::Contains("space-y")));
}

// A transaction begun on one socket is seen by a request on another socket: both go to the same
// database in the engine, not to a connection of their own.
TEST_F(ServerTest, TransactionSpansRequestsAndSockets) {
  std::unique_ptr<TestBridgeClient> a = Connect(Bearer());
  std::unique_ptr<TestBridgeClient> b = Connect(BrowserHeaders());
  ASSERT_TRUE(a && b);
  auto exec = [](TestBridgeClient* c, int id, const std::string& sql) {
    return Call(
        c, R"({"id":)" + std::to_string(id) +
               R"(,"cmd":"sql_execute","args":{"database":"space-t","statements":[{"sql":")" + sql +
               R"("}]}})");
  };
  EXPECT_TRUE(exec(a.get(), 1, "CREATE TABLE t (x)")["ok"].AsBool());
  EXPECT_TRUE(exec(a.get(), 2, "BEGIN IMMEDIATE")["ok"].AsBool());
  // Socket b inserts while a's BEGIN IMMEDIATE is still open; the insert succeeds and a's COMMIT
  // then ends the transaction that includes it, as the later SELECT returning 42 shows.
  EXPECT_TRUE(exec(b.get(), 3, "INSERT INTO t VALUES (42)")["ok"].AsBool());
  EXPECT_TRUE(exec(a.get(), 4, "COMMIT")["ok"].AsBool());
  // A second COMMIT fails: the first one really ended the transaction.
  EXPECT_FALSE(exec(b.get(), 5, "COMMIT")["ok"].AsBool());
  EXPECT_EQ(
      Call(
          b.get(),
          R"({"id":6,"cmd":"sql_select","args":{"database":"space-t","sql":"SELECT x FROM t","params":[]}})")
          .Dump(),
      R"({"id":6,"ok":true,"result":[{"x":42}]})");
}

// space.open on one socket must broadcast document.patch to both sockets, and both patches must
// carry the documentId from the reply.
TEST_F(ServerTest, EventsReachEveryOpenSocket) {
  std::unique_ptr<TestBridgeClient> a = Connect(Bearer());
  std::unique_ptr<TestBridgeClient> b = Connect(BrowserHeaders());
  ASSERT_TRUE(a && b);
  // Opening the space sends the document to every mirror; on the requesting socket the
  // event may come before or after the reply.
  ASSERT_TRUE(a->Send(R"({"id":1,"cmd":"space.open"})").ok());
  Json opened, patch_a;
  // Loops until both the reply and a's patch are seen, in whichever order they arrive; other
  // events are skipped.
  while (opened.is_null() || patch_a.is_null()) {
    Result<std::string> text = a->Receive();
    ASSERT_TRUE(text.ok()) << text.status().ToString();
    Result<Json> message = ParseJson(*text);
    ASSERT_TRUE(message.ok());
    if ((*message)["event"].is_null()) {
      opened = *message;
    } else if ((*message)["event"].AsString() == "document.patch") {
      patch_a = *message;
    }
  }
  ASSERT_TRUE(opened["ok"].AsBool()) << opened.Dump();
  // Socket b sent nothing, so everything it receives here is an event pushed to every open socket.
  Json patch_b = NextEvent(b.get(), "document.patch");
  for (const Json& patch : {patch_a, patch_b}) {
    ASSERT_TRUE(patch.is_object());
    EXPECT_EQ(patch["data"]["documentId"], opened["result"]["documentId"]) << patch.Dump();
  }
  EXPECT_TRUE(NextEvent(b.get(), "session.status").is_object());
}

// Builds one client-to-server WebSocket frame by hand, per RFC 6455: 0x81 is FIN plus the text
// opcode, and the length byte has the mask bit 0x80 set because a client must mask its frames.
std::string MaskedTextFrame(const std::string& payload) {
  std::string frame;
  frame.push_back(static_cast<char>(0x81));
  // Lengths up to 125 fit in the second byte; 126 there means a 16-bit length follows, high byte
  // first, so a 300-byte payload gives 0xFE, 0x01, 0x2C.
  if (payload.size() < 126) {
    frame.push_back(static_cast<char>(0x80 | payload.size()));
  } else {  // REQUIRES: payload.size() < 65536
    frame.push_back(static_cast<char>(0x80 | 126));
    frame.push_back(static_cast<char>(payload.size() >> 8));
    frame.push_back(static_cast<char>(payload.size() & 0xff));
  }
  // Any fixed four-byte key will do: each payload byte i is XORed with mask[i % 4], and the server
  // undoes it with the same key sent before the payload.
  const char mask[4] = {1, 2, 3, 4};
  frame.append(mask, 4);
  for (size_t i = 0; i < payload.size(); ++i) frame.push_back(payload[i] ^ mask[i % 4]);
  return frame;
}

// A raw connection: the upgrade request and, in the same write, a masked text frame that
// would create a database. Returns the response's status line. When the upgrade is accepted
// the frame is sent again after the response, as a conforming client would.
std::string UpgradeWithFrame(int port, const std::string& headers, const std::string& payload) {
  std::string request = "GET /bridge HTTP/1.1\r\n" + headers +
                        "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n" +
                        MaskedTextFrame(payload);
  // A raw socket rather than TestBridgeClient, so the frame can be written together with the
  // upgrade request in a single write, before any response.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The 10-second receive timeout keeps read from blocking forever if the server neither answers
  // nor closes.
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string response;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
    char buf[4096];
    ssize_t n;
    // Reads only up to the end of the response header; a refusal's body and any close are not
    // needed to get the status line.
    while ((n = read(fd, buf, sizeof buf)) > 0) {
      response.append(buf, static_cast<size_t>(n));
      if (response.find("\r\n\r\n") != std::string::npos) break;
    }
  }
  // If connecting or writing failed, response is empty and substr gives an empty status line,
  // which matches no case in the tests.
  std::string status_line = response.substr(0, response.find("\r\n"));
  // Only a 101 response leads to the second frame and a read of its reply; a refused request gets
  // nothing more on this socket.
  if (status_line.find(" 101 ") != std::string::npos) {
    std::string frame = MaskedTextFrame(payload);
    if (write(fd, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size())) {
      char buf[4096];
      [[maybe_unused]] ssize_t n = read(fd, buf, sizeof buf);  // the reply
    }
  }
  close(fd);
  return status_line;
}

// Each refused upgrade carries a frame that would create space-x; the database must be absent
// until the properly authorised request at the end.
TEST_F(ServerTest, RefusedUpgradesNeverReachTheEngine) {
  const std::string port = std::to_string(port_);
  const std::string secret = server_->secret();
  const std::string good_host = "Host: 127.0.0.1:" + port + "\r\n";
  // A wrong secret of the right length, so the refusal cannot come from a length check alone; the
  // "secret of another length" case covers the other path.
  const std::string wrong = std::string(secret.size(), 'A');
  struct Case {
    std::string name, headers, status_line;
  };
  for (const Case& c : std::vector<Case>{
           {"no secret", good_host, "HTTP/1.1 403 Forbidden"},
           {"wrong bearer", good_host + "Authorization: Bearer " + wrong + "\r\n",
            "HTTP/1.1 403 Forbidden"},
           {"wrong cookie",
            good_host + "Cookie: orvane_secret=" + wrong + "\r\nOrigin: http://127.0.0.1:" + port +
                "\r\n",
            "HTTP/1.1 403 Forbidden"},
           {"secret of another length", good_host + "Authorization: Bearer x\r\n",
            "HTTP/1.1 403 Forbidden"},
           {"foreign host",
            "Host: evil.example:" + port + "\r\nAuthorization: Bearer " + secret + "\r\n",
            "HTTP/1.1 421 Misdirected Request"},
           {"host on another port", "Host: 127.0.0.1:1\r\nAuthorization: Bearer " + secret + "\r\n",
            "HTTP/1.1 421 Misdirected Request"},
           {"no host", "Authorization: Bearer " + secret + "\r\n",
            "HTTP/1.1 421 Misdirected Request"},
           {"foreign origin",
            good_host + "Cookie: orvane_secret=" + secret + "\r\nOrigin: http://evil.example\r\n",
            "HTTP/1.1 403 Forbidden"},
           {"origin of another port",
            good_host + "Authorization: Bearer " + secret + "\r\nOrigin: http://127.0.0.1:1\r\n",
            "HTTP/1.1 403 Forbidden"},
           {"cookie without origin", good_host + "Cookie: orvane_secret=" + secret + "\r\n",
            "HTTP/1.1 403 Forbidden"},
       }) {
    // The Host cases expect 421 and the secret and Origin cases 403; the "origin of another port"
    // case shows that a bearer token does not excuse an Origin naming another address.
    EXPECT_EQ(UpgradeWithFrame(port_, c.headers, kCreateSpaceX), c.status_line) << c.name;
  }
  // The same request with the bearer token is accepted: the frame format above is right, so
  // the refusals are not an accident of a malformed request.
  EXPECT_THAT(Databases(), Not(testing::Contains("space-x")));
  // The same raw path with the right Host and bearer gets 101 and then creates space-x, so the
  // frames above were well formed.
  EXPECT_EQ(UpgradeWithFrame(port_, good_host + "Authorization: Bearer " + secret + "\r\n",
                             kCreateSpaceX),
            "HTTP/1.1 101 Switching Protocols");
  EXPECT_THAT(Databases(), testing::Contains("space-x"));
}

// With max_message_bytes at 64 KiB, a message of exactly 65536 bytes is accepted and one of 65537
// closes the socket with 1009.
TEST_F(ServerTest, OversizedMessageClosesWith1009) {
  ServeOptions options;
  options.max_message_bytes = 64 << 10;
  StartServer(options);
  std::unique_ptr<TestBridgeClient> client = Connect(Bearer());
  ASSERT_TRUE(client);
  std::string at_limit(kCreateSpaceX);
  // Spaces inserted after the opening brace keep the JSON valid while padding it: kCreateSpaceX
  // grows to exactly 65536 bytes.
  at_limit.insert(1, options.max_message_bytes - at_limit.size(), ' ');
  std::string request = R"({"id":1,"cmd":"sql_list_databases"})";
  request.insert(1, options.max_message_bytes - request.size(), ' ');
  EXPECT_THAT(Call(client.get(), request).Dump(), HasSubstr(R"("ok":true)"));
  // One more leading space makes 65537 bytes; the close comes before the engine sees the request,
  // as the absent space-x confirms.
  ASSERT_TRUE(client->Send(" " + at_limit).ok());
  Result<std::string> reply = client->Receive();
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.status().message(), "closed 1009");
  EXPECT_THAT(Databases(), Not(testing::Contains("space-x")));
}

// With max_queued_bytes at 4 MiB and a reply of about 2 MB of hex each (a 1,000,000-byte blob
// shown as 2,000,000 hex characters), 40 unread replies far exceed the bound, so the server must
// drop the client.
TEST_F(ServerTest, ClientThatDoesNotReadIsDisconnected) {
  ServeOptions options;
  options.max_queued_bytes = 4 << 20;
  StartServer(options);
  std::unique_ptr<TestBridgeClient> client = Connect(Bearer());
  ASSERT_TRUE(client);
  // Each reply is ~2 MB of hex; 40 of them overflow the socket buffers and the queue.
  const std::string big =
      R"({"id":1,"cmd":"sql_select","args":{"database":"space-q","sql":"SELECT hex(zeroblob(1000000)) AS b","params":[]}})";
  // The client only sends and never reads, so replies fill the socket buffers and then the
  // server's queue.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(client->Send(big).ok());
  // Nothing is read until the server has given up on the client (its queue overflowed).
  for (int i = 0; i < 6000 && server_->open_websockets() > 0; ++i) usleep(10000);
  // The wait above allows up to 60 s (6000 × 10 ms) before this check.
  ASSERT_EQ(server_->open_websockets(), 0u) << "the server kept a client that does not read";
  // What the client can still drain is what reached its socket before the disconnect; fewer than
  // 40 replies shows the server stopped sending rather than buffering all of them.
  int received = 0;
  while (client->Receive().ok()) ++received;
  EXPECT_LT(received, 40);
  // The server itself is fine.
  EXPECT_THAT(Databases(), testing::Contains("space-q"));
}

// With max_websockets at 2 the third upgrade is refused with 503, and a socket slot is free again
// once one client closes.
TEST_F(ServerTest, WebSocketsBeyondTheCapAreRefused) {
  ServeOptions options;
  options.max_websockets = 2;
  StartServer(options);
  std::unique_ptr<TestBridgeClient> a = Connect(Bearer());
  std::unique_ptr<TestBridgeClient> b = Connect(Bearer());
  ASSERT_TRUE(a && b);
  // Calls TestBridgeClient::Connect directly, since the fixture's Connect would record the
  // expected failure as a test failure.
  Result<std::unique_ptr<TestBridgeClient>> c = TestBridgeClient::Connect(port_, Bearer());
  ASSERT_FALSE(c.ok());
  EXPECT_THAT(c.status().message(), HasSubstr("503"));
  a->Close();
  // The server sees a's close asynchronously, so this polls up to 60 s until the count drops below
  // 2 before connecting again.
  for (int i = 0; i < 6000 && server_->open_websockets() >= 2; ++i) usleep(10000);
  EXPECT_TRUE(Connect(Bearer()));
}

// The peak resident memory of this process (VmHWM) in bytes, after resetting it to the current
// use when `reset` is set.
size_t PeakResidentBytes(bool reset) {
  // Writing to clear_refs is what resets the peak; if the file cannot be opened, no reset happens
  // and the reading covers the process's whole life.
  if (reset) {
    std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    if (clear != nullptr) {
      std::fputs("5", clear);
      std::fclose(clear);
    }
  }
  // Returns 0 when /proc/self/status is unreadable, and kb stays 0 if no VmHWM line matches, so
  // the result is 0 in that case too.
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  size_t kb = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    // The file gives the value in kB; the loop stops at the first matching line.
    if (std::sscanf(line, "VmHWM: %zu kB", &kb) == 1) break;
  }
  std::fclose(status);
  return kb * 1024;
}

// A client that sends far more than the engine answers: the server reads requests only while
// those in flight stay within their byte budget, so what it holds stays bounded however much
// is sent. The engine is held still meanwhile, so nothing is answered until the flood is in.
TEST_F(ServerTest, AFloodOfRequestsStaysWithinTheReadBudget) {
  // max_in_flight_bytes of 4 MiB against 100 requests of about 2 MiB each (kRequests × padding)
  // means the server may read only a couple of requests at a time while none is answered.
  ServeOptions options;
  options.max_in_flight_bytes = 4 << 20;
  StartServer(options);
  std::unique_ptr<TestBridgeClient> client = Connect(Bearer());
  ASSERT_TRUE(client);
  constexpr int kRequests = 100;  // 2 MB each: 200 MB if the server read them all
  const std::string padding(2 << 20, 'x');
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Posts a task that blocks the engine loop until release is set, so no request completes and
  // in-flight bytes cannot drain during the flood.
  host_->loop()->Post([released] { released.wait(); });

  // The peak is reset just before the flood, so held - before is the growth caused by the requests
  // the server read.
  size_t before = PeakResidentBytes(/*reset=*/true);
  std::atomic<int> sent{0};
  std::thread sender([&] {
    for (int i = 0; i < kRequests; ++i) {
      std::string request =
          R"({"id":)" + std::to_string(i) +
          R"(,"cmd":"sql_select","args":{"sql":"SELECT length(?) AS n","params":[")" + padding +
          R"("]}})";
      if (Status st = client->Send(request); !st.ok()) {
        ADD_FAILURE() << "send " << i << ": " << st.ToString();
        return;
      }
      ++sent;
    }
  });
  // Give the flood time to pile up against the budget while the engine is held.
  for (int i = 0; i < 200 && sent < kRequests; ++i) usleep(10000);
  // Read while the engine is still held, so the peak covers only what the server accepted under
  // the budget, not the later answering.
  size_t held = PeakResidentBytes(/*reset=*/false);
  // Releasing the engine lets the read requests complete, freeing budget, so the server reads the
  // rest and the sender can finish.
  release.set_value();
  // The client is not used from two threads at once: the replies are read once all is sent
  // (they are small and wait in the socket meanwhile).
  sender.join();
  EXPECT_EQ(sent, kRequests);
  int answered = 0;
  // Counts only successful replies; all 100 must eventually be answered, showing that throttled
  // requests are delayed, not dropped.
  while (answered < kRequests) {
    Result<std::string> text = client->Receive();
    ASSERT_TRUE(text.ok()) << text.status().ToString() << " after " << answered << " replies";
    if (text->find(R"("ok":true)") != std::string::npos) ++answered;
  }
  // Unbounded, the requests read while the engine was held would be ~200 MB.
  EXPECT_LT(held - before, size_t{96} << 20) << "peak grew by " << ((held - before) >> 20) << " MB";
}

// Opening url() sets the cookie and redirects to the same path without the secret, and a page
// served with the cookie carries a new script nonce in its policy and body each time.
TEST_F(ServerTest, CookieFlowAndPage) {
  const std::string secret = server_->secret();
  // 43 characters is 32 bytes in base64url without padding: 32 × 4 / 3 rounds up to 43.
  EXPECT_THAT(server_->url(),
              testing::MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+/\\?secret=[A-Za-z0-9_-]{43}"));

  // 303 to "/" with an empty body, and a cookie that scripts cannot read (HttpOnly) and other
  // sites do not send (SameSite=Strict).
  Result<TestHttpReply> redirect = TestHttpRequest(port_, "GET", "/?secret=" + secret);
  ASSERT_TRUE(redirect.ok()) << redirect.status().ToString();
  EXPECT_EQ(redirect->status, 303);
  EXPECT_EQ(redirect->Header("Location"), "/");
  EXPECT_EQ(redirect->Header("Set-Cookie"),
            "orvane_secret=" + secret + "; HttpOnly; SameSite=Strict; Path=/");
  EXPECT_EQ(redirect->body, "");

  // Only the secret parameter is removed; the path and the other query parameters stay in
  // Location.
  Result<TestHttpReply> deep = TestHttpRequest(port_, "GET", "/s/abc?x=1&secret=" + secret);
  ASSERT_TRUE(deep.ok());
  EXPECT_EQ(deep->status, 303);
  EXPECT_EQ(deep->Header("Location"), "/s/abc?x=1");
  // Leading "//" or "/\" would let a browser read Location as another host; both collapse to a
  // single "/", so the redirect stays on this server.
  for (std::string_view away : {"//evil.example/", "/\\evil.example/"}) {
    Result<TestHttpReply> r =
        TestHttpRequest(port_, "GET", std::string(away) + "?secret=" + secret);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->Header("Location"), "/evil.example/") << away;
  }

  // The cookie is found among other cookies in the same header.
  Result<TestHttpReply> page =
      TestHttpRequest(port_, "GET", "/", {{"Cookie", "theme=dark; orvane_secret=" + secret}});
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page->Header("Cache-Control"), "no-cache");
  std::string csp = page->Header("Content-Security-Policy");
  std::smatch nonce;
  // The nonce is taken from the policy and then checked in the body, so the page and its policy
  // must agree on it.
  ASSERT_TRUE(std::regex_search(csp, nonce, std::regex("'nonce-([A-Za-z0-9+/=]+)'"))) << csp;
  const EmbeddedFile* index = FindEmbeddedFile("/index.html");
  ASSERT_NE(index, nullptr);
  Result<std::string> html = Decompress(*index);
  ASSERT_TRUE(html.ok());
  std::vector<std::string_view> bridge;
  std::string ws_ip = "ws://127.0.0.1:" + std::to_string(port_);
  std::string ws_name = "ws://localhost:" + std::to_string(port_);
  bridge = {ws_ip, ws_name};
  EXPECT_EQ(csp, ContentSecurityPolicy(bridge, index->inline_script_hashes, nonce[1].str()));
  EXPECT_EQ(page->body, AddScriptNonces(*html, nonce[1].str()));
  EXPECT_THAT(page->body, HasSubstr("<script nonce=\"" + nonce[1].str() + "\""));

  // Each response has a nonce of its own.
  Result<TestHttpReply> again = TestHttpRequest(port_, "GET", "/", Bearer());
  // The bearer token is also accepted for the page, and its nonce differs from the previous
  // response's.
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->status, 200);
  EXPECT_THAT(again->Header("Content-Security-Policy"), Not(HasSubstr(nonce[1].str())));
}

// The first file under the embedded page's directory whose name ends in `extension`, as a
// request path ("/assets/index-1a2b3c4d.js" for the built interface, "/app.js" for the
// placeholder), so these tests hold whichever page is embedded.
std::string FirstAsset(const std::string& extension) {
  // Walks the source directory of the embedded page, so the chosen file exists whichever page was
  // built in.
  std::vector<std::string> found;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(ORVANE_ASSETS_SOURCE_DIR)) {
    const std::string path = entry.path().string();
    if (entry.is_regular_file() && path.ends_with(extension)) {
      found.push_back(path.substr(std::string(ORVANE_ASSETS_SOURCE_DIR).size()));
    }
  }
  // Sorted so the choice does not depend on directory order; with no match, "/missing" plus the
  // extension is returned and the 200 checks fail instead of crashing.
  std::sort(found.begin(), found.end());
  return found.empty() ? "/missing" + extension : found.front();
}

TEST_F(ServerTest, HttpRequests) {
  // js_encoded below encodes the last dot as %2e, so it names the same file once the target is
  // percent-decoded.
  const std::string js = FirstAsset(".js");
  const std::string css = FirstAsset(".css");
  // The same script with its last dot percent-encoded.
  const std::string js_encoded = js.substr(0, js.rfind('.')) + "%2ejs";
  const std::string secret = server_->secret();
  const std::string cookie = "orvane_secret=" + secret;
  const std::string port = std::to_string(port_);
  struct Case {
    std::string method, target;
    TestHeaders headers;
    int status;
    std::string content_type;
  };
  const std::string kHtml = "text/html; charset=utf-8";
  const std::string kText = "text/plain; charset=utf-8";
  // Also covered: a client-side route answers with the page, a bad percent escape gets 400, a
  // plain GET on /bridge gets 426, a wrong secret or one with an extra character gets 403, and a
  // Host without the port gets 421.
  for (const Case& c : std::vector<Case>{
           {"GET", js, {{"Cookie", cookie}}, 200, "text/javascript; charset=utf-8"},
           {"GET", css, {{"Cookie", cookie}}, 200, "text/css; charset=utf-8"},
           {"GET", "/index.html", {{"Cookie", cookie}}, 200, kHtml},
           {"GET", "/s/some-id", {{"Cookie", cookie}}, 200, kHtml},  // a client-side route
           {"GET", "/nope.js", {{"Cookie", cookie}}, 404, kText},
           {"GET", js_encoded, {{"Cookie", cookie}}, 200, "text/javascript; charset=utf-8"},
           {"GET", "/bad%zz", {{"Cookie", cookie}}, 400, kText},
           {"GET", "/bridge", {{"Cookie", cookie}}, 426, kText},
           {"POST", "/", {{"Cookie", cookie}}, 405, kText},
           {"GET", js, {}, 403, kText},
           {"GET", js, {{"Cookie", "orvane_secret=" + secret + "x"}}, 403, kText},
           {"GET", "/?secret=" + secret + "x", {{"Cookie", cookie}}, 403, kText},
           {"GET",
            js,
            {{"Cookie", cookie}, {"Host", "localhost:" + port}},
            200,
            "text/javascript; charset=utf-8"},
           {"GET", js, {{"Cookie", cookie}, {"Host", "attacker.test:" + port}}, 421, kText},
           {"GET", js, {{"Cookie", cookie}, {"Host", "127.0.0.1"}}, 421, kText},
       }) {
    Result<TestHttpReply> reply = TestHttpRequest(port_, c.method, c.target, c.headers);
    ASSERT_TRUE(reply.ok()) << reply.status().ToString();
    SCOPED_TRACE(c.method + " " + c.target);
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reply->Header("Content-Type"), c.content_type);
    EXPECT_EQ(reply->Header("X-Content-Type-Options"), "nosniff");
    // Error responses carry neither page markup nor a content security policy.
    if (c.status != 200) {
      EXPECT_THAT(reply->body, Not(HasSubstr("<script")));
      EXPECT_EQ(reply->Header("Content-Security-Policy"), "");
    }
  }
  // HEAD must answer the same status and Content-Length as GET, with an empty body.
  Result<TestHttpReply> get = TestHttpRequest(port_, "GET", js, {{"Cookie", cookie}});
  Result<TestHttpReply> head = TestHttpRequest(port_, "HEAD", js, {{"Cookie", cookie}});
  ASSERT_TRUE(get.ok() && head.ok());
  EXPECT_EQ(get->body, ReadFile(std::string(ORVANE_ASSETS_SOURCE_DIR) + js));
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->body, "");
  EXPECT_EQ(head->Header("Content-Length"), std::to_string(get->body.size()));
  // Files with a content hash in their name (the built interface's) may be kept for good.
  EXPECT_THAT(head->Header("Cache-Control"),
              AnyOf(Eq("no-cache"), Eq("max-age=31536000, immutable")));
  // Whichever caching the file gets, GET and HEAD agree on it.
  EXPECT_EQ(head->Header("Cache-Control"), get->Header("Cache-Control"));
}

// The asset routes: a space is open (as the interface opens it first) unless a test says not.
class AssetServerTest : public ServerTest {
 protected:
  // Opens the default space through the bridge; the asset routes answer 503 until a space is open.
  void OpenSpace() {
    std::unique_ptr<TestBridgeClient> client = Connect(Bearer());
    ASSERT_TRUE(client);
    Json reply = Call(client.get(), R"({"id":1,"cmd":"space.open"})");
    ASSERT_TRUE(reply["ok"].is_bool() && reply["ok"].AsBool()) << reply.Dump();
  }

  // POST /asset with the bytes as the body; the headers choose the credentials, the file name and
  // the type.
  Result<TestHttpReply> Upload(const std::string& bytes, TestHeaders headers) {
    return TestHttpRequest(port_, "POST", "/asset", headers, bytes);
  }
  // Browser credentials plus X-File-Name and Content-Type; the name is sent percent-encoded and
  // the server decodes it.
  TestHeaders UploadHeaders(std::string name, std::string type) const {
    TestHeaders h = BrowserHeaders();
    h.emplace_back("X-File-Name", std::move(name));
    h.emplace_back("Content-Type", std::move(type));
    return h;
  }
  // Whether the open space holds `bytes` (asked with the bearer token).
  int StatusOfAsset(const std::string& bytes) {
    // The asset id is the SHA-256 hex of the bytes, so any test can name an asset from its
    // content; -1 means the request itself failed, which no HTTP status equals.
    Result<TestHttpReply> r = TestHttpRequest(port_, "GET", "/asset/" + Sha256Hex(bytes), Bearer());
    return r.ok() ? r->status : -1;
  }
};

TEST_F(AssetServerTest, UploadThenReadBackWholeAndInRanges) {
  OpenSpace();
  const std::string video = "0123456789abcdefghij";  // 20 bytes standing in for a film
  // The id depends only on the content, so a second upload of the same bytes under another name
  // gets the same id.
  const std::string id = Sha256Hex(video);
  Result<TestHttpReply> up =
      Upload(video, UploadHeaders("Holiday%20%C3%A9t%C3%A9.mp4", "video/MP4"));
  // The reply shows the decoded name "Holiday été.mp4" and the type lowercased from "video/MP4".
  ASSERT_TRUE(up.ok()) << up.status().ToString();
  EXPECT_EQ(up->status, 200) << up->body;
  EXPECT_EQ(up->Header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(up->body,
            R"({"assetId":")" + id +
                R"(","mimeType":"video/mp4","fileName":"Holiday été.mp4","size":20,"kind":"video",)"
                R"("naturalWidth":0,"naturalHeight":0,"thumbnailId":null,"received":20})");
  // The same bytes again (another name) are the same asset.
  Result<TestHttpReply> again = Upload(video, UploadHeaders("copy.mp4", "video/mp4"));
  ASSERT_TRUE(again.ok());
  EXPECT_THAT(again->body, HasSubstr(R"("assetId":")" + id + "\""));

  const std::string path = "/asset/" + id;
  const std::string etag = "\"" + id + "\"";
  struct Case {
    std::string method;
    TestHeaders extra;
    int status;
    std::string body, content_range;
  };
  for (const Case& c : std::vector<Case>{
           {"GET", {}, 200, video, ""},
           {"HEAD", {}, 200, "", ""},
           {"GET", {{"Range", "bytes=2-5"}}, 206, "2345", "bytes 2-5/20"},
           {"GET", {{"Range", "bytes=15-"}}, 206, "fghij", "bytes 15-19/20"},
           {"GET", {{"Range", "bytes=-3"}}, 206, "hij", "bytes 17-19/20"},
           {"GET", {{"Range", "bytes=20-"}}, 416, "", "bytes */20"},
           {"GET", {{"Range", "bytes=0-1,4-5"}}, 200, video, ""},  // several: the whole file
           {"GET", {{"Range", "bytes=2-5"}, {"If-Range", "\"stale\""}}, 200, video, ""},
           {"GET", {{"If-None-Match", etag}}, 304, "", ""},
           {"GET", {{"If-None-Match", "\"other\""}}, 200, video, ""},
       }) {
    // Every case uses browser credentials and then adds its own headers.
    TestHeaders headers = BrowserHeaders();
    headers.insert(headers.end(), c.extra.begin(), c.extra.end());
    Result<TestHttpReply> r = TestHttpRequest(port_, c.method, path, headers);
    ASSERT_TRUE(r.ok()) << r.status().ToString();
    SCOPED_TRACE(c.method + " " + (c.extra.empty() ? "" : c.extra[0].second));
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->body, c.body);
    EXPECT_EQ(r->Header("Content-Range"), c.content_range);
    EXPECT_EQ(r->Header("ETag"), etag);
    EXPECT_EQ(r->Header("Cache-Control"), "private, max-age=31536000, immutable");
    EXPECT_EQ(r->Header("Accept-Ranges"), "bytes");
    EXPECT_EQ(r->Header("X-Content-Type-Options"), "nosniff");
    EXPECT_THAT(r->Header("Content-Security-Policy"), testing::StartsWith("sandbox;"));
    // Headers that hold on every answer are checked above; type and length only on those with a
    // body, where HEAD still reports the full 20 bytes.
    if (c.status == 200 || c.status == 206) {
      EXPECT_EQ(r->Header("Content-Type"), "video/mp4");
      EXPECT_EQ(r->Header("Content-Length"),
                std::to_string(c.method == "HEAD" ? 20 : c.body.size()));
    }
  }
}

// Uploaded HTML keeps its own type, but is served under a sandbox policy with default-src 'none'
// and no script-src, so its script cannot run as part of this origin.
TEST_F(AssetServerTest, UserHtmlIsServedSandboxedWithItsOwnType) {
  OpenSpace();
  const std::string page = "<script>document.cookie</script>";
  Result<TestHttpReply> up = Upload(page, UploadHeaders("x.html", "text/html"));
  ASSERT_TRUE(up.ok());
  ASSERT_EQ(up->status, 200) << up->body;
  // A missing or unreadable type is stored as application/octet-stream.
  Result<TestHttpReply> untyped = Upload("raw", UploadHeaders("raw.bin", "not a type"));
  // An unparsable Content-Type is not refused; the upload is stored as application/octet-stream.
  ASSERT_TRUE(untyped.ok());
  EXPECT_THAT(untyped->body, HasSubstr(R"("mimeType":"application/octet-stream")"));

  Result<TestHttpReply> r = TestHttpRequest(port_, "GET", "/asset/" + Sha256Hex(page), Bearer());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->Header("Content-Type"), "text/html");
  std::string csp = r->Header("Content-Security-Policy");
  EXPECT_THAT(csp, testing::StartsWith("sandbox;"));
  EXPECT_THAT(csp, HasSubstr("default-src 'none'"));
  EXPECT_THAT(csp, Not(HasSubstr("script-src")));
}

// Before any space is open both routes answer 503 with a readable message; once one is open,
// malformed ids get 400 and an unknown well-formed id gets 404.
TEST_F(AssetServerTest, ReadErrors) {
  // 64 lowercase hex characters has the shape of an id, but no asset holds it.
  const std::string unknown = "/asset/" + std::string(64, 'a');
  // No space open yet: a clear error, not a missing file.
  Result<TestHttpReply> closed = TestHttpRequest(port_, "GET", unknown, Bearer());
  // The read answers plain text and the upload answers JSON, each naming the same cause.
  ASSERT_TRUE(closed.ok());
  EXPECT_EQ(closed->status, 503);
  EXPECT_EQ(closed->body, "No space is open\n");
  Result<TestHttpReply> closed_upload = Upload("x", UploadHeaders("x.txt", "text/plain"));
  ASSERT_TRUE(closed_upload.ok());
  EXPECT_EQ(closed_upload->status, 503);
  EXPECT_EQ(closed_upload->body, R"({"error":"No space is open"})");

  OpenSpace();
  struct Case {
    std::string method, target;
    int status;
  };
  // Uppercase hex, a short id, an empty id and an extra path segment are all malformed (400);
  // DELETE and GET on the upload path /asset have no handler (405).
  for (const Case& c : std::vector<Case>{
           {"GET", unknown, 404},
           {"GET", "/asset/" + std::string(64, 'A'), 400},
           {"GET", "/asset/abc", 400},
           {"GET", "/asset/", 400},
           {"GET", "/asset/" + std::string(64, 'a') + "/x", 400},
           {"DELETE", unknown, 405},
           {"GET", "/asset", 405},
       }) {
    Result<TestHttpReply> r = TestHttpRequest(port_, c.method, c.target, Bearer());
    ASSERT_TRUE(r.ok()) << r.status().ToString();
    EXPECT_EQ(r->status, c.status) << c.method << " " << c.target;
    // No error response carries an ETag.
    EXPECT_EQ(r->Header("ETag"), "") << c.target;
  }
}

// Every refused upload is answered from its header, and the bytes it carried are not stored, as
// the 404 afterwards shows.
TEST_F(AssetServerTest, RefusedUploadsNeverReachTheEngine) {
  OpenSpace();
  const std::string bytes = "refused file";
  const std::string port = std::to_string(port_);
  const std::string cookie = "orvane_secret=" + server_->secret();
  const std::string origin = "http://127.0.0.1:" + port;
  struct Case {
    std::string what, target;
    TestHeaders headers;
    int status;
  };
  // A secret in the query string is not a credential for uploads, and a file name with a bad
  // percent escape is refused with 400 before anything is stored.
  for (const Case& c : std::vector<Case>{
           {"no secret", "/asset", {{"Origin", origin}}, 403},
           {"wrong cookie", "/asset", {{"Cookie", cookie + "x"}, {"Origin", origin}}, 403},
           {"secret in the address",
            "/asset?secret=" + server_->secret(),
            {{"Origin", origin}},
            403},
           {"foreign Host",
            "/asset",
            {{"Cookie", cookie}, {"Origin", origin}, {"Host", "attacker.test:" + port}},
            421},
           {"foreign Origin", "/asset", {{"Cookie", cookie}, {"Origin", "http://evil.test"}}, 403},
           {"cookie without Origin", "/asset", {{"Cookie", cookie}}, 403},
           {"bad file name",
            "/asset",
            {{"Cookie", cookie}, {"Origin", origin}, {"X-File-Name", "%zz"}},
            400},
       }) {
    Result<TestHttpReply> r = TestHttpRequest(port_, "POST", c.target, c.headers, bytes);
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.status().ToString();
    EXPECT_EQ(r->status, c.status) << c.what;
  }
  // The asset id comes from the same bytes every case sent, so 404 means none of them was stored.
  EXPECT_EQ(StatusOfAsset(bytes), 404);
  // A script with the bearer token needs no Origin.
  TestHeaders script = Bearer();
  // Bearer with X-File-Name only; no Origin and no Content-Type are needed, and the same bytes are
  // then stored.
  script.emplace_back("X-File-Name", "a.txt");
  Result<TestHttpReply> ok = Upload(bytes, script);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->status, 200) << ok->body;
  EXPECT_EQ(StatusOfAsset(bytes), 200);
}

// max_upload_bytes is inclusive: with 1000, a body of 1001 bytes gets 413 and one of exactly 1000
// is stored.
TEST_F(AssetServerTest, OversizedUploadIsRefusedFromItsHeader) {
  ServeOptions options;
  options.max_upload_bytes = 1000;
  StartServer(options);
  OpenSpace();
  // An empty Content-Type is accepted, as in the untyped upload case.
  Result<TestHttpReply> big = Upload(std::string(1001, 'x'), UploadHeaders("big.bin", ""));
  ASSERT_TRUE(big.ok()) << big.status().ToString();
  EXPECT_EQ(big->status, 413);
  EXPECT_EQ(StatusOfAsset(std::string(1001, 'x')), 404);
  Result<TestHttpReply> fits = Upload(std::string(1000, 'x'), UploadHeaders("fits.bin", ""));
  ASSERT_TRUE(fits.ok());
  EXPECT_EQ(fits->status, 200);

  // With the default limit, a claimed 10 GiB is answered at once: the server does not wait
  // for a body that is never sent (the client would time out after 10 s).
  StartServer(ServeOptions{});
  // An empty body with a claimed Content-Length of 10 GiB (10 << 30 bytes): the 413 comes from the
  // header alone, since the body never arrives.
  TestHeaders claim = UploadHeaders("huge.bin", "");
  claim.emplace_back("Content-Length", std::to_string(uint64_t{10} << 30));
  Result<TestHttpReply> huge = Upload("", claim);
  ASSERT_TRUE(huge.ok()) << huge.status().ToString();
  EXPECT_EQ(huge->status, 413);
  // Other routes keep their small limit.
  Result<TestHttpReply> other =
      TestHttpRequest(port_, "POST", "/", BrowserHeaders(), std::string((1 << 20) + 1, 'x'));
  // POST / with 1 MiB + 1 bytes exceeds the default max_http_body_bytes of 1 << 20; the upload
  // limit applies only to /asset.
  ASSERT_TRUE(other.ok()) << other.status().ToString();
  EXPECT_EQ(other->status, 413);
}

// A file many parts long: a range of it is read from the database alone (incremental blob
// I/O), so asking for 1 MB of a 48 MB film costs about 1 MB, not the film; the whole file and an
// open-ended range arrive complete, sent a part at a time.
TEST_F(AssetServerTest, LargeFilesAreReadAndSentAPartAtATime) {
  // Three 1 MiB ranges of a 48 MiB file must raise the peak by under 24 MiB, and the whole file
  // and an open-ended tail must still arrive byte for byte.
  OpenSpace();
  std::string film(48 << 20, '\0');
  // A fixed recurrence fills the film with varied bytes, so a part read from the wrong offset or
  // in the wrong order would not compare equal.
  uint32_t x = 12345;
  for (char& c : film) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  {
    Result<TestHttpReply> up = Upload(film, UploadHeaders("film.bin", "application/octet-stream"));
    ASSERT_TRUE(up.ok()) << up.status().ToString();
    ASSERT_EQ(up->status, 200) << up->body;
  }
  const std::string path = "/asset/" + Sha256Hex(film);

  auto get = [&](TestHeaders extra) {
    TestHeaders headers = BrowserHeaders();
    headers.insert(headers.end(), extra.begin(), extra.end());
    return TestHttpRequest(port_, "GET", path, headers);
  };
  // The peak is reset after the upload, so the upload's own memory is not counted.
  size_t before = PeakResidentBytes(/*reset=*/true);
  // The first, a middle and the last mebibyte of the film.
  for (size_t at : {size_t{0}, size_t{20} << 20, film.size() - (1 << 20)}) {
    std::string range = "bytes=" + std::to_string(at) + "-" + std::to_string(at + (1 << 20) - 1);
    Result<TestHttpReply> part = get({{"Range", range}});
    ASSERT_TRUE(part.ok()) << part.status().ToString();
    EXPECT_EQ(part->status, 206);
    EXPECT_TRUE(part->body == film.substr(at, 1 << 20)) << range;
  }
  Result<TestHttpReply> unchanged = get({{"If-None-Match", "\"" + Sha256Hex(film) + "\""}});
  ASSERT_TRUE(unchanged.ok());
  EXPECT_EQ(unchanged->status, 304);
  // The peak is read before the whole-file request, which sends all 48 MiB and holds it in this
  // process.
  size_t peak = PeakResidentBytes(/*reset=*/false);
  // Loading the film for each answer, as a whole-file read does, would add 48 MB or more.
  EXPECT_LT(peak - before, size_t{24} << 20) << "peak grew by " << ((peak - before) >> 20) << " MB";

  // Content-Length is the full size even though the server sends the body a part at a time.
  Result<TestHttpReply> whole = get({});
  ASSERT_TRUE(whole.ok()) << whole.status().ToString();
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->Header("Content-Length"), std::to_string(film.size()));
  EXPECT_TRUE(whole->body == film);
  // 5 MiB + 17 starts inside a part, so the first part sent must begin at an offset within it.
  const size_t tail_from = (5 << 20) + 17;  // not on a part's boundary
  Result<TestHttpReply> tail = get({{"Range", "bytes=" + std::to_string(tail_from) + "-"}});
  ASSERT_TRUE(tail.ok()) << tail.status().ToString();
  EXPECT_EQ(tail->status, 206);
  EXPECT_TRUE(tail->body == film.substr(tail_from));
}

// Each upload holds its file in memory until it is stored: beyond max_uploads at once, a
// further one is refused from its header with 503 and Retry-After, and is welcome again once
// a slot is free.
TEST_F(AssetServerTest, UploadsBeyondTheLimitAreAskedToRetry) {
  // With max_uploads at 1 and the engine held, the first upload keeps the single slot, and the
  // second is refused with 503 and Retry-After until the first finishes.
  ServeOptions options;
  options.max_uploads = 1;
  StartServer(options);
  OpenSpace();
  // The engine is held still, so the first upload keeps its slot until released.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Blocks the engine loop, so the first upload cannot be stored and keeps its slot.
  host_->loop()->Post([released] { released.wait(); });
  // Starts as a failure so that, if the sender thread never assigns it, the check after join
  // reports "not sent".
  Result<TestHttpReply> first(Status(ErrorKind::kInternal, "not sent"));
  std::thread sender(
      [&] { first = Upload("first file", UploadHeaders("first.txt", "text/plain")); });
  // Polls up to 10 s (1000 × 10 ms) until the server has read the first upload's header and taken
  // its slot.
  for (int i = 0; i < 1000 && server_->uploads_in_progress() == 0; ++i) usleep(10000);
  ASSERT_EQ(server_->uploads_in_progress(), 1u);

  // Sent from the test thread while the first waits; the refusal is answered without the engine,
  // which is still held.
  Result<TestHttpReply> second = Upload("second file", UploadHeaders("second.txt", "text/plain"));
  ASSERT_TRUE(second.ok()) << second.status().ToString();
  EXPECT_EQ(second->status, 503);
  EXPECT_EQ(second->Header("Retry-After"), "2");
  EXPECT_EQ(second->body, R"({"error":"Orvane is storing other files. Try again in a moment."})");

  // Releasing the engine stores the first file; join waits for its reply.
  release.set_value();
  sender.join();
  ASSERT_TRUE(first.ok()) << first.status().ToString();
  EXPECT_EQ(first->status, 200) << first->body;
  // The slot is given back by the time the first upload's answer has arrived.
  EXPECT_EQ(server_->uploads_in_progress(), 0u);
  second = Upload("second file", UploadHeaders("second.txt", "text/plain"));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->status, 200) << second->body;
  EXPECT_EQ(StatusOfAsset("second file"), 200);
}

// The desktop window's media server: only /media/<secret>/<id>, for a player that sends no
// cookie, no header and no Origin; the secret in the path is checked, everything else is 404.
TEST_F(AssetServerTest, MediaServerAnswersOnlyItsOwnAddresses) {
  // A second server in media_only mode on the same engine answers only GET and HEAD for
  // /media/<secret>/<id>, with no cookie, header or Origin, and 404 (or 405 for another method on
  // its route) to everything else, even with the bearer secret.
  OpenSpace();
  const std::string clip = "RIFF....WAVEfmt standing in for a clip";
  Result<TestHttpReply> up = Upload(clip, UploadHeaders("clip.wav", "audio/wav"));
  ASSERT_TRUE(up.ok() && up->status == 200);
  const std::string id = Sha256Hex(clip);
  // The media server is a local of the test body, so it stops when the body ends, before TearDown
  // shuts the engine down.
  ServeOptions options;
  options.media_only = true;
  Result<std::unique_ptr<LocalServer>> media = LocalServer::Start(host_.get(), options);
  ASSERT_TRUE(media.ok()) << media.status().ToString();
  const int port = (*media)->port();
  const std::string base = (*media)->media_base();
  const std::string prefix = "http://127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(base.starts_with(prefix + "/media/"));
  EXPECT_EQ((*media)->origin(), prefix);
  // The path part of media_base(), used as the request target.
  const std::string path = base.substr(prefix.size());  // "/media/<secret>/"

  Result<TestHttpReply> whole = TestHttpRequest(port, "GET", path + id);
  ASSERT_TRUE(whole.ok()) << whole.status().ToString();
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, clip);
  EXPECT_EQ(whole->Header("Cross-Origin-Resource-Policy"), "cross-origin");
  Result<TestHttpReply> part = TestHttpRequest(port, "GET", path + id, {{"Range", "bytes=0-3"}});
  ASSERT_TRUE(part.ok());
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "RIFF");

  // "/media/" is 7 characters and the trailing "/" is one more, so the secret starts at offset 7
  // and is path.size() - 8 long.
  const std::string secret = path.substr(7, path.size() - 8);
  std::string wrong = secret;
  // Changes only the first character, so the wrong secret keeps the right length.
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  struct Case {
    std::string method, target;
    TestHeaders headers;
    int status;
  };
  // The wrong secret, an unknown id, a malformed id, a path without an id, and every route of the
  // main server all get 404; POST on a real media path gets 405.
  for (const Case& c : std::vector<Case>{
           {"GET", "/media/" + wrong + "/" + id, {}, 404},
           {"GET", "/media/" + secret + "/" + std::string(64, 'f'), {}, 404},
           {"GET", "/media/" + secret + "/not-an-id", {}, 404},
           {"GET", "/media/" + secret, {}, 404},
           {"POST", path + id, {}, 405},
           {"GET", "/", {}, 404},
           {"GET", "/?secret=" + secret, {}, 404},
           {"GET", "/asset/" + id, {{"Authorization", "Bearer " + secret}}, 404},
           {"POST", "/asset", {{"Authorization", "Bearer " + secret}}, 404},
           {"GET", "/bridge", {{"Authorization", "Bearer " + secret}}, 404},
       }) {
    Result<TestHttpReply> r = TestHttpRequest(port, c.method, c.target, c.headers, "");
    ASSERT_TRUE(r.ok()) << c.target << ": " << r.status().ToString();
    EXPECT_EQ(r->status, c.status) << c.method << " " << c.target;
  }
  // The bridge is absent on the media server, so a WebSocket with the bearer secret cannot
  // connect.
  EXPECT_FALSE(TestBridgeClient::Connect(port, {{"Authorization", "Bearer " + secret}}).ok());
}

// Starting a second server on a port already in use fails with Start's "in use" message; stopping
// while 200 requests are in flight lets the client see the replies already sent and then the end
// of the connection.
TEST_F(ServerTest, StopWithRepliesPendingAndPortInUse) {
  std::unique_ptr<TestBridgeClient> client = Connect(Bearer());
  ASSERT_TRUE(client);
  // The same request 200 times, so replies are likely still pending when Stop runs.
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(client->Send(R"({"id":1,"cmd":"sql_list_databases"})").ok());
  }
  ServeOptions taken;
  taken.port = port_;
  // The first server still listens on port_, so binding it again fails.
  Result<std::unique_ptr<LocalServer>> second = LocalServer::Start(host_.get(), taken);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.status().message(), "Port " + std::to_string(port_) + " is in use");
  // Stop posts the close to every WebSocket, waits up to one second for them to go, then stops the
  // I/O thread; replies produced later are dropped.
  server_->Stop();
  // The socket sees the replies sent before the stop, then the close.
  Status last;
  while (last.ok()) last = client->Receive().status();
  // Either the close frame with 1001 arrives, or the connection ends without one and Receive fails
  // with a message containing "receive".
  EXPECT_THAT(last.message(), testing::AnyOf("closed 1001", HasSubstr("receive")));
}

}  // namespace
}  // namespace orvane
