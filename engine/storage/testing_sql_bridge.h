// Test helper: a SqlBridge that records every call and fails calls on demand.
//
// It wraps another bridge (usually the real SQL service over a temporary directory) and
// forwards each call unless a fault says otherwise. Every call is recorded, failed ones
// included, so a test can compare the exact SQL and parameters a store sent.
//
// Faults:
//  - FailCall(n, error): call number n (0-based, counting every Execute, Select and Destroy
//    since construction) fails with `error` without reaching the wrapped bridge.
//  - FailStatements(fragment, error, times): a statement whose SQL contains `fragment` fails
//    with `error`. In an Execute batch the statements before it are forwarded first (as one
//    Execute call), as the real service runs a batch up to its failing statement.
//
// Thread-safety: every method may be called from any thread.
#ifndef ORVANE_ENGINE_STORAGE_TESTING_SQL_BRIDGE_H_
#define ORVANE_ENGINE_STORAGE_TESTING_SQL_BRIDGE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/status.h"
#include "engine/storage/sql_bridge.h"

namespace orvane {

struct RecordedSqlCall {
  enum class Kind { kExecute, kSelect, kDestroy };
  Kind kind;
  // Execute: the batch; Select: its one statement; Destroy: none.
  std::vector<SqlStatement> statements;
};

// One line per statement: "execute SQL [params]" or "select SQL [params]", or "destroy".
// Parameters are written as NULL, 12, 1.5, 'text' (quotes doubled) and x'00ff' for bytes,
// separated by ", "; a call without parameters has no brackets. A batch of several statements
// gives one line each, marked "execute#i/n".
std::vector<std::string> DescribeCall(const RecordedSqlCall& call);

class RecordingSqlBridge final : public SqlBridge {
 public:
  // `inner` answers what is not failed. REQUIRES: non-null.
  explicit RecordingSqlBridge(std::shared_ptr<SqlBridge> inner);

  Result<std::vector<int64_t>> Execute(const std::vector<SqlStatement>& statements) override;
  Result<std::vector<SqlRow>> Select(std::string_view sql,
                                     const std::vector<SqlValue>& params) override;
  Status Destroy() override;

  // The calls recorded since construction or the last ClearCalls, in order.
  std::vector<RecordedSqlCall> calls() const;
  // DescribeCall of every recorded call, concatenated.
  std::vector<std::string> Log() const;
  void ClearCalls();
  // Calls made since construction (ClearCalls does not reset it).
  size_t call_count() const;

  static constexpr int kAlways = -1;
  void FailCall(size_t index, Status error);
  // Fails the next `times` statements containing `fragment` (kAlways: every one).
  void FailStatements(std::string fragment, Status error, int times = kAlways);
  void ClearFaults();

 private:
  struct TextFault {
    std::string fragment;
    Status error;
    int remaining;  // kAlways or a count > 0
  };
  // REQUIRES: mu_ held. Records the call and returns the fault for it, if any: the failing
  // statement's index (`*at`, 0 for Select) and its error.
  std::optional<Status> TakeFault(const RecordedSqlCall& call, size_t* at);

  const std::shared_ptr<SqlBridge> inner_;
  mutable std::mutex mu_;
  std::vector<RecordedSqlCall> calls_;
  size_t call_count_ = 0;
  std::map<size_t, Status> call_faults_;
  std::vector<TextFault> text_faults_;
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_TESTING_SQL_BRIDGE_H_
