#include "engine/api/event_bus.h"

#include <utility>
#include <vector>

namespace orvane {

uint64_t EventBus::Subscribe(Sink sink) {
  std::lock_guard<std::mutex> lock(mu_);
  uint64_t id = next_id_++;
  sinks_.emplace(id, std::make_shared<Entry>(std::move(sink)));
  return id;
}

void EventBus::Unsubscribe(uint64_t id) {
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = sinks_.find(id);
    if (it == sinks_.end()) return;
    entry = std::move(it->second);
    sinks_.erase(it);
  }
  // Waits for a call under way (Emit holds entry->mu while the sink runs).
  std::lock_guard<std::mutex> lock(entry->mu);
  entry->active = false;
  entry->sink = nullptr;  // what the sink captured is released here, not by a late Emit
}

void EventBus::Emit(std::string_view event, const Json& data) {
  // The entries are copied so that Subscribe and Unsubscribe on other threads never wait for
  // a whole round of sinks, only for the one sink they end.
  std::vector<std::shared_ptr<Entry>> entries;
  {
    std::lock_guard<std::mutex> lock(mu_);
    entries.reserve(sinks_.size());
    for (const auto& [id, entry] : sinks_) entries.push_back(entry);
  }
  for (const std::shared_ptr<Entry>& entry : entries) {
    std::lock_guard<std::mutex> lock(entry->mu);
    if (entry->active) entry->sink(event, data);
  }
}

Json EventBus::Message(std::string_view event, const Json& data) {
  return Json::Object({{"event", event}, {"data", data}});
}

}  // namespace orvane
