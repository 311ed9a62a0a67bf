// A thread of its own for blocking work, fed through the Executor interface.
//
// One thread runs an EventLoop: tasks posted from any thread run there one at a time, in the
// order posted. That makes a WorkerThread a serial executor, which is what the workspace
// stores rely on for their queue (their SQL runs here, off the engine loop).
//
// Shutdown: the destructor lets every task posted before it ran (and every task those tasks
// post in turn) run to completion, then joins the thread. Nothing is dropped, so a store's
// queued writes reach the database before the program ends.
//
// Thread-safety: Post and InWorkerThread may be called from any thread. The destructor must
// not run on the worker thread itself, and nothing may Post once the destructor has started
// except the worker's own tasks.
#ifndef ORVANE_ENGINE_CORE_WORKER_THREAD_H_
#define ORVANE_ENGINE_CORE_WORKER_THREAD_H_

#include <thread>

#include "engine/core/event_loop.h"

namespace orvane {

class WorkerThread final : public Executor {
 public:
  // Starts the thread. The loop reads the system clock (nothing here sets timers).
  WorkerThread();
  // Runs every task already posted, then joins. REQUIRES: not called on the worker thread.
  ~WorkerThread() override;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  void Post(Task task) override;

  // Whether the calling thread is the worker thread.
  bool InWorkerThread() const { return loop_.InLoopThread(); }

 private:
  EventLoop loop_;
  std::thread thread_;
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_CORE_WORKER_THREAD_H_
