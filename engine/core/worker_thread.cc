#include "engine/core/worker_thread.h"

#include <cassert>
#include <utility>

namespace orvane {

WorkerThread::WorkerThread()
    : loop_(SystemClock::Get()), thread_([this] {
        loop_.Run();
        // Stop() ends Run() after the stop task; whatever the earlier tasks posted behind it
        // still runs here, on the same thread, before the thread ends.
        loop_.RunUntilIdle();
      }) {}

WorkerThread::~WorkerThread() {
  assert(!InWorkerThread());
  // Posted behind every task already queued, so those run first.
  loop_.Post([this] { loop_.Stop(); });
  thread_.join();
}

void WorkerThread::Post(Task task) { loop_.Post(std::move(task)); }

}  // namespace orvane
