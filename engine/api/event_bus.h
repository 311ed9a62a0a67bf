// Events the engine pushes to every connected interface ({"event", "data"} on the wire):
// document patches, save status. Each transport subscribes once and forwards what it hears.
//
// Thread-safety: Emit, Subscribe and Unsubscribe may be called from any thread; a sink runs
// on the emitting thread (the engine loop) and must not block or call back into the bus.
#ifndef ORVANE_ENGINE_API_EVENT_BUS_H_
#define ORVANE_ENGINE_API_EVENT_BUS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/core/json.h"

namespace orvane {

class EventBus {
 public:
  using Sink = std::function<void(std::string_view event, const Json& data)>;

  uint64_t Subscribe(Sink sink);
  void Unsubscribe(uint64_t id);
  void Emit(std::string_view event, const Json& data);

  // The wire form of an event: {"event": name, "data": data}.
  static Json Message(std::string_view event, const Json& data);

 private:
  std::mutex mu_;
  uint64_t next_id_ = 1;
  std::map<uint64_t, Sink> sinks_;
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_API_EVENT_BUS_H_
