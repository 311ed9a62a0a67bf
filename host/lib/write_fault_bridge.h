// A test hook: a SqlBridge that makes writes fail while a shared switch is on, so tests of the
// interfaces can see how a failing save looks and recovers.
//
// While on, every Execute batch fails without reaching the wrapped bridge, except a batch of
// nothing but ROLLBACK statements: a store that began a transaction before the switch was
// turned on must still be able to close it. Select and Destroy always pass through.
//
// Only the engine host makes these, and only when test hooks are enabled (ORVANE_TEST_HOOKS=1).
//
// Thread-safety: the switch may be flipped from any thread; the bridge may be called from any
// thread (calls are serialised by the wrapped bridge).
#ifndef ORVANE_HOST_LIB_WRITE_FAULT_BRIDGE_H_
#define ORVANE_HOST_LIB_WRITE_FAULT_BRIDGE_H_

#include <atomic>
#include <memory>

#include "engine/storage/sql_bridge.h"

namespace orvane {

class WriteFaultSwitch {
 public:
  void Set(bool on) { on_.store(on); }
  bool on() const { return on_.load(); }

 private:
  std::atomic<bool> on_{false};
};

// The error every refused write reports.
inline constexpr char kForcedWriteFailure[] = "Writing to the database failed (forced by a test).";

class WriteFaultBridge final : public SqlBridge {
 public:
  // REQUIRES: both non-null.
  WriteFaultBridge(std::shared_ptr<SqlBridge> inner,
                   std::shared_ptr<const WriteFaultSwitch> faults);

  Result<std::vector<int64_t>> Execute(const std::vector<SqlStatement>& statements) override;
  Result<std::vector<SqlRow>> Select(std::string_view sql,
                                     const std::vector<SqlValue>& params) override;
  // A read: always forwarded.
  Result<std::string> ReadBlob(std::string_view table, std::string_view column, int64_t rowid,
                               int64_t offset, int64_t length) override {
    return inner_->ReadBlob(table, column, rowid, offset, length);
  }
  Status Destroy() override;

 private:
  const std::shared_ptr<SqlBridge> inner_;
  const std::shared_ptr<const WriteFaultSwitch> faults_;
};

}  // namespace orvane

#endif  // ORVANE_HOST_LIB_WRITE_FAULT_BRIDGE_H_
