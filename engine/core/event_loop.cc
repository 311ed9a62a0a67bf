/*
 * Runs posted tasks on a Boost.Asio io_context and keeps its own timers on the injected Clock.
 * Timers sit in a map ordered by (deadline, id), with a reverse map from id to deadline so that
 * cancelling needs only the id. Run arms one steady_timer for the earliest deadline and re-arms it
 * after each firing. RunUntilIdle instead polls the io_context and fires due timers until a pass
 * makes no progress, so a ManualClock loop never sleeps. ThreadMark records which thread is inside
 * Run or RunUntilIdle, for InLoopThread.
 */
#include "engine/core/event_loop.h"

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <map>
#include <thread>
#include <utility>

namespace orvane {

namespace asio = boost::asio;

struct EventLoop::Impl {
  asio::io_context io;
  asio::steady_timer wake{io};
  // (deadline, id) -> task; ids grow, so equal deadlines fire in the order set.
  std::map<std::pair<int64_t, TimerId>, Task> timers;
  // The reverse index lets CancelTimer find the key in `timers` from an id alone. Both maps must
  // always gain and lose a timer together.
  std::map<TimerId, int64_t> deadline_of;
  TimerId next_id = 1;
  // Atomic because InLoopThread may be asked from any thread while the loop thread sets or clears
  // the mark.
  std::atomic<std::thread::id> loop_thread{};
  bool running = false;
};

EventLoop::EventLoop(Clock* clock) : impl_(std::make_unique<Impl>()), clock_(clock) {}

EventLoop::~EventLoop() = default;

void EventLoop::Post(Task task) { asio::post(impl_->io, std::move(task)); }

namespace {
// Marks the calling thread as the loop thread for its scope and restores the previous value on
// exit, so a loop run from inside another keeps the outer mark afterwards.
struct ThreadMark {
  std::atomic<std::thread::id>& slot;
  std::thread::id prev;
  explicit ThreadMark(std::atomic<std::thread::id>& s)
      : slot(s), prev(s.exchange(std::this_thread::get_id())) {}
  ~ThreadMark() { slot.store(prev); }
};
}  // namespace

TimerId EventLoop::SetTimer(int64_t delay_ms, Task task) {
  if (delay_ms < 0) delay_ms = 0;
  TimerId id = impl_->next_id++;
  int64_t deadline = clock_->MonotonicMs() + delay_ms;
  impl_->timers.emplace(std::make_pair(deadline, id), std::move(task));
  impl_->deadline_of.emplace(id, deadline);
  // Re-arms only when Run is active and the new timer is now the earliest one. Otherwise the wait
  // already armed covers an earlier deadline, and its handler re-arms afterwards.
  if (impl_->running && impl_->timers.begin()->first.second == id) Arm();
  return id;
}

void EventLoop::FireDueTimers(size_t* ran) {
  // One at a time: a timer may set or cancel others.
  while (!impl_->timers.empty()) {
    auto it = impl_->timers.begin();
    // The map is ordered by deadline, so the first timer that is not yet due means no later one is
    // due either.
    if (it->first.first > clock_->MonotonicMs()) break;
    // The task is moved out and both map entries are erased before it runs, so the task may set or
    // cancel timers without invalidating `it`.
    Task task = std::move(it->second);
    impl_->deadline_of.erase(it->first.second);
    impl_->timers.erase(it);
    task();
    ++*ran;
  }
}

void EventLoop::Arm() {
  if (impl_->timers.empty()) {
    impl_->wake.cancel();
    return;
  }
  int64_t wait = impl_->timers.begin()->first.first - clock_->MonotonicMs();
  // An overdue deadline gives a negative wait, which is clamped to 0 so the timer fires at once.
  impl_->wake.expires_after(std::chrono::milliseconds(wait < 0 ? 0 : wait));
  impl_->wake.async_wait([this](const boost::system::error_code& ec) {
    if (ec) return;  // re-armed or cancelled
    size_t ran = 0;
    FireDueTimers(&ran);
    Arm();
  });
}

void EventLoop::CancelTimer(TimerId id) {
  auto it = impl_->deadline_of.find(id);
  if (it == impl_->deadline_of.end()) return;
  impl_->timers.erase({it->second, id});
  impl_->deadline_of.erase(it);
}

size_t EventLoop::PendingTimers() const { return impl_->timers.size(); }

size_t EventLoop::RunUntilIdle() {
  ThreadMark mark(impl_->loop_thread);
  size_t ran = 0;
  while (true) {
    // poll() leaves the io_context stopped once it runs out of ready work, so each pass must
    // restart it first.
    impl_->io.restart();
    size_t n = impl_->io.poll();
    ran += n;
    size_t before = ran;
    FireDueTimers(&ran);
    // Stops only after a pass that ran no posted task and no timer. A task posted by a timer, or a
    // timer set by a task, triggers another pass.
    if (n == 0 && ran == before) break;
  }
  return ran;
}

void EventLoop::Run() {
  ThreadMark mark(impl_->loop_thread);
  impl_->running = true;
  // The work guard keeps run() from returning while no task is queued, so only Stop() ends Run.
  auto guard = asio::make_work_guard(impl_->io);
  impl_->io.restart();
  Arm();
  impl_->io.run();
  // The wait armed during this Run is cancelled, so a later poll runs its handler with an error
  // instead of firing timers from it.
  impl_->wake.cancel();
  impl_->running = false;
}

void EventLoop::Stop() { impl_->io.stop(); }

bool EventLoop::InLoopThread() const {
  return impl_->loop_thread.load() == std::this_thread::get_id();
}

}  // namespace orvane
