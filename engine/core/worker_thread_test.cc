#include "engine/core/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace orvane {
namespace {

TEST(WorkerThread, RunsTasksInPostOrderOnItsOwnThread) {
  WorkerThread worker;
  EXPECT_FALSE(worker.InWorkerThread());
  std::string trace;  // touched only on the worker until the future is ready
  std::thread::id ran_on;
  bool saw_worker = false;
  for (char c : std::string("abcdefgh")) worker.Post([&trace, c] { trace += c; });
  std::promise<void> done;
  worker.Post([&] {
    ran_on = std::this_thread::get_id();
    saw_worker = worker.InWorkerThread();
    done.set_value();
  });
  done.get_future().wait();
  EXPECT_EQ(trace, "abcdefgh");
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_TRUE(saw_worker);
}

TEST(WorkerThread, DestructorRunsEveryQueuedTaskAndTheirFollowUps) {
  std::atomic<int> ran{0};
  std::string trace;
  // The first task holds the worker until a moment after the destructor has most likely
  // queued its stop, so the other tasks, and the one the last of them posts, come behind it.
  // The assertions hold whatever the interleaving.
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::thread releaser([&release] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.set_value();
  });
  {
    WorkerThread worker;
    worker.Post([gate] { gate.wait(); });
    for (int i = 0; i < 100; ++i) {
      worker.Post([&, i] {
        ++ran;
        if (i == 99) {
          worker.Post([&] {
            trace += "follow-up";
            ++ran;
          });
        }
      });
    }
  }
  releaser.join();
  EXPECT_EQ(ran.load(), 101);
  EXPECT_EQ(trace, "follow-up");
}

}  // namespace
}  // namespace orvane
