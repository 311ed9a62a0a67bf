// Test helper: one space's database over the real SQL service in a temporary directory,
// reached through a recording, fault-injecting bridge, with a manual-clock EventLoop as both
// the store's io and reply executor (so RunUntilIdle runs every store task to completion).
#ifndef ORVANE_ENGINE_STORAGE_TESTING_SQL_SPACE_H_
#define ORVANE_ENGINE_STORAGE_TESTING_SQL_SPACE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/event_loop.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/test_dir.h"
#include "engine/storage/sql_workspace_store.h"
#include "engine/storage/testing_sql_bridge.h"
#include "engine/storage/testing_storage.h"
#include "host/db/sql_service.h"
#include "host/db/sql_service_bridge.h"

namespace orvane {

class SqlSpaceTest : public ::testing::Test {
 protected:
  SqlSpaceTest()
      : loop_(&clock_),
        service_([this]() -> Result<std::string> { return dir_.path(); }),
        raw_(std::make_shared<SqlServiceBridge>(&service_, std::nullopt)),
        bridge_(std::make_shared<RecordingSqlBridge>(raw_)) {
    SetLogSink([this](LogLevel, std::string_view message, std::string_view detail) {
      logged_.push_back(std::string(message) + ": " + std::string(detail));
    });
  }
  ~SqlSpaceTest() override { SetLogSink(nullptr); }

  // A new store object on the same database, as a new run of the program would open it.
  std::shared_ptr<WorkspaceStorage> OpenStore() {
    Result<std::unique_ptr<SqlWorkspaceStore>> store = Await<std::unique_ptr<SqlWorkspaceStore>>(
        loop_, [&](std::function<void(Result<std::unique_ptr<SqlWorkspaceStore>>)> done) {
          SqlWorkspaceStore::Open(bridge_, &loop_, &loop_, std::move(done));
        });
    EXPECT_TRUE(store.ok()) << store.status().ToString();
    if (!store.ok()) return nullptr;
    return std::shared_ptr<WorkspaceStorage>(std::move(store).value());
  }

  // Recorded statements (DescribeCall lines) containing `fragment`.
  size_t CountStatements(std::string_view fragment) const {
    std::vector<std::string> lines = bridge_->Log();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
      return line.find(fragment) != std::string::npos;
    }));
  }

  // Log lines ("sentence: detail") starting with `sentence`.
  size_t CountLogged(std::string_view sentence) const {
    return static_cast<size_t>(std::count_if(logged_.begin(), logged_.end(), [&](const auto& l) {
      return std::string_view(l).substr(0, sentence.size()) == sentence;
    }));
  }

  // Moves the clock in steps of at most `step_ms`, running what falls due at each step.
  void Advance(int64_t ms, int64_t step_ms = 1000) {
    while (ms > 0) {
      int64_t step = std::min(ms, step_ms);
      clock_.Advance(step);
      loop_.RunUntilIdle();
      ms -= step;
    }
  }

  ManualClock clock_;
  EventLoop loop_;
  TestDir dir_;
  SqlService service_;
  std::shared_ptr<SqlServiceBridge> raw_;
  std::shared_ptr<RecordingSqlBridge> bridge_;
  std::vector<std::string> logged_;
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_TESTING_SQL_SPACE_H_
