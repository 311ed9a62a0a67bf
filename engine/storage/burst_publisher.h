// Change notification for the engine's observable stores: one delivery per burst.
//
// A burst is the run of changes made before control returns to the executor. The first
// change of a burst posts one delivery task; the delivery hands each subscriber the snapshot
// it last delivered and the current one, however many changes happened in between. When the
// burst ended where it began (the current snapshot is the one last delivered), nothing is
// delivered.
//
// `Snapshot` is a cheap-to-copy value with `bool SameAs(const Snapshot&) const` telling
// identical snapshots apart without comparing contents (Json, or a store's own snapshot).
//
// Thread-safety: not thread-safe; everything, the delivery included, runs on the executor's
// thread (the engine loop).
#ifndef ORVANE_ENGINE_STORAGE_BURST_PUBLISHER_H_
#define ORVANE_ENGINE_STORAGE_BURST_PUBLISHER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/event_loop.h"

namespace orvane {

using SubscriptionId = uint64_t;

template <typename Snapshot>
class BurstPublisher {
 public:
  // Called with the snapshot delivered before (the initial one at first) and the current one.
  using Listener = std::function<void(const Snapshot& previous, const Snapshot& current)>;

  // `executor` must outlive the publisher. A delivery still queued when the publisher is
  // destroyed does nothing.
  BurstPublisher(Executor* executor, Snapshot initial)
      : executor_(executor), core_(std::make_shared<Core>(std::move(initial))) {}
  BurstPublisher(const BurstPublisher&) = delete;
  BurstPublisher& operator=(const BurstPublisher&) = delete;

  // Ids are never reused. A listener added during a delivery hears from the next one on.
  SubscriptionId Subscribe(Listener listener) {
    SubscriptionId id = ++core_->next_id;
    core_->listeners.emplace(id, std::make_shared<Listener>(std::move(listener)));
    return id;
  }

  // Unknown ids are ignored. A listener removed during a delivery is not called by it (if it
  // has not been called yet).
  void Unsubscribe(SubscriptionId id) { core_->listeners.erase(id); }

  // Records `current` as the newest snapshot and makes sure a delivery is queued.
  void Publish(Snapshot current) {
    core_->current = std::move(current);
    if (core_->pending) return;
    core_->pending = true;
    executor_->Post([weak = std::weak_ptr<Core>(core_)] {
      if (std::shared_ptr<Core> core = weak.lock()) Deliver(*core);
    });
  }

 private:
  struct Core {
    explicit Core(Snapshot initial) : delivered(initial), current(std::move(initial)) {}
    Snapshot delivered;
    Snapshot current;
    bool pending = false;
    SubscriptionId next_id = 0;
    std::map<SubscriptionId, std::shared_ptr<Listener>> listeners;
  };

  static void Deliver(Core& core) {
    // Changes made by listeners start the next burst.
    core.pending = false;
    if (core.current.SameAs(core.delivered)) return;
    Snapshot previous = std::move(core.delivered);
    core.delivered = core.current;
    Snapshot current = core.current;
    std::vector<SubscriptionId> ids;
    ids.reserve(core.listeners.size());
    for (const auto& entry : core.listeners) ids.push_back(entry.first);
    for (SubscriptionId id : ids) {
      auto it = core.listeners.find(id);
      if (it == core.listeners.end()) continue;
      std::shared_ptr<Listener> listener = it->second;  // survives its own Unsubscribe
      (*listener)(previous, current);
    }
  }

  Executor* executor_;
  std::shared_ptr<Core> core_;
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_BURST_PUBLISHER_H_
