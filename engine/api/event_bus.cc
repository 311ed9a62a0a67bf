#include "engine/api/event_bus.h"

#include <utility>
#include <vector>

namespace orvane {

uint64_t EventBus::Subscribe(Sink sink) {
  std::lock_guard<std::mutex> lock(mu_);
  uint64_t id = next_id_++;
  sinks_.emplace(id, std::move(sink));
  return id;
}

void EventBus::Unsubscribe(uint64_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  sinks_.erase(id);
}

void EventBus::Emit(std::string_view event, const Json& data) {
  // Copy the sinks so one may unsubscribe (from another thread) while events go out.
  std::vector<Sink> sinks;
  {
    std::lock_guard<std::mutex> lock(mu_);
    sinks.reserve(sinks_.size());
    for (const auto& [id, sink] : sinks_) sinks.push_back(sink);
  }
  for (const Sink& sink : sinks) sink(event, data);
}

Json EventBus::Message(std::string_view event, const Json& data) {
  return Json::Object({{"event", event}, {"data", data}});
}

}  // namespace orvane
