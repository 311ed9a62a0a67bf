// One WebSocket on /bridge of `orvane serve` (see server.cc for the server's shape).
#ifndef ORVANE_HOST_SERVER_WS_SESSION_H_
#define ORVANE_HOST_SERVER_WS_SESSION_H_

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/log.h"
#include "host/server/server_internal.h"

namespace orvane::serve_detail {

namespace websocket = beast::websocket;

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

}  // namespace orvane::serve_detail

#endif  // ORVANE_HOST_SERVER_WS_SESSION_H_
