// Test helpers for code that talks to a WorkspaceStorage: run the store's asynchronous calls
// to completion on a test's EventLoop.
//
// Tests give the store the same EventLoop (with a ManualClock) as its io and reply executor;
// these helpers start a call, run the loop until nothing is ready, and return what the call
// reported.
#ifndef ORVANE_ENGINE_STORAGE_TESTING_STORAGE_H_
#define ORVANE_ENGINE_STORAGE_TESTING_STORAGE_H_

#include <functional>
#include <optional>
#include <utility>

#include "engine/core/event_loop.h"
#include "engine/core/status.h"
#include "engine/storage/workspace_storage.h"

namespace orvane {

// Calls `start` with a callback, runs `loop` until idle and returns the callback's value; an
// internal error when the callback never ran.
template <typename T>
Result<T> Await(EventLoop& loop, const std::function<void(std::function<void(Result<T>)>)>& start) {
  std::optional<Result<T>> out;
  start([&out](Result<T> result) { out.emplace(std::move(result)); });
  loop.RunUntilIdle();
  if (!out.has_value()) return InternalError("the call never reported");
  return std::move(*out);
}

inline Status AwaitStatus(EventLoop& loop,
                          const std::function<void(std::function<void(Status)>)>& start) {
  std::optional<Status> out;
  start([&out](Status status) { out.emplace(std::move(status)); });
  loop.RunUntilIdle();
  if (!out.has_value()) return InternalError("the call never reported");
  return std::move(*out);
}

// One transaction on `storage` run to completion.
template <typename T>
Result<T> RunTx(EventLoop& loop, WorkspaceStorage& storage,
                std::function<Result<T>(StorageTx&)> body) {
  return Await<T>(loop, [&](std::function<void(Result<T>)> done) {
    storage.Run<T>(std::move(body), std::move(done));
  });
}

inline Status Transact(EventLoop& loop, WorkspaceStorage& storage, WorkspaceStorage::Body body) {
  return AwaitStatus(loop, [&](std::function<void(Status)> done) {
    storage.Transaction(std::move(body), std::move(done));
  });
}

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_TESTING_STORAGE_H_
