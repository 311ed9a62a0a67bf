// Events the engine pushes to every connected interface ({"event", "data"} on the wire):
// document patches, save status. Each transport subscribes once and forwards what it hears.
//
// Thread-safety: Emit, Subscribe and Unsubscribe may be called from any thread. A sink runs
// on the emitting thread (the engine loop) and must not block or call back into the bus.
//
// Lifetime guarantee: once Unsubscribe(id) has returned, sink `id` is not running and never
// runs again, so a sink may capture state that its owner destroys right after unsubscribing.
// Unsubscribe waits for a call of the sink already under way on another thread.
// REQUIRES: Unsubscribe is not called from inside a sink (it would wait for itself).
#ifndef ORVANE_ENGINE_API_EVENT_BUS_H_
#define ORVANE_ENGINE_API_EVENT_BUS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/core/json.h"

namespace orvane {

class EventBus {
 public:
  using Sink = std::function<void(std::string_view event, const Json& data)>;

  uint64_t Subscribe(Sink sink);
  // Removes the sink and waits for a call of it in progress; unknown ids are ignored.
  void Unsubscribe(uint64_t id);
  void Emit(std::string_view event, const Json& data);

  // The wire form of an event: {"event": name, "data": data}.
  static Json Message(std::string_view event, const Json& data);

 private:
  // One subscription. `mu` is held while the sink runs; `active` turns false under it when
  // the subscription ends, so a sink never starts after Unsubscribe.
  struct Entry {
    explicit Entry(Sink s) : sink(std::move(s)) {}
    std::mutex mu;
    bool active = true;
    Sink sink;
  };

  std::mutex mu_;
  uint64_t next_id_ = 1;
  std::map<uint64_t, std::shared_ptr<Entry>> sinks_;
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_API_EVENT_BUS_H_
