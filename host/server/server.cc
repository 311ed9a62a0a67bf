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
#include <pthread.h>
#include <signal.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <iostream>
#include <string>
#include <utility>

#include "engine/api/event_bus.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "host/server/access.h"
#include "host/server/server_internal.h"
#include "host/server/ws_session.h"

namespace orvane {

using namespace serve_detail;  // NOLINT(build/namespaces): this file is the server's own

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
    StartHttpSession(std::move(socket), this);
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

  impl->names = NamesForPort(impl->port);
  impl->bridge_ip = "ws://" + impl->names.host_ip;
  impl->bridge_name = "ws://" + impl->names.host_name;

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
