// Blocking HTTP and WebSocket clients for the server's tests (Beast stays in
// test_client.cc). Every call has a 10 s socket timeout, so a server that never answers fails
// a test instead of hanging it.
//
// Thread-safety: a TestBridgeClient is used by one thread at a time.
#ifndef ORVANE_HOST_SERVER_TEST_CLIENT_H_
#define ORVANE_HOST_SERVER_TEST_CLIENT_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/status.h"

namespace orvane {

using TestHeaders = std::vector<std::pair<std::string, std::string>>;

struct TestHttpReply {
  int status = 0;
  TestHeaders headers;
  std::string body;
  // The first value of the header `name` (case-insensitive), or "".
  std::string Header(std::string_view name) const;
};

// One request on a fresh connection to 127.0.0.1:`port`. "Host: 127.0.0.1:port" is sent
// unless `headers` has a Host of its own; Content-Length is `body`'s unless `headers` has one
// of its own (to claim a size that is never sent).
Result<TestHttpReply> TestHttpRequest(int port, std::string_view method, std::string_view target,
                                      const TestHeaders& headers = {}, std::string body = "");

class TestBridgeClient {
 public:
  // Opens ws://127.0.0.1:port`target` with `headers` (Host is added as above). A refused
  // upgrade fails with a message holding the HTTP status, e.g. "upgrade refused: 403".
  static Result<std::unique_ptr<TestBridgeClient>> Connect(int port, const TestHeaders& headers,
                                                           std::string_view target = "/bridge");
  ~TestBridgeClient();

  Status Send(std::string_view text);
  // The next text message. When the server closes, fails with "closed <code>".
  Result<std::string> Receive();
  // Sends a close frame and waits for the server's (reading and dropping what comes first).
  void Close();

  struct Impl;

 private:
  explicit TestBridgeClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane

#endif  // ORVANE_HOST_SERVER_TEST_CLIENT_H_
