/*
 * Drives EventLoop with a ManualClock to check that posted tasks run in order, nested posts
 * included, and that timers follow the clock: same-deadline order, cancelling and chaining. Also
 * runs the loop on the real clock until another thread stops it.
 */
#include "engine/core/event_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace orvane {
namespace {

TEST(EventLoop, RunsPostedTasksInOrderIncludingNestedPosts) {
  ManualClock clock;
  EventLoop loop(&clock);
  std::string trace;
  loop.Post([&] {
    trace += "a";
    loop.Post([&] { trace += "c"; });
  });
  loop.Post([&] { trace += "b"; });
  // Three tasks run: a and b, then c, which a posted while running, so c comes after b.
  EXPECT_EQ(loop.RunUntilIdle(), 3u);
  EXPECT_EQ(trace, "abc");
}

TEST(EventLoop, TimersFollowTheManualClock) {
  ManualClock clock;
  EventLoop loop(&clock);
  std::string trace;
  loop.SetTimer(400, [&] { trace += "save;"; });
  TimerId cancelled = loop.SetTimer(100, [&] { trace += "never;"; });
  loop.SetTimer(400, [&] { trace += "second;"; });  // same deadline: in the order set
  loop.SetTimer(5000, [&] {
    trace += "retry;";
    loop.SetTimer(0, [&] { trace += "chained;"; });
  });
  loop.CancelTimer(cancelled);
  loop.CancelTimer(9999);  // unknown ids are ignored

  // At +399 nothing is due. At +400 both 400 ms timers fire in the order set. After 10000 more,
  // retry fires, and the 0 ms timer it sets fires in the same RunUntilIdle call.
  clock.Advance(399);
  loop.RunUntilIdle();
  EXPECT_EQ(trace, "");
  clock.Advance(1);
  loop.RunUntilIdle();
  EXPECT_EQ(trace, "save;second;");
  clock.Advance(10000);
  loop.RunUntilIdle();
  EXPECT_EQ(trace, "save;second;retry;chained;");
  EXPECT_EQ(loop.PendingTimers(), 0u);
}

// Uses the system clock. The stopper thread spins until both timers have fired, then calls Stop
// from outside the loop thread.
TEST(EventLoop, RunSleepsUntilTimersAndStopsFromAnotherThread) {
  EventLoop loop;
  std::atomic<int> fired{0};
  std::atomic<bool> in_loop{false};
  loop.Post([&] {
    in_loop = loop.InLoopThread();
    loop.SetTimer(20, [&] {
      ++fired;
      loop.SetTimer(1, [&] { ++fired; });
    });
  });
  std::thread stopper([&] {
    while (fired.load() < 2) std::this_thread::yield();
    loop.Stop();
  });
  loop.Run();
  stopper.join();
  EXPECT_TRUE(in_loop.load());
  EXPECT_EQ(fired.load(), 2);
  // ThreadMark has restored the mark on leaving Run, so the test thread is no longer the loop
  // thread.
  EXPECT_FALSE(loop.InLoopThread());
}

}  // namespace
}  // namespace orvane
