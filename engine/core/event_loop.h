// The engine's event loop: one thread runs every engine task, so engine code needs no locks.
//
// Tasks are posted from any thread and run in the order posted. Timers are deadlines on the
// injected Clock's monotonic reading. With the SystemClock, Run() sleeps until the next task
// or deadline. With a ManualClock, tests call RunUntilIdle() after moving the clock: it runs
// every posted task and every timer whose deadline has passed, without sleeping.
//
// Thread-safety: Post() and Stop() may be called from any thread; everything else only on
// the loop thread (the thread inside Run() or RunUntilIdle()).
#ifndef ORVANE_ENGINE_CORE_EVENT_LOOP_H_
#define ORVANE_ENGINE_CORE_EVENT_LOOP_H_

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/clock.h"

namespace orvane {

using Task = std::function<void()>;

// Where deferred work goes. The engine's types take an Executor so they can be driven by the
// EventLoop in the program and in tests alike.
class Executor {
 public:
  virtual ~Executor() = default;
  // Runs `task` later on the executor's thread, after the current task.
  virtual void Post(Task task) = 0;
};

using TimerId = uint64_t;

class EventLoop final : public Executor {
 public:
  // `clock` must outlive the loop.
  explicit EventLoop(Clock* clock = SystemClock::Get());
  ~EventLoop() override;
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  Clock* clock() const { return clock_; }

  void Post(Task task) override;

  // Runs `task` once, `delay_ms` after now. Returns an id for CancelTimer. Loop thread only.
  TimerId SetTimer(int64_t delay_ms, Task task);
  // Cancels a pending timer; unknown or fired ids are ignored. Loop thread only.
  void CancelTimer(TimerId id);
  // Number of timers not yet fired or cancelled.
  size_t PendingTimers() const;

  // Runs tasks and timers until Stop(). The calling thread becomes the loop thread.
  void Run();
  // Asks Run() to return after the current task. Any thread.
  void Stop();

  // Runs posted tasks and due timers, including the ones they post, until nothing is ready.
  // Returns the number of tasks and timers run. Does not sleep.
  size_t RunUntilIdle();

  // Whether the calling thread is inside Run() or RunUntilIdle() of this loop.
  bool InLoopThread() const;

 private:
  struct Impl;
  void Arm();
  void FireDueTimers(size_t* ran);
  std::unique_ptr<Impl> impl_;
  Clock* clock_;
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_CORE_EVENT_LOOP_H_
