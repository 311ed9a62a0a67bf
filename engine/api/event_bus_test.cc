#include "engine/api/event_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace orvane {
namespace {

TEST(EventBus, DeliversToEverySinkUntilUnsubscribed) {
  EventBus bus;
  int a = 0, b = 0;
  uint64_t first = bus.Subscribe([&](std::string_view, const Json&) { ++a; });
  bus.Subscribe([&](std::string_view, const Json&) { ++b; });
  bus.Emit("e", Json());
  bus.Unsubscribe(first);
  bus.Unsubscribe(first);  // a second time is harmless
  bus.Emit("e", Json());
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
}

// The transport's sink captures state on its owner's stack (host/lib/rpc.cc): once Unsubscribe
// returns, that state is gone, so a sink already running on the engine thread must have
// finished by then.
TEST(EventBus, UnsubscribeWaitsForASinkUnderWay) {
  EventBus bus;
  std::mutex mu;
  std::condition_variable cv;
  bool started = false;
  std::atomic<bool> unsubscribed{false};
  std::atomic<bool> ran_after_unsubscribe{false};
  uint64_t id = bus.Subscribe([&](std::string_view, const Json&) {
    {
      std::lock_guard<std::mutex> lock(mu);
      started = true;
    }
    cv.notify_all();
    // Stay inside the sink a while; with the guarantee broken, Unsubscribe returns meanwhile.
    for (int i = 0; i < 50 && !unsubscribed; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (unsubscribed) ran_after_unsubscribe = true;
  });
  std::thread emitter([&] { bus.Emit("e", Json()); });
  {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return started; });
  }
  bus.Unsubscribe(id);
  unsubscribed = true;
  emitter.join();
  EXPECT_FALSE(ran_after_unsubscribe);
}

TEST(EventBus, UnsubscribeReleasesWhatTheSinkHolds) {
  EventBus bus;
  auto state = std::make_shared<int>(0);
  uint64_t id = bus.Subscribe([state](std::string_view, const Json&) { ++*state; });
  bus.Emit("e", Json());
  EXPECT_EQ(state.use_count(), 2);
  bus.Unsubscribe(id);
  EXPECT_EQ(state.use_count(), 1);
  EXPECT_EQ(*state, 1);
}

}  // namespace
}  // namespace orvane
