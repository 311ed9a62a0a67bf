/*
 * Tests the write-fault hook at two levels. First the bridge alone over one that counts calls,
 * then through a whole EngineHost, where "test.failSaves" flips the switch, session.status events
 * carry the save error, and "session.retrySaves" writes again. HostDriver turns Submit's callbacks
 * into blocking calls and collects status events under a mutex so a test can wait for one.
 */
#include "host/lib/write_fault_bridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/test_dir.h"
#include "host/lib/engine_host.h"

namespace orvane {
namespace {

// Counts what reaches it and answers every call.
class CountingBridge final : public SqlBridge {
 public:
  Result<std::vector<int64_t>> Execute(const std::vector<SqlStatement>& statements) override {
    // Counts statements, not batches: the two-statement batch below adds 2.
    executed += statements.size();
    return std::vector<int64_t>(statements.size(), 0);
  }
  Result<std::vector<SqlRow>> Select(std::string_view, const std::vector<SqlValue>&) override {
    ++selected;
    return std::vector<SqlRow>{};
  }
  Status Destroy() override { return Status::Ok(); }
  size_t executed = 0;
  size_t selected = 0;
};

SqlStatement Sql(std::string text) { return SqlStatement{std::move(text), {}}; }

TEST(WriteFaultBridge, FailsWritesOnlyWhileOn) {
  auto inner = std::make_shared<CountingBridge>();
  auto faults = std::make_shared<WriteFaultSwitch>();
  WriteFaultBridge bridge(inner, faults);

  EXPECT_TRUE(bridge.Execute({Sql("BEGIN IMMEDIATE"), Sql("COMMIT")}).ok());
  EXPECT_EQ(inner->executed, 2u);

  faults->Set(true);
  Result<std::vector<int64_t>> refused = bridge.Execute({Sql("INSERT INTO t VALUES (1)")});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().message(), kForcedWriteFailure);
  EXPECT_EQ(inner->executed, 2u);  // nothing reached the database
  // A transaction begun before the switch can still be closed; reads go through.
  EXPECT_TRUE(bridge.Execute({Sql("ROLLBACK")}).ok());
  // A mixed batch is refused whole, so neither of its statements reaches the inner bridge.
  EXPECT_FALSE(bridge.Execute({Sql("ROLLBACK"), Sql("DELETE FROM t")}).ok());
  EXPECT_TRUE(bridge.Select("SELECT 1", {}).ok());
  // Two statements from the first batch plus the lone ROLLBACK.
  EXPECT_EQ(inner->executed, 3u);
  EXPECT_EQ(inner->selected, 1u);

  faults->Set(false);
  EXPECT_TRUE(bridge.Execute({Sql("INSERT INTO t VALUES (2)")}).ok());
}

// Drives an EngineHost as a transport would: requests in, replies and events out.
class HostDriver {
 public:
  explicit HostDriver(std::unique_ptr<EngineHost> host) : host_(std::move(host)) {
    // Runs on whichever thread publishes the event. Every event other than session.status is
    // ignored, and a null error is stored as "".
    host_->events()->Subscribe([this](std::string_view event, const Json& data) {
      if (event != "session.status") return;
      std::lock_guard<std::mutex> lock(mu_);
      statuses_.push_back(data["error"].is_null() ? "" : std::string(data["error"].AsString()));
      changed_.notify_all();
    });
    host_->Start();
  }
  // The shutdown status is dropped here; the tests check what was saved by reopening the data
  // directory instead.
  ~HostDriver() { (void)host_->Shutdown(); }

  Json Call(const std::string& cmd, const std::string& args = "{}") {
    auto reply = std::make_shared<std::promise<std::string>>();
    std::future<std::string> text = reply->get_future();
    // Every request uses id 1, which works only because Call waits for each reply before sending
    // the next. `args` is pasted in as raw text, so it must already be a JSON object.
    host_->Submit(R"({"id":1,"cmd":")" + cmd + R"(","args":)" + args + "}",
                  [reply](std::string r) { reply->set_value(std::move(r)); });
    // Blocks with no time limit until the reply comes.
    Result<Json> parsed = ParseJson(text.get());
    EXPECT_TRUE(parsed.ok());
    return parsed.ok() ? *parsed : Json();
  }

  // Waits until the last save status is `error` ("" for none); false if it never comes.
  bool WaitForStatus(const std::string& error) {
    std::unique_lock<std::mutex> lock(mu_);
    // Only the newest status counts: one that came and was replaced before this check is not seen.
    // Waits at most 20 seconds.
    return changed_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return !statuses_.empty() && statuses_.back() == error; });
  }

 private:
  std::unique_ptr<EngineHost> host_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<std::string> statuses_;
};

// The test directory as the data directory, with the other two fields empty.
DataDirEnv EnvFor(const TestDir& dir) { return DataDirEnv{dir.path(), "", ""}; }

TEST(EngineHostTestHooks, FailSavesIsRegisteredOnlyWithHooks) {
  TestDir dir;
  Result<std::unique_ptr<EngineHost>> plain = EngineHost::Create(EnvFor(dir), false);
  ASSERT_TRUE(plain.ok());
  EXPECT_FALSE((*plain)->table().Has("test.failSaves"));
  Result<std::unique_ptr<EngineHost>> hooked = EngineHost::Create(EnvFor(dir), true);
  ASSERT_TRUE(hooked.ok());
  EXPECT_TRUE((*hooked)->table().Has("test.failSaves"));
}

TEST(EngineHostTestHooks, ForcedSaveFailureShowsInTheStatusAndRetryRecovers) {
  TestDir dir;
  {
    Result<std::unique_ptr<EngineHost>> created = EngineHost::Create(EnvFor(dir), true);
    ASSERT_TRUE(created.ok());
    HostDriver driver(std::move(*created));
    ASSERT_TRUE(driver.Call("space.open")["ok"].AsBool());
    ASSERT_TRUE(driver.Call("test.failSaves", R"({"on":true})")["ok"].AsBool());
    ASSERT_TRUE(driver.Call("canvas.addSticky")["ok"].AsBool());
    // Adding a sticky triggers a save, which the switch refuses, and the status event reports
    // kForcedWriteFailure.
    EXPECT_TRUE(driver.WaitForStatus(kForcedWriteFailure));

    ASSERT_TRUE(driver.Call("test.failSaves", R"({"on":false})")["ok"].AsBool());
    ASSERT_TRUE(driver.Call("session.retrySaves")["ok"].AsBool());
    // "" means the latest status carries no error, that is, the retry wrote everything.
    EXPECT_TRUE(driver.WaitForStatus(""));
  }
  // The sticky made while writes failed was saved by the retry.
  Result<std::unique_ptr<EngineHost>> reopened = EngineHost::Create(EnvFor(dir), false);
  ASSERT_TRUE(reopened.ok());
  HostDriver driver(std::move(*reopened));
  Json snapshot = driver.Call("document.snapshot");
  ASSERT_TRUE(snapshot["ok"].AsBool());
  // The one item is the sticky that was added while writes failed.
  EXPECT_EQ(snapshot["result"]["root"]["items"].size(), 1u);
}

}  // namespace
}  // namespace orvane
