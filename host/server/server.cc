// The HTTP and WebSocket server of `orvane serve` (the only Beast code of the program).
//
// Shape (after Beast's advanced server): a listener accepts each connection onto a strand of
// its own; an HttpSession reads requests, checks Host and the secret before anything else,
// serves the embedded files, and hands an authorised upgrade on /bridge to a WsSession. Every
// step is a do_x/on_x pair of asynchronous calls holding shared_from_this().
//
// Engine threads never touch a socket: a reply or event is posted to the connection's strand.
// Engine-side code reaches a connection only through the Hub, under its mutex, and only while
// the server is open; Stop() closes the hub before it destroys the io_context, so a post never
// reaches a destroyed io_context and the engine thread never drops the last reference to a
// connection.
#include <openssl/crypto.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/api/event_bus.h"
#include "engine/core/base64.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "host/assets/embedded_assets.h"
#include "host/lib/engine_host.h"
#include "host/server/serve.h"

namespace orvane {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Request = http::request<http::string_body>;

constexpr std::string_view kCookieName = "orvane_secret";
constexpr auto kHttpReadTimeout = std::chrono::seconds(30);
constexpr auto kHandshakeTimeout = std::chrono::seconds(30);
constexpr auto kSweepInterval = std::chrono::seconds(10);
// An asset read or upload waits this long for the engine (storing a large file takes seconds),
// then answers 503; an asset's bytes get this long to reach the peer.
constexpr auto kEngineTimeout = std::chrono::minutes(10);
constexpr auto kAssetWriteTimeout = std::chrono::minutes(10);
// After a refusal, at most this much of what the peer still sends is read and dropped.
constexpr auto kLingerTimeout = std::chrono::seconds(2);
constexpr size_t kLingerBytes = 8 << 20;
using SteadyClock = std::chrono::steady_clock;
constexpr std::string_view kForbidden =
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

std::string NewSecret() {
  uint8_t bytes[32];
  SecureRandom::Get()->Fill(bytes, sizeof bytes);
  std::string s = Base64Encode(std::string_view(reinterpret_cast<const char*>(bytes), 32));
  for (char& c : s) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!s.empty() && s.back() == '=') s.pop_back();
  return s;
}

// Constant time in the secret's contents (the length is public: always 43).
bool SecretEquals(std::string_view secret, std::string_view candidate) {
  return candidate.size() == secret.size() &&
         CRYPTO_memcmp(secret.data(), candidate.data(), secret.size()) == 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding of a path or query component ("+" is kept: base64url never has one).
std::optional<std::string> PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Vite names a built file "<name>-<8 character hash>.<ext>" under /assets/: its contents
// never change under that name, so browsers may keep it for a year.
bool IsHashedAsset(std::string_view path) {
  if (!path.starts_with("/assets/")) return false;
  std::string_view name = path.substr(path.rfind('/') + 1);
  std::string_view stem = name.substr(0, name.find('.'));
  if (stem.size() < 10 || stem[stem.size() - 9] != '-') return false;
  for (char c : stem.substr(stem.size() - 8)) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool LastSegmentHasExtension(std::string_view path) {
  std::string_view last = path.substr(path.rfind('/') + 1);
  return last.find('.') != std::string_view::npos;
}

}  // namespace

struct LocalServer::Impl {
  EngineHost* host = nullptr;
  ServeOptions options;
  std::string secret;
  int port = 0;
  // Exact Host header values and Origin values that name this server.
  std::string host_ip, host_name, origin_ip, origin_name;
  std::string bridge_ip, bridge_name;  // the page's connect-src additions
  std::shared_ptr<Hub> hub = std::make_shared<Hub>();
  std::unique_ptr<net::io_context> ioc;
  std::unique_ptr<tcp::acceptor> acceptor;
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

  std::unique_ptr<net::steady_timer> sweep_timer;

  void DoAccept();
  void OnAccept(beast::error_code ec, tcp::socket socket);
  // Every kSweepInterval, asks each WebSocket to close if it has been idle too long.
  void Sweep();
};

namespace {

// One WebSocket on /bridge. Lives on its strand; engine threads reach it only via Post().
class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  // Whether either side closed the socket. Any thread.
  bool closed() const { return closed_; }

  WsSession(tcp::socket&& socket, LocalServer::Impl* server)
      : ws_(std::move(socket)), server_(server), hub_(server->hub) {}

  void Run(Request req) {
    req_ = std::move(req);
    // Beast times the handshake and the close; the idle limit is the server's sweep
    // (Impl::Sweep), because Beast's idle timer is re-armed on every read, a system call per
    // message.
    ws_.set_option(
        websocket::stream_base::timeout{kHandshakeTimeout, websocket::stream_base::none(), false});
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "Orvane"); }));
    ws_.read_message_max(server_->options.max_message_bytes);
    ws_.text(true);
    ws_.async_accept(req_, beast::bind_front_handler(&WsSession::OnAccept, shared_from_this()));
  }

  // Hands `message` to this connection from any thread. REQUIRES: the caller holds hub_->mu
  // and hub_->open is true (so the io_context is alive).
  void PostLocked(std::shared_ptr<const std::string> message) {
    AddToOutbox(std::move(message), std::nullopt);
  }

  void PostReplyLocked(std::string reply, size_t request_bytes) {
    AddToOutbox(std::make_shared<const std::string>(std::move(reply)), request_bytes);
  }

  // On the strand: a clean close for a shutting-down server.
  void CloseGoingAway() {
    waiting_self_.reset();
    if (closed_) return;
    closed_ = true;
    ws_.async_close(websocket::close_code::going_away,
                    [self = shared_from_this()](beast::error_code) {});
  }

  void PostClose() {
    net::post(ws_.get_executor(), [self = shared_from_this()] { self->CloseGoingAway(); });
  }

  // Drops the connection when nothing was read or written for `idle`. Any thread.
  void PostIdleCheck(SteadyClock::duration idle) {
    net::post(ws_.get_executor(), [self = shared_from_this(), idle] {
      if (self->closed_ || SteadyClock::now() - self->last_activity_ < idle) return;
      self->closed_ = true;
      self->waiting_self_.reset();
      beast::get_lowest_layer(self->ws_).close();
    });
  }

 private:
  void OnAccept(beast::error_code ec) {
    req_ = {};
    if (ec) return;
    {
      std::lock_guard<std::mutex> lock(hub_->mu);
      std::erase_if(hub_->sockets, [](const std::weak_ptr<WsSession>& w) { return w.expired(); });
      hub_->sockets.push_back(weak_from_this());
    }
    DoRead();
  }

  void DoRead() {
    reading_ = true;
    ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::OnRead, shared_from_this()));
  }

  void OnRead(beast::error_code ec, size_t) {
    reading_ = false;
    last_activity_ = SteadyClock::now();
    if (ec) {
      // Closed by the peer, timed out, or too big (Beast has sent 1009): nothing was submitted.
      closed_ = true;
      return;
    }
    if (!ws_.got_text()) {
      closed_ = true;
      ws_.async_close(websocket::close_code::unknown_data,
                      [self = shared_from_this()](beast::error_code) {});
      return;
    }
    std::string request = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    const size_t request_bytes = request.size();
    ++in_flight_;
    in_flight_bytes_ += request_bytes;
    std::weak_ptr<WsSession> weak = weak_from_this();
    server_->host->Submit(std::move(request), [weak, hub = hub_, request_bytes](std::string reply) {
      // Engine loop thread.
      std::lock_guard<std::mutex> lock(hub->mu);
      if (!hub->open) return;
      if (std::shared_ptr<WsSession> self = weak.lock()) {
        self->PostReplyLocked(std::move(reply), request_bytes);
      }
    });
    if (MayRead()) {
      DoRead();
    } else {
      // No operation is pending while the socket waits for replies: the socket keeps itself
      // until they come back (DrainOutbox) or it is closed.
      waiting_self_ = shared_from_this();
    }
  }

  // Whether another request may be read: the requests in flight and their bytes are within
  // their budgets (beyond them, frames wait in the socket until replies come back).
  bool MayRead() const {
    return in_flight_ < server_->options.max_in_flight &&
           in_flight_bytes_ < server_->options.max_in_flight_bytes;
  }

  // Messages from engine threads wait in the outbox; one posted drain takes everything that
  // arrived meanwhile, so a burst of replies and events costs one wake-up of the I/O thread
  // instead of one each.
  struct Outgoing {
    std::shared_ptr<const std::string> message;
    // Set for a reply to a request of this socket: that request's size (one fewer in flight).
    std::optional<size_t> request_bytes;
  };

  // `request_bytes`: for a reply, the size of its request (returned to the read budget).
  void AddToOutbox(std::shared_ptr<const std::string> message,
                   std::optional<size_t> request_bytes) {
    bool post;
    {
      std::lock_guard<std::mutex> lock(outbox_mu_);
      outbox_.push_back({std::move(message), request_bytes});
      post = !drain_posted_;
      drain_posted_ = true;
    }
    if (post) net::post(ws_.get_executor(), [self = shared_from_this()] { self->DrainOutbox(); });
  }

  void DrainOutbox() {
    {
      std::lock_guard<std::mutex> lock(outbox_mu_);
      draining_.swap(outbox_);
      drain_posted_ = false;
    }
    for (Outgoing& out : draining_) {
      if (out.request_bytes) {
        --in_flight_;
        in_flight_bytes_ -= *out.request_bytes;
      }
      Enqueue(std::move(out.message));
    }
    draining_.clear();
    if (!closed_ && !reading_ && MayRead()) {
      waiting_self_.reset();
      DoRead();
    }
    if (closed_) waiting_self_.reset();
  }

  void Enqueue(std::shared_ptr<const std::string> message) {
    if (closed_) return;
    if (queue_.size() >= server_->options.max_queued_messages ||
        queued_bytes_ + message->size() > server_->options.max_queued_bytes) {
      // The peer does not read: drop it rather than grow without end.
      closed_ = true;
      beast::get_lowest_layer(ws_).close();
      return;
    }
    queued_bytes_ += message->size();
    queue_.push_back(std::move(message));
    if (queue_.size() == 1) DoWrite();
  }

  void DoWrite() {
    ws_.async_write(net::buffer(*queue_.front()),
                    beast::bind_front_handler(&WsSession::OnWrite, shared_from_this()));
  }

  void OnWrite(beast::error_code ec, size_t) {
    last_activity_ = SteadyClock::now();
    queued_bytes_ -= queue_.front()->size();
    queue_.pop_front();
    // Nothing is written once the socket is closing (a close frame may already be on its
    // way): what is still queued is dropped with the connection.
    if (ec || closed_) {
      closed_ = true;
      queue_.clear();
      queued_bytes_ = 0;
      return;
    }
    if (!queue_.empty()) DoWrite();
  }

  websocket::stream<beast::tcp_stream> ws_;
  Request req_;  // the upgrade request, kept until the handshake completes
  beast::flat_buffer buffer_;
  LocalServer::Impl* server_;
  std::shared_ptr<Hub> hub_;
  std::deque<std::shared_ptr<const std::string>> queue_;
  size_t queued_bytes_ = 0;
  size_t in_flight_ = 0;
  size_t in_flight_bytes_ = 0;
  // Set while reading waits for replies (nothing else holds the socket then); strand only.
  std::shared_ptr<WsSession> waiting_self_;
  std::mutex outbox_mu_;
  std::vector<Outgoing> outbox_;    // guarded by outbox_mu_
  bool drain_posted_ = false;       // guarded by outbox_mu_
  std::vector<Outgoing> draining_;  // strand only; kept for its capacity
  bool reading_ = false;
  // Written on the strand; atomic so that closed() may be read from any thread.
  std::atomic<bool> closed_{false};
  SteadyClock::time_point last_activity_ = SteadyClock::now();
};

template <class Body>
void CommonHeaders(http::response<Body>& res, bool keep_alive) {
  res.set(http::field::server, "Orvane");
  res.set("X-Content-Type-Options", "nosniff");
  // A refused request ends its connection: nothing more is read from a peer we turned away.
  res.keep_alive(keep_alive && res.result() != http::status::forbidden &&
                 res.result() != http::status::misdirected_request &&
                 res.result() != http::status::payload_too_large);
}

template <class Body>
void CommonHeaders(http::response<Body>& res, const Request& req) {
  CommonHeaders(res, req.keep_alive());
}

// Who is asking, read from a request's header: checked before anything else happens.
struct Access {
  bool host_ok = false;                     // the Host header names this server
  bool bearer = false;                      // "Authorization: Bearer <secret>"
  bool cookie = false;                      // the secret's cookie
  std::optional<std::string> query_secret;  // "?secret=..." (any value), to swap for a cookie
  std::string other_params;                 // the rest of the query
};

http::message_generator PlainText(const Request& req, http::status status, std::string_view body) {
  http::response<http::string_body> res{status, req.version()};
  CommonHeaders(res, req);
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.set(http::field::cache_control, "no-store");
  if (req.method() != http::verb::head) res.body() = std::string(body);
  res.content_length(body.size());
  return res;
}

// One HTTP connection: reads requests until the peer closes, it upgrades to the bridge, or
// it is idle for 30 s.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket&& socket, LocalServer::Impl* server)
      : stream_(std::move(socket)), server_(server) {}

  void Run() {
    net::dispatch(stream_.get_executor(),
                  beast::bind_front_handler(&HttpSession::DoRead, shared_from_this()));
  }

 private:
  // A request is read in two steps: the header, then (once the header has shown who asks and
  // how much they send) the body. An upload is refused before its body is read.
  void DoRead() {
    const ServeOptions& o = server_->options;
    parser_.emplace();
    // Beast compares Content-Length with this as soon as the header is in; the limit of the
    // request's own route is applied in OnReadHeader.
    parser_->body_limit(std::max(o.max_http_body_bytes, o.max_upload_bytes));
    parser_->header_limit(o.max_http_header_bytes);
    stream_.expires_after(kHttpReadTimeout);
    http::async_read_header(
        stream_, buffer_, *parser_,
        beast::bind_front_handler(&HttpSession::OnReadHeader, shared_from_this()));
  }

  void OnReadHeader(beast::error_code ec, size_t) {
    if (ec) return OnRead(ec, 0);
    const ServeOptions& o = server_->options;
    const Request& head = parser_->get();
    std::string_view target = head.target();
    std::optional<std::string> path = PercentDecode(target.substr(0, target.find('?')));
    bool upload = !o.media_only && head.method() == http::verb::post && path &&
                  ClassifyAssetPath(*path) == AssetPath::kUpload;
    if (upload) {
      // The same checks as Handle's, before a byte of the file is read.
      Access access = ReadAccess(head);
      if (!access.host_ok) {
        return Send(PlainText(head, http::status::misdirected_request, "Unknown host\n"));
      }
      if (access.query_secret || (!access.bearer && !access.cookie)) {
        return Send(PlainText(head, http::status::forbidden, kForbidden));
      }
      if (!OriginOk(head, access.bearer)) {
        return Send(PlainText(head, http::status::forbidden, "Foreign origin\n"));
      }
      if (server_->uploads.load() >= o.max_uploads) {
        return SendAssetReply(BusyUploadReply(), false, head.version(), false);
      }
      upload_slot_.emplace(server_);
    }
    size_t limit = upload ? o.max_upload_bytes : o.max_http_body_bytes;
    boost::optional<uint64_t> length = parser_->content_length();
    if (length && *length > limit) return OnRead(http::error::body_limit, 0);
    parser_->body_limit(limit);
    if (upload) {
      stream_.expires_after(kAssetWriteTimeout);
      if (beast::iequals(head[http::field::expect], "100-continue")) {
        // curl and other clients wait for this before sending a large body.
        continue_ = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                       head.version());
        return http::async_write(stream_, *continue_,
                                 [self = shared_from_this()](beast::error_code write_ec, size_t) {
                                   self->continue_.reset();
                                   if (write_ec) return;
                                   self->ReadBody();
                                 });
      }
    }
    ReadBody();
  }

  void ReadBody() {
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&HttpSession::OnRead, shared_from_this()));
  }

  void OnRead(beast::error_code ec, size_t) {
    if (ec == http::error::end_of_stream) return DoClose();
    if (ec == http::error::body_limit || ec == http::error::header_limit) {
      Request req;
      req.version(11);
      req.keep_alive(false);
      return Send(PlainText(req,
                            ec == http::error::body_limit
                                ? http::status::payload_too_large
                                : http::status::request_header_fields_too_large,
                            "Request too large\n"));
    }
    if (ec) return;  // timeout, reset or malformed: just close
    Handle(parser_->release());
  }

  void Handle(Request req) {
    const LocalServer::Impl& s = *server_;
    // DNS rebinding: a page of another name resolving to 127.0.0.1 sends its own Host.
    if (!HostOk(req)) {
      return Send(PlainText(req, http::status::misdirected_request, "Unknown host\n"));
    }
    std::string_view target = req.target();
    if (target.empty() || target.front() != '/') {
      return Send(PlainText(req, http::status::bad_request, "Bad request target\n"));
    }
    std::string_view raw_path = target.substr(0, target.find('?'));
    std::optional<std::string> path = PercentDecode(raw_path);
    if (!path) return Send(PlainText(req, http::status::bad_request, "Bad request target\n"));
    if (s.options.media_only) return ServeMedia(req, *path);

    Access access = ReadAccess(req);
    const std::optional<std::string>& query_secret = access.query_secret;
    const std::string& other_params = access.other_params;
    const bool bearer = access.bearer;
    const bool cookie = access.cookie;
    if (query_secret) {
      if (!SecretEquals(s.secret, *query_secret) ||
          (req.method() != http::verb::get && req.method() != http::verb::head)) {
        return Send(PlainText(req, http::status::forbidden, kForbidden));
      }
      // Swap the secret in the address for a cookie, so it leaves the address bar and history.
      http::response<http::empty_body> res{http::status::see_other, req.version()};
      CommonHeaders(res, req);
      // Always a path on this server: "//host/..." or "/\\host" would send the browser away.
      std::string_view local = raw_path;
      while (!local.empty() && (local.front() == '/' || local.front() == '\\')) {
        local.remove_prefix(1);
      }
      std::string location = "/" + std::string(local);
      if (!other_params.empty()) (location += '?') += other_params;
      res.set(http::field::location, location);
      res.set(http::field::set_cookie,
              std::string(kCookieName) + "=" + s.secret + "; HttpOnly; SameSite=Strict; Path=/");
      res.set(http::field::cache_control, "no-store");
      res.set("Referrer-Policy", "no-referrer");
      res.content_length(0);
      return Send(std::move(res));
    }
    if (!cookie && !bearer) return Send(PlainText(req, http::status::forbidden, kForbidden));

    if (websocket::is_upgrade(req)) {
      if (*path != "/bridge") return Send(PlainText(req, http::status::not_found, "Not found\n"));
      if (!OriginOk(req, bearer)) {
        return Send(PlainText(req, http::status::forbidden, "Foreign origin\n"));
      }
      if (OpenWebSockets(*server_->hub) >= server_->options.max_websockets) {
        return Send(PlainText(req, http::status::service_unavailable,
                              "Too many windows are connected to Orvane\n"));
      }
      beast::get_lowest_layer(stream_).expires_never();
      std::make_shared<WsSession>(stream_.release_socket(), server_)->Run(std::move(req));
      return;
    }
    std::string asset_id;
    switch (ClassifyAssetPath(*path, &asset_id)) {
      case AssetPath::kOther:
        break;
      case AssetPath::kUpload:
        if (req.method() != http::verb::post) return SendWithAllow(req, "POST");
        if (!OriginOk(req, bearer)) {
          return Send(PlainText(req, http::status::forbidden, "Foreign origin\n"));
        }
        return Upload(std::move(req));
      case AssetPath::kMalformed:
        if (req.method() != http::verb::get && req.method() != http::verb::head) {
          return SendWithAllow(req);
        }
        return Send(PlainText(req, http::status::bad_request, "Bad asset id\n"));
      case AssetPath::kAsset:
        if (req.method() != http::verb::get && req.method() != http::verb::head) {
          return SendWithAllow(req);
        }
        return ServeAsset(req, std::move(asset_id));
    }
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
      return SendWithAllow(req);
    }
    if (*path == "/bridge") {
      return Send(PlainText(req, http::status::upgrade_required, "WebSocket only\n"));
    }
    ServeFile(req, *path);
  }

  // The secret's three forms in `req` (none checked against anything but the secret).
  Access ReadAccess(const Request& req) const {
    const LocalServer::Impl& s = *server_;
    Access access;
    access.host_ok = HostOk(req);
    std::string_view target = req.target();
    std::string_view raw_path = target.substr(0, target.find('?'));
    std::string_view query =
        raw_path.size() < target.size() ? target.substr(raw_path.size() + 1) : std::string_view();
    // The secret: a query parameter once (then a cookie), or a bearer token.
    bool& bearer = access.bearer;
    std::string_view authorization = req[http::field::authorization];
    if (authorization.starts_with("Bearer ")) {
      bearer = SecretEquals(s.secret, Trim(authorization.substr(7)));
    }
    bool& cookie = access.cookie;
    for (auto it = req.find(http::field::cookie);
         it != req.end() && it->name() == http::field::cookie; ++it) {
      std::string_view rest = it->value();
      while (!rest.empty() && !cookie) {
        size_t semi = rest.find(';');
        std::string_view pair = Trim(rest.substr(0, semi));
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == kCookieName) {
          cookie = SecretEquals(s.secret, Trim(pair.substr(eq + 1)));
        }
      }
    }
    std::optional<std::string>& query_secret = access.query_secret;
    std::string& other_params = access.other_params;
    for (std::string_view rest = query; !rest.empty();) {
      size_t amp = rest.find('&');
      std::string_view param = rest.substr(0, amp);
      rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
      if (param.starts_with("secret=")) {
        query_secret = PercentDecode(param.substr(7)).value_or(std::string());
      } else if (!param.empty()) {
        if (!other_params.empty()) other_params += '&';
        other_params += param;
      }
    }
    return access;
  }

  // DNS rebinding: a page of another name resolving to 127.0.0.1 sends its own Host.
  bool HostOk(const Request& req) const {
    std::string_view host = req[http::field::host];
    return host == server_->host_ip || host == server_->host_name;
  }

  // A browser always sends Origin with a WebSocket upgrade or a POST: it must be this server's.
  // A client without one (a script) must have used the bearer token, which no page can make a
  // browser send.
  bool OriginOk(const Request& req, bool bearer) const {
    auto origin = req.find(http::field::origin);
    if (origin == req.end()) return bearer;
    return origin->value() == server_->origin_ip || origin->value() == server_->origin_name;
  }

  void SendWithAllow(const Request& req, std::string_view allow = "GET, HEAD") {
    http::response<http::string_body> res{http::status::method_not_allowed, req.version()};
    CommonHeaders(res, req);
    res.set(http::field::allow, allow);
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.set(http::field::cache_control, "no-store");
    res.body() = "Method not allowed\n";
    res.prepare_payload();
    Send(std::move(res));
  }

  void ServeFile(const Request& req, const std::string& path) {
    LocalServer::Impl& s = *server_;
    const EmbeddedFile* file = FindEmbeddedFile(path);
    // Client-side routes (/s/<id>) are the page; a missing file with an extension is not.
    if (!file && !LastSegmentHasExtension(path)) file = FindEmbeddedFile("/index.html");
    if (!file) return Send(PlainText(req, http::status::not_found, "Not found\n"));
    Result<std::shared_ptr<const std::string>> bytes = s.FileBytes(*file);
    if (!bytes.ok()) {
      Log(LogLevel::kError, "Serving an embedded file failed", bytes.status().message());
      return Send(PlainText(req, http::status::internal_server_error, "Internal error\n"));
    }
    std::string_view type = ContentTypeFor(file->path);
    bool html = type.starts_with("text/html");
    bool head = req.method() == http::verb::head;

    if (html) {
      std::string nonce = NewCspNonce();
      std::string_view bridge[] = {s.bridge_ip, s.bridge_name};
      std::string body = AddScriptNonces(**bytes, nonce);
      http::response<http::string_body> res{http::status::ok, req.version()};
      CommonHeaders(res, req);
      res.set(http::field::content_type, type);
      res.set(http::field::cache_control, "no-cache");
      res.set("Content-Security-Policy",
              ContentSecurityPolicy(bridge, file->inline_script_hashes, nonce));
      res.set("Referrer-Policy", "no-referrer");
      res.content_length(body.size());
      if (!head) res.body() = std::move(body);
      return Send(std::move(res));
    }
    std::string_view cache = IsHashedAsset(file->path) ? "max-age=31536000, immutable" : "no-cache";
    if (head) {
      http::response<http::empty_body> res{http::status::ok, req.version()};
      CommonHeaders(res, req);
      res.set(http::field::content_type, type);
      res.set(http::field::cache_control, cache);
      res.content_length((*bytes)->size());
      return Send(std::move(res));
    }
    // The body points into the cache; `sending_` keeps it alive until the write completes.
    sending_ = *bytes;
    http::response<http::span_body<const char>> res{http::status::ok, req.version()};
    CommonHeaders(res, req);
    res.set(http::field::content_type, type);
    res.set(http::field::cache_control, cache);
    res.body() = beast::span<const char>(sending_->data(), sending_->size());
    res.prepare_payload();
    Send(std::move(res));
  }

  // GET/HEAD /asset/<id>: the open space's bytes (host/lib/asset_http.h has the rules). Only the
  // body's first part is read now; SendAssetReply streams the rest.
  void ServeAsset(const Request& req, std::string id, bool cross_origin = false) {
    AssetRequestHeaders headers{
        std::string(req[http::field::range]), std::string(req[http::field::if_range]),
        std::string(req[http::field::if_none_match]), req.method() == http::verb::head};
    Deliver deliver = AwaitEngine(req);
    AssetSpanPicker pick = AssetSpanFor(id, headers);
    server_->host->ReadAssetPart(id, std::move(pick),
                                 [id, headers = std::move(headers), deliver = std::move(deliver),
                                  cross_origin](Result<std::optional<AssetPart>> part) {
                                   AssetReply reply = ReplyForAsset(id, std::move(part), headers);
                                   if (cross_origin) {
                                     for (auto& [name, value] : reply.headers) {
                                       if (name == "Cross-Origin-Resource-Policy")
                                         value = "cross-origin";
                                     }
                                   }
                                   deliver(std::move(reply));
                                 });
  }

  // GET/HEAD /media/<secret>/<id> of a media_only server. The player asks from the app's page
  // with no cookie and no Origin, across origins: the secret in the path is what is checked,
  // and the answer may be read from another origin (a same-origin resource policy would stop
  // the player).
  void ServeMedia(const Request& req, std::string_view path) {
    constexpr std::string_view kPrefix = "/media/";
    std::string_view rest = path.starts_with(kPrefix) ? path.substr(kPrefix.size()) : "";
    size_t slash = rest.find('/');
    std::string id;
    if (slash == std::string_view::npos || !SecretEquals(server_->secret, rest.substr(0, slash)) ||
        ClassifyAssetPath(std::string(kAssetRoutePath) + "/" + std::string(rest.substr(slash + 1)),
                          &id) != AssetPath::kAsset) {
      return Send(PlainText(req, http::status::not_found, "Not found\n"));
    }
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
      return SendWithAllow(req);
    }
    ServeAsset(req, std::move(id), /*cross_origin=*/true);
  }

  // POST /asset: the body is the file (Handle has checked who asks).
  void Upload(Request req) {
    Result<std::string> name = UploadFileName(req[kFileNameHeader]);
    if (!name.ok()) return SendAssetReply(UploadRefusal(400, name.status().message()), req);
    std::string mime = UploadMimeType(req[http::field::content_type]);
    Deliver deliver = AwaitEngine(req);
    server_->host->ImportAsset(std::move(req.body()), std::move(*name), std::move(mime),
                               [deliver = std::move(deliver)](Result<std::string> imported) {
                                 deliver(ReplyForImport(imported));
                               });
  }

  // Answers the request being handled once the engine has (any thread), or with 503 when it
  // has not within kEngineTimeout.
  using Deliver = std::function<void(AssetReply)>;
  Deliver AwaitEngine(const Request& req) {
    pending_ = Pending{req.method() == http::verb::head, req.version(), req.keep_alive()};
    stream_.expires_never();
    return BackOnStrand<AssetReply>(
        [](HttpSession& self) {
          if (self.pending_)
            self.FinishAwait(PlainAssetReply(503, "Orvane did not answer in time"));
        },
        [](HttpSession& self, AssetReply reply) {
          if (self.pending_) self.FinishAwait(std::move(reply));
        });
  }

  // Begins a wait for the engine: answers a function for the engine side (any thread) that
  // runs `then` with its value on this session's strand, or `timeout` runs instead after
  // kEngineTimeout; whichever comes first wins, and a later wait makes both void. The waiting
  // timer holds the session; the engine side holds only a weak reference and reaches the
  // strand through the hub, like a WebSocket's replies.
  template <typename T>
  std::function<void(T)> BackOnStrand(void (*timeout)(HttpSession&),
                                      void (*then)(HttpSession&, T)) {
    const uint64_t serial = ++await_serial_;
    wait_timer_.expires_after(kEngineTimeout);
    wait_timer_.async_wait([self = shared_from_this(), serial, timeout](beast::error_code ec) {
      if (ec || self->await_serial_ != serial) return;
      ++self->await_serial_;
      timeout(*self);
    });
    std::weak_ptr<HttpSession> weak = weak_from_this();
    return [weak, hub = server_->hub, serial, then](T value) {
      // Engine loop thread.
      std::lock_guard<std::mutex> lock(hub->mu);
      if (!hub->open) return;
      if (std::shared_ptr<HttpSession> self = weak.lock()) {
        net::post(self->stream_.get_executor(),
                  [self, serial, then, value = std::move(value)]() mutable {
                    if (self->await_serial_ != serial) return;
                    ++self->await_serial_;
                    self->wait_timer_.cancel();
                    then(*self, std::move(value));
                  });
      }
    };
  }

  void FinishAwait(AssetReply reply) {
    Pending pending = *pending_;
    pending_.reset();
    SendAssetReply(std::move(reply), pending.head, pending.version, pending.keep_alive);
  }

  void SendAssetReply(AssetReply reply, const Request& req) {
    SendAssetReply(std::move(reply), req.method() == http::verb::head, req.version(),
                   req.keep_alive());
  }

  void SendAssetReply(AssetReply reply, bool head, unsigned version, bool keep_alive) {
    upload_slot_.reset();  // an upload's answer: its bytes are stored or dropped
    stream_.expires_after(kAssetWriteTimeout);
    auto fill = [&](auto& res) {
      CommonHeaders(res, keep_alive);
      for (const auto& [name, value] : reply.headers) res.set(name, value);
    };
    auto status = static_cast<http::status>(reply.status);
    if (head || reply.length == 0) {
      http::response<http::empty_body> res{status, version};
      fill(res);
      if (reply.status != 304) res.content_length(reply.length);
      return Send(std::move(res));
    }
    if (reply.rest() > 0) {
      auto streamed = std::make_unique<Streamed>();
      streamed->res.result(status);
      streamed->res.version(version);
      fill(streamed->res);
      streamed->res.content_length(reply.length);
      streamed->asset_id = std::move(reply.asset_id);
      streamed->next = reply.rest_offset;
      streamed->left = reply.rest();
      streamed->keep_alive = keep_alive;
      streamed_ = std::move(streamed);
      streamed_->serializer.emplace(streamed_->res);
      return WritePart(std::move(reply.bytes));
    }
    // The body is the reply's bytes; `sending_` keeps them until the write completes.
    sending_ = reply.bytes;
    http::response<http::span_body<const char>> res{status, version};
    fill(res);
    res.body() = beast::span<const char>(sending_->data(), sending_->size());
    res.prepare_payload();
    Send(std::move(res));
  }

  // A body longer than one part (kAssetChunkBytes): each part is read from the engine once the
  // peer has taken the one before, so the session holds one part at a time. A part that cannot
  // be read (the space closed, the file deleted meanwhile) ends the connection: the peer sees a
  // body shorter than its Content-Length, never wrong bytes.
  struct Streamed {
    http::response<http::buffer_body> res;
    std::optional<http::response_serializer<http::buffer_body>> serializer;  // over `res`
    std::string asset_id;
    int64_t next = 0;  // where the part after the one being written starts in the file
    size_t left = 0;   // body bytes not read yet
    bool keep_alive = false;
  };

  void WritePart(std::shared_ptr<const std::string> part) {
    Streamed& st = *streamed_;
    sending_ = std::move(part);
    st.res.body().data =
        sending_ && !sending_->empty() ? const_cast<char*>(sending_->data()) : nullptr;
    st.res.body().size = sending_ ? sending_->size() : 0;
    st.res.body().more = st.left > 0;
    stream_.expires_after(kAssetWriteTimeout);
    http::async_write(stream_, *st.serializer,
                      beast::bind_front_handler(&HttpSession::OnPartWritten, shared_from_this()));
  }

  void OnPartWritten(beast::error_code ec, size_t) {
    sending_.reset();
    if (ec == http::error::need_buffer) ec = {};  // the part is out; the body goes on
    if (ec) {
      streamed_.reset();
      return;
    }
    if (streamed_->serializer->is_done()) {
      bool keep_alive = streamed_->keep_alive;
      streamed_.reset();
      return keep_alive ? DoRead() : DoClose();
    }
    Streamed& st = *streamed_;
    const int64_t next = st.next;
    auto deliver = BackOnStrand<Result<std::optional<AssetPart>>>(
        [](HttpSession& self) { self.AbortStream("Orvane did not answer in time"); },
        [](HttpSession& self, Result<std::optional<AssetPart>> read) {
          self.OnPart(std::move(read));
        });
    server_->host->ReadAssetPart(st.asset_id, AssetChunkSpan(next, static_cast<int64_t>(st.left)),
                                 std::move(deliver));
  }

  void OnPart(Result<std::optional<AssetPart>> read) {
    if (!streamed_) return;
    Streamed& st = *streamed_;
    if (!read.ok()) return AbortStream(read.status().message());
    if (!read->has_value()) return AbortStream("the file is gone");
    AssetPart& part = **read;
    if (part.offset != st.next || part.bytes.empty() || part.bytes.size() > st.left) {
      return AbortStream("the file is shorter than it was");
    }
    st.next += static_cast<int64_t>(part.bytes.size());
    st.left -= part.bytes.size();
    WritePart(std::make_shared<const std::string>(std::move(part.bytes)));
  }

  void AbortStream(const std::string& why) {
    Log(LogLevel::kWarning, "Sending a file stopped", why);
    streamed_.reset();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  void Send(http::message_generator message) {
    bool keep_alive = message.keep_alive();
    beast::async_write(
        stream_, std::move(message),
        beast::bind_front_handler(&HttpSession::OnWrite, shared_from_this(), keep_alive));
  }

  void OnWrite(bool keep_alive, beast::error_code ec, size_t) {
    sending_.reset();
    if (ec) return;
    if (!keep_alive) return DoClose();
    DoRead();
  }

  // Ends the connection after the last response. What the peer still sends (the body of a
  // refused upload) is read and dropped for a moment first: closing a socket with unread data
  // resets the connection, and a reset can destroy the response before the peer has read it.
  void DoClose() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return;
    stream_.expires_after(kLingerTimeout);
    Linger(0);
  }

  void Linger(size_t dropped) {
    if (dropped > kLingerBytes) return;
    buffer_.consume(buffer_.size());
    stream_.async_read_some(buffer_.prepare(64 * 1024),
                            [self = shared_from_this(), dropped](beast::error_code ec, size_t n) {
                              if (!ec) self->Linger(dropped + n);
                            });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<const std::string> sending_;
  std::shared_ptr<http::response<http::empty_body>> continue_;  // "100 Continue" being written
  LocalServer::Impl* server_;
  // The request waiting for the engine (one at a time: nothing is read meanwhile).
  struct Pending {
    bool head;
    unsigned version;
    bool keep_alive;
  };
  std::optional<Pending> pending_;
  std::unique_ptr<Streamed> streamed_;  // a long asset body being sent
  // Held from an upload's header until its answer (or the session's end).
  struct UploadSlot {
    explicit UploadSlot(LocalServer::Impl* server) : server(server) { ++server->uploads; }
    ~UploadSlot() { --server->uploads; }
    UploadSlot(const UploadSlot&) = delete;
    UploadSlot& operator=(const UploadSlot&) = delete;
    LocalServer::Impl* server;
  };
  std::optional<UploadSlot> upload_slot_;
  uint64_t await_serial_ = 0;
  net::steady_timer wait_timer_{stream_.get_executor()};
};

size_t OpenWebSockets(Hub& hub) {
  std::lock_guard<std::mutex> lock(hub.mu);
  return static_cast<size_t>(
      std::count_if(hub.sockets.begin(), hub.sockets.end(), [](const std::weak_ptr<WsSession>& w) {
        std::shared_ptr<WsSession> s = w.lock();
        return s != nullptr && !s->closed();
      }));
}

}  // namespace

void LocalServer::Impl::DoAccept() {
  acceptor->async_accept(net::make_strand(*ioc),
                         beast::bind_front_handler(&LocalServer::Impl::OnAccept, this));
}

void LocalServer::Impl::OnAccept(beast::error_code ec, tcp::socket socket) {
  if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
  if (ec) {
    Log(LogLevel::kWarning, "Accepting a connection failed", ec.message());
  } else {
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    std::make_shared<HttpSession>(std::move(socket), this)->Run();
  }
  DoAccept();
}

void LocalServer::Impl::Sweep() {
  sweep_timer->expires_after(kSweepInterval);
  sweep_timer->async_wait([this](beast::error_code ec) {
    if (ec) return;
    {
      std::lock_guard<std::mutex> lock(hub->mu);
      std::erase_if(hub->sockets, [](const std::weak_ptr<WsSession>& w) { return w.expired(); });
      for (const std::weak_ptr<WsSession>& weak : hub->sockets) {
        if (std::shared_ptr<WsSession> socket = weak.lock()) {
          socket->PostIdleCheck(std::chrono::seconds(options.idle_timeout_seconds));
        }
      }
    }
    Sweep();
  });
}

LocalServer::LocalServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LocalServer::~LocalServer() { Stop(); }

int LocalServer::port() const { return impl_->port; }
const std::string& LocalServer::secret() const { return impl_->secret; }
size_t LocalServer::open_websockets() const { return OpenWebSockets(*impl_->hub); }
size_t LocalServer::uploads_in_progress() const { return impl_->uploads.load(); }

std::string LocalServer::origin() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port);
}

std::string LocalServer::media_base() const { return origin() + "/media/" + impl_->secret + "/"; }

std::string LocalServer::url() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?secret=" + impl_->secret;
}

Result<std::unique_ptr<LocalServer>> LocalServer::Start(EngineHost* host, ServeOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->host = host;
  impl->options = options;
  impl->secret = NewSecret();
  impl->ioc = std::make_unique<net::io_context>(1);
  impl->acceptor = std::make_unique<tcp::acceptor>(*impl->ioc);

  if (options.port < 0 || options.port > 65535) {
    return InvalidArgument("Port " + std::to_string(options.port) + " is not a port number");
  }
  tcp::endpoint endpoint(net::ip::address_v4::loopback(), static_cast<uint16_t>(options.port));
  beast::error_code ec;
  impl->acceptor->open(endpoint.protocol(), ec);
  if (!ec) impl->acceptor->set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) impl->acceptor->bind(endpoint, ec);
  if (ec == net::error::address_in_use) {
    return Status(ErrorKind::kUnavailable, "Port " + std::to_string(options.port) + " is in use");
  }
  if (!ec) impl->acceptor->listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    return Status(ErrorKind::kUnavailable, "Cannot listen on 127.0.0.1:" +
                                               std::to_string(options.port) + ": " + ec.message());
  }
  impl->port = impl->acceptor->local_endpoint(ec).port();
  if (ec) return Status(ErrorKind::kUnavailable, "Cannot listen: " + ec.message());

  std::string port = std::to_string(impl->port);
  impl->host_ip = "127.0.0.1:" + port;
  impl->host_name = "localhost:" + port;
  impl->origin_ip = "http://" + impl->host_ip;
  impl->origin_name = "http://" + impl->host_name;
  impl->bridge_ip = "ws://" + impl->host_ip;
  impl->bridge_name = "ws://" + impl->host_name;

  // Every event goes to every open socket, serialised once.
  impl->event_subscription =
      host->events()->Subscribe([hub = impl->hub](std::string_view event, const Json& data) {
        auto text = std::make_shared<std::string>();
        WriteJson(EventBus::Message(event, data), text.get());
        std::shared_ptr<const std::string> message = std::move(text);
        std::lock_guard<std::mutex> lock(hub->mu);
        if (!hub->open) return;
        for (const std::weak_ptr<WsSession>& weak : hub->sockets) {
          if (std::shared_ptr<WsSession> socket = weak.lock()) socket->PostLocked(message);
        }
      });

  impl->DoAccept();
  impl->sweep_timer = std::make_unique<net::steady_timer>(*impl->ioc);
  impl->Sweep();
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] {
    // Signals belong to the thread that waits for them (RunServe), never to this one.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;) {
      try {
        raw->ioc->run();
        return;
      } catch (const std::exception& e) {  // a handler's failure must not end the server
        Log(LogLevel::kError, "A connection failed", e.what());
      }
    }
  });
  return std::unique_ptr<LocalServer>(new LocalServer(std::move(impl)));
}

void LocalServer::Stop() {
  Impl& s = *impl_;
  if (s.stopped) return;
  s.stopped = true;
  s.host->events()->Unsubscribe(s.event_subscription);
  net::post(*s.ioc, [&s] {
    beast::error_code ec;
    s.acceptor->close(ec);
    std::lock_guard<std::mutex> lock(s.hub->mu);
    for (const std::weak_ptr<WsSession>& weak : s.hub->sockets) {
      if (std::shared_ptr<WsSession> socket = weak.lock()) socket->PostClose();
    }
  });
  // Give the close handshakes a moment, then stop whatever is left (idle HTTP connections).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard<std::mutex> lock(s.hub->mu);
      std::erase_if(s.hub->sockets, [](const std::weak_ptr<WsSession>& w) { return w.expired(); });
      if (s.hub->sockets.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  s.ioc->stop();
  s.thread.join();
  {
    std::lock_guard<std::mutex> lock(s.hub->mu);
    s.hub->open = false;
  }
  s.acceptor.reset();
  s.sweep_timer.reset();
  s.ioc.reset();  // destroys every connection still held by a pending handler
}

int RunServe(const ServeOptions& options, const DataDirEnv& env) {
  auto fail = [](const std::string& message) {
    std::cerr << "error while running Orvane: " << message << "\n";
    return 1;
  };
  // Block the stop signals before any thread starts, so every thread inherits the mask and
  // sigwait below is the only place they arrive.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  Result<std::unique_ptr<EngineHost>> host = EngineHost::Create(env);
  if (!host.ok()) return fail(host.status().message());
  (*host)->Start();
  Result<std::unique_ptr<LocalServer>> server = LocalServer::Start(host->get(), options);
  if (!server.ok()) {
    (void)(*host)->Shutdown();
    return fail(server.status().message());
  }
  std::cout << "Orvane is running at " << (*server)->url() << std::endl;

  int signal_number = 0;
  while (sigwait(&stop_signals, &signal_number) != 0) {
  }
  std::cerr << "Orvane is stopping\n";
  (*server)->Stop();
  Status saved = (*host)->Shutdown();
  if (!saved.ok()) return fail("the last changes could not be saved: " + saved.message());
  return 0;
}

}  // namespace orvane
