/*
 * Wraps another SqlBridge and, while the shared switch is on, refuses Execute batches before they
 * reach it. A non-empty batch of only "ROLLBACK" statements still passes; Select, ReadBlob and
 * Destroy always forward.
 */
#include "host/lib/write_fault_bridge.h"

#include <algorithm>
#include <utility>

namespace orvane {

WriteFaultBridge::WriteFaultBridge(std::shared_ptr<SqlBridge> inner,
                                   std::shared_ptr<const WriteFaultSwitch> faults)
    : inner_(std::move(inner)), faults_(std::move(faults)) {}

Result<std::vector<int64_t>> WriteFaultBridge::Execute(
    const std::vector<SqlStatement>& statements) {
  // The match is on the exact text, so "rollback" or "ROLLBACK;" is refused. An empty batch is
  // refused too.
  const bool only_rollback =
      !statements.empty() && std::all_of(statements.begin(), statements.end(),
                                         [](const SqlStatement& s) { return s.sql == "ROLLBACK"; });
  if (faults_->on() && !only_rollback) return DatabaseError(kForcedWriteFailure);
  return inner_->Execute(statements);
}

Result<std::vector<SqlRow>> WriteFaultBridge::Select(std::string_view sql,
                                                     const std::vector<SqlValue>& params) {
  return inner_->Select(sql, params);
}

Status WriteFaultBridge::Destroy() { return inner_->Destroy(); }

}  // namespace orvane
