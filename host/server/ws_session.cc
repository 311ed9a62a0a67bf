/*
 * Counts the hub's WebSocket sessions that are still alive and not closed, under the hub's mutex,
 * skipping expired weak entries.
 */
#include "host/server/ws_session.h"

#include <algorithm>

namespace orvane::serve_detail {

size_t OpenWebSockets(Hub& hub) {
  std::lock_guard<std::mutex> lock(hub.mu);
  return static_cast<size_t>(
      std::count_if(hub.sockets.begin(), hub.sockets.end(), [](const std::weak_ptr<WsSession>& w) {
        std::shared_ptr<WsSession> s = w.lock();
        return s != nullptr && !s->closed();
      }));
}

}  // namespace orvane::serve_detail
