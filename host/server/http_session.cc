// The HTTP side of `orvane serve`: one HttpSession per connection (see server.cc for the
// server's shape).
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/websocket.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/percent.h"
#include "host/lib/asset_http.h"
#include "host/server/access.h"
#include "host/server/server_internal.h"
#include "host/server/ws_session.h"

namespace orvane::serve_detail {
namespace {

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

// The header fields of `req` that the access rules (access.h) read.
RequestHead HeadOf(const Request& req) {
  RequestHead head;
  head.target = req.target();
  head.host = req[http::field::host];
  auto origin = req.find(http::field::origin);
  if (origin != req.end()) head.origin = origin->value();
  head.authorization = req[http::field::authorization];
  for (auto it = req.find(http::field::cookie);
       it != req.end() && it->name() == http::field::cookie; ++it) {
    head.cookies.push_back(it->value());
  }
  return head;
}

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
      const RequestHead fields = HeadOf(head);
      Access access = ReadAccess(fields, server_->secret, server_->names);
      if (!access.host_ok) {
        return Send(PlainText(head, http::status::misdirected_request, "Unknown host\n"));
      }
      if (access.query_secret || (!access.bearer && !access.cookie)) {
        return Send(PlainText(head, http::status::forbidden, kForbidden));
      }
      if (!OriginOk(fields.origin, access.bearer, server_->names)) {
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
    const RequestHead fields = HeadOf(req);
    if (!HostOk(fields.host, s.names)) {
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

    Access access = ReadAccess(fields, s.secret, s.names);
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
      if (!OriginOk(fields.origin, bearer, s.names)) {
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
        if (!OriginOk(fields.origin, bearer, s.names)) {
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

}  // namespace

void StartHttpSession(tcp::socket&& socket, LocalServer::Impl* server) {
  std::make_shared<HttpSession>(std::move(socket), server)->Run();
}

}  // namespace orvane::serve_detail
