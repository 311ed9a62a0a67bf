// `orvane serve`: the interface and the command bridge for a browser, over HTTP and a
// WebSocket on the loopback address.
//
// Who may talk to it: only a client that knows the per-launch secret (printed once at start).
// A browser proves it with the cookie set when the printed address is first opened; scripts
// send "Authorization: Bearer <secret>". The Host header must name this server (a page from a
// rebinding DNS name is refused), and a browser's WebSocket must come from this server's own
// origin. A refused request never reaches the engine.
//
// Besides the interface's files and /bridge: GET /asset/<id> answers the open space's asset
// bytes and POST /asset stores an uploaded file (host/lib/asset_http.h); an upload is refused
// (Host, secret, Origin, size) from its header, before its body is read.
//
// Threads: one I/O thread runs every connection; commands run on the engine loop
// (EngineHost::Submit) and their replies come back to the connection's strand.
#ifndef ORVANE_HOST_SERVER_SERVE_H_
#define ORVANE_HOST_SERVER_SERVE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/status.h"
#include "host/lib/app_config.h"
#include "host/lib/asset_http.h"

namespace orvane {

class EngineHost;

struct ServeOptions {
  // 0 picks a free port.
  int port = 0;
  // One WebSocket message (request) at most this long; a longer one closes the socket with
  // 1009 before anything reaches the engine.
  size_t max_message_bytes = 16 << 20;
  // A connection whose unsent replies and events exceed either bound is not reading: it is
  // disconnected rather than buffered without end.
  size_t max_queued_messages = 1024;
  size_t max_queued_bytes = 64 << 20;
  // Requests of one connection running at once, and their bytes; further frames are not read
  // until replies drain (at least one request is always let through). Together with
  // max_message_bytes and max_websockets this bounds what clients can make the server hold.
  size_t max_in_flight = 256;
  size_t max_in_flight_bytes = 32 << 20;
  // WebSockets open at once; a further one is refused with 503 before its handshake.
  size_t max_websockets = 64;
  // A WebSocket on which nothing was read or written for this long is closed (checked every
  // 10 s).
  int idle_timeout_seconds = 300;
  // HTTP request bodies and headers. A body over its limit is refused with 413 from its
  // Content-Length, before it is read; uploads (POST /asset) have a limit of their own.
  size_t max_http_body_bytes = 1 << 20;
  size_t max_upload_bytes = kMaxUploadBytes;
  // Uploads received or being stored at once (each holds its file in memory until stored); a
  // further one is refused (BusyUploadReply) from its header, before its body is read.
  size_t max_uploads = kMaxUploadsAtOnce;
  uint32_t max_http_header_bytes = 16 << 10;
  // A server for a media player that can send neither a cookie nor a header (the desktop
  // window's, which cannot read the app's own scheme): it answers only GET and HEAD
  // /media/<secret>/<asset id> (media_base() + id), with the asset route's rules and byte
  // ranges, and 404 to everything else. The secret in the address is the only credential, so
  // the address is given to the app's page alone.
  bool media_only = false;
};

// The server on an engine that already runs. Start() binds 127.0.0.1 and starts the I/O
// thread; the destructor (or Stop()) closes every socket and joins it. The engine is the
// caller's and must outlive this object; shut it down after Stop().
class LocalServer {
 public:
  // Fails with kUnavailable ("Port 8123 is in use", ...) when the port cannot be bound.
  // REQUIRES: `host` was started.
  static Result<std::unique_ptr<LocalServer>> Start(EngineHost* host, ServeOptions options);

  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Stops accepting, closes WebSockets with 1001 (going away) and joins the I/O thread; a
  // reply the engine produces afterwards is dropped. Idempotent. Not on the I/O thread.
  void Stop();

  int port() const;
  // 32 random bytes, base64url without padding. Show it only as part of url().
  const std::string& secret() const;
  // "http://127.0.0.1:PORT/?secret=SECRET"
  std::string url() const;
  // With media_only: "http://127.0.0.1:PORT/media/SECRET/", to which an asset id is added.
  std::string media_base() const;
  // "http://127.0.0.1:PORT", for a page's security policy.
  std::string origin() const;
  // WebSockets connected and not closed by either side. Any thread.
  size_t open_websockets() const;
  // Uploads holding one of the max_uploads slots (their header read, not yet answered).
  size_t uploads_in_progress() const;

  struct Impl;

 private:
  explicit LocalServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The whole `orvane serve` command: builds the engine, starts the server, prints
// "Orvane is running at <url>" as the only line on standard output, waits for SIGINT or
// SIGTERM, then stops the server and shuts the engine down (final save). Returns the exit
// status; failures are reported on standard error as "error while running Orvane: ...".
int RunServe(const ServeOptions& options, const DataDirEnv& env);

}  // namespace orvane

#endif  // ORVANE_HOST_SERVER_SERVE_H_
