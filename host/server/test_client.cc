/*
 * Implements blocking loopback HTTP and WebSocket test clients on Boost.Beast by running each
 * asynchronous operation on a private io_context under a timeout. TestHttpRequest opens one
 * connection per call, writes one request with keep-alive off, and parses one response into a
 * TestHttpReply. TestBridgeClient keeps its io_context, WebSocket stream and read buffer in Impl.
 * Connect performs the upgrade handshake, after which Send, Receive and Close each drive one
 * operation through RunWithTimeout on that same context.
 */
#include "host/server/test_client.h"

#include <strings.h>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>

namespace orvane {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr auto kTimeout = std::chrono::seconds(10);

// Runs one asynchronous operation to completion or for at most 10 s; on timeout the socket
// is closed (which cancels the operation) and the result is timed_out. Asio's blocking calls
// ignore SO_RCVTIMEO, hence this.
template <class Start>
beast::error_code RunWithTimeout(net::io_context& ioc, tcp::socket& socket, Start start) {
  beast::error_code result = net::error::timed_out;
  bool done = false;
  start([&](beast::error_code ec, auto&&...) {
    result = ec;
    done = true;
  });
  // A context whose earlier run ran out of work stays stopped, so without restart run_for would
  // return at once and every call would time out.
  ioc.restart();
  ioc.run_for(kTimeout);
  if (!done) {
    beast::error_code ignored;
    // Closing the socket cancels the pending operation. Running the context again lets its handler
    // finish before this function returns, since the handler captures result and done by
    // reference.
    socket.close(ignored);
    ioc.restart();
    ioc.run();
    return net::error::timed_out;
  }
  return result;
}

Status Connect(tcp::socket& socket, int port) {
  beast::error_code ec;
  socket.connect(tcp::endpoint(net::ip::address_v4::loopback(), static_cast<uint16_t>(port)), ec);
  if (ec) return IoError("connect: " + ec.message());
  // A failure to set no_delay is ignored: ec is overwritten but not checked.
  socket.set_option(tcp::no_delay(true), ec);
  return Status::Ok();
}

// Names match case-insensitively, so "Content-Length" matches "content-length".
bool HasHeader(const TestHeaders& headers, const char* wanted) {
  for (const auto& [name, value] : headers) {
    if (strcasecmp(name.c_str(), wanted) == 0) return true;
  }
  return false;
}

bool HasHost(const TestHeaders& headers) { return HasHeader(headers, "host"); }

}  // namespace

std::string TestHttpReply::Header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    // The lengths are compared first because strncasecmp over n.size() alone would let "Content"
    // match "Content-Type".
    if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0) return v;
  }
  return "";
}

Result<TestHttpReply> TestHttpRequest(int port, std::string_view method, std::string_view target,
                                      const TestHeaders& headers, std::string body) {
  net::io_context ioc;
  tcp::socket socket(ioc);
  ORVANE_RETURN_IF_ERROR(Connect(socket, port));
  http::request<http::string_body> req;
  req.method_string(method);
  req.target(target);
  req.version(11);
  // A caller's own Host header replaces the default one rather than being sent alongside it.
  if (!HasHost(headers)) req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  // insert rather than set, so duplicate caller headers are all sent.
  for (const auto& [name, value] : headers) req.insert(name, value);
  req.keep_alive(false);
  req.body() = std::move(body);
  // prepare_payload derives Content-Length from the body; it is skipped when the caller supplied
  // one, so a length that does not match the body can be sent.
  if (!HasHeader(headers, "content-length")) req.prepare_payload();
  beast::error_code ec;
  ec = RunWithTimeout(ioc, socket, [&](auto handler) { http::async_write(socket, req, handler); });
  if (ec) return IoError("write: " + ec.message());
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // 64 << 20 is 67108864 bytes (64 MiB) of response body.
  parser.body_limit(64 << 20);
  // A HEAD reply announces a length with no body, so the parser must be told not to wait for body
  // bytes.
  if (method == "HEAD") parser.skip(true);
  ec = RunWithTimeout(ioc, socket,
                      [&](auto handler) { http::async_read(socket, buffer, parser, handler); });
  if (ec) return IoError("read: " + ec.message());
  TestHttpReply reply;
  reply.status = static_cast<int>(parser.get().result_int());
  // Fields are copied in the order received, with duplicates kept.
  for (const auto& field : parser.get()) {
    reply.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  reply.body = std::move(parser.get().body());
  return reply;
}

struct TestBridgeClient::Impl {
  net::io_context ioc;
  websocket::stream<tcp::socket> ws{ioc};
  beast::flat_buffer buffer;
};

TestBridgeClient::TestBridgeClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TestBridgeClient::~TestBridgeClient() = default;

Result<std::unique_ptr<TestBridgeClient>> TestBridgeClient::Connect(int port,
                                                                    const TestHeaders& headers,
                                                                    std::string_view target) {
  auto impl = std::make_unique<Impl>();
  ORVANE_RETURN_IF_ERROR(orvane::Connect(impl->ws.next_layer(), port));
  std::string host = "127.0.0.1:" + std::to_string(port);
  for (const auto& [name, value] : headers) {
    // The last Host header in `headers` becomes the handshake's host argument; the decorator below
    // skips Host so it is not set twice.
    if (strcasecmp(name.c_str(), "host") == 0) host = value;
  }
  impl->ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& req) {
    for (const auto& [name, value] : headers) {
      if (strcasecmp(name.c_str(), "host") != 0) req.set(name, value);
    }
  }));
  // Zero lifts Beast's message size limit, so large server messages are accepted.
  impl->ws.read_message_max(0);
  websocket::response_type res;
  beast::error_code ec;
  ec = RunWithTimeout(impl->ioc, impl->ws.next_layer(),
                      [&](auto handler) { impl->ws.async_handshake(res, host, target, handler); });
  if (ec) {
    // A status of 0 means no response was read, and 101 is a successful upgrade; any other status
    // is a refusal.
    if (res.result_int() != 0 && res.result_int() != 101) {
      return IoError("upgrade refused: " + std::to_string(res.result_int()));
    }
    return IoError("handshake: " + ec.message());
  }
  impl->ws.text(true);
  return std::unique_ptr<TestBridgeClient>(new TestBridgeClient(std::move(impl)));
}

Status TestBridgeClient::Send(std::string_view text) {
  beast::error_code ec;
  ec = RunWithTimeout(impl_->ioc, impl_->ws.next_layer(), [&](auto handler) {
    impl_->ws.async_write(net::buffer(text.data(), text.size()), handler);
  });
  if (ec) return IoError("send: " + ec.message());
  return Status::Ok();
}

Result<std::string> TestBridgeClient::Receive() {
  beast::error_code ec;
  // Cleared so each call returns only the next message.
  impl_->buffer.clear();
  ec = RunWithTimeout(impl_->ioc, impl_->ws.next_layer(),
                      [&](auto handler) { impl_->ws.async_read(impl_->buffer, handler); });
  // The server sent a close frame; its code is reported.
  if (ec == websocket::error::closed) {
    return IoError("closed " + std::to_string(impl_->ws.reason().code));
  }
  if (ec) return IoError("receive: " + ec.message());
  return beast::buffers_to_string(impl_->buffer.data());
}

void TestBridgeClient::Close() {
  beast::error_code ec;
  // The result is dropped: Close reports no failure, timeout included.
  RunWithTimeout(impl_->ioc, impl_->ws.next_layer(), [&](auto handler) {
    impl_->ws.async_close(websocket::close_code::normal, handler);
  });
}

}  // namespace orvane
