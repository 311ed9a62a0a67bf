// What the server's files share (host/server/server.cc, http_session.cc, ws_session.cc): the
// Beast names, the time limits, the hub engine threads reach connections through, and the
// server's state. Beast code stays in host/server; nothing outside it includes this.
#ifndef ORVANE_HOST_SERVER_SERVER_INTERNAL_H_
#define ORVANE_HOST_SERVER_SERVER_INTERNAL_H_

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/assets/embedded_assets.h"
#include "host/lib/engine_host.h"
#include "host/server/access.h"
#include "host/server/serve.h"

namespace orvane {
namespace serve_detail {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Request = http::request<http::string_body>;

inline constexpr auto kHttpReadTimeout = std::chrono::seconds(30);
inline constexpr auto kHandshakeTimeout = std::chrono::seconds(30);
inline constexpr auto kSweepInterval = std::chrono::seconds(10);
// An asset read or upload waits this long for the engine (storing a large file takes seconds),
// then answers 503; an asset's bytes get this long to reach the peer.
inline constexpr auto kEngineTimeout = std::chrono::minutes(10);
inline constexpr auto kAssetWriteTimeout = std::chrono::minutes(10);
// After a refusal, at most this much of what the peer still sends is read and dropped.
inline constexpr auto kLingerTimeout = std::chrono::seconds(2);
inline constexpr size_t kLingerBytes = 8 << 20;
using SteadyClock = std::chrono::steady_clock;
inline constexpr std::string_view kForbidden =
    "Forbidden. Open the address Orvane printed when it started.\n";

class WsSession;

// What engine threads share with the I/O thread: the open WebSockets, for events.
struct Hub {
  std::mutex mu;
  bool open = true;  // false once the I/O thread has stopped for good
  std::vector<std::weak_ptr<WsSession>> sockets;
};

// WebSockets connected and not closed by either side.
size_t OpenWebSockets(Hub& hub);

}  // namespace serve_detail

struct LocalServer::Impl {
  EngineHost* host = nullptr;
  ServeOptions options;
  std::string secret;
  int port = 0;
  serve_detail::ServerNames names;     // the Host and Origin values that name this server
  std::string bridge_ip, bridge_name;  // the page's connect-src additions
  std::shared_ptr<serve_detail::Hub> hub = std::make_shared<serve_detail::Hub>();
  std::unique_ptr<serve_detail::net::io_context> ioc;
  std::unique_ptr<serve_detail::tcp::acceptor> acceptor;
  std::thread thread;
  uint64_t event_subscription = 0;
  bool stopped = false;
  // Uploads holding a slot (HttpSession::UploadSlot); sessions share one I/O thread.
  std::atomic<size_t> uploads{0};

  // Decompressed files, filled on first use. Any strand.
  std::mutex cache_mu;
  std::map<const EmbeddedFile*, std::shared_ptr<const std::string>> cache;

  Result<std::shared_ptr<const std::string>> FileBytes(const EmbeddedFile& file) {
    {
      std::lock_guard<std::mutex> lock(cache_mu);
      auto it = cache.find(&file);
      if (it != cache.end()) return it->second;
    }
    ORVANE_ASSIGN_OR_RETURN(std::string bytes, Decompress(file));
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    std::lock_guard<std::mutex> lock(cache_mu);
    cache.emplace(&file, shared);
    return shared;
  }

  std::unique_ptr<serve_detail::net::steady_timer> sweep_timer;

  void DoAccept();
  void OnAccept(serve_detail::beast::error_code ec, serve_detail::tcp::socket socket);
  // Every kSweepInterval, asks each WebSocket to close if it has been idle too long.
  void Sweep();
};

namespace serve_detail {

// Serves one accepted connection on its own strand until it closes or upgrades.
void StartHttpSession(tcp::socket&& socket, LocalServer::Impl* server);

}  // namespace serve_detail
}  // namespace orvane

#endif  // ORVANE_HOST_SERVER_SERVER_INTERNAL_H_
