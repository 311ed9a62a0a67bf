// The workspace store's connection against the commands' connection of the same database:
// the real store on its own thread, the commands through the service, as the engine runs them.
#include "host/db/sql_service_bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/test_dir.h"
#include "engine/core/worker_thread.h"
#include "engine/storage/sql_workspace_store.h"

namespace orvane {
namespace {

using ::testing::HasSubstr;

// A guard against a hang, not a timing: every wait below ends at once in a working program.
constexpr auto kHang = std::chrono::seconds(60);

// Runs each task at once, on the posting thread.
class DirectExecutor final : public Executor {
 public:
  void Post(Task task) override { task(); }
};

// Passes every call through and lets the test see when the store's "BEGIN IMMEDIATE" starts
// and when it has returned.
class WatchedBridge final : public SqlBridge {
 public:
  explicit WatchedBridge(std::shared_ptr<SqlBridge> inner) : inner_(std::move(inner)) {}

  Result<std::vector<int64_t>> Execute(const std::vector<SqlStatement>& statements) override {
    const bool begin = statements.size() == 1 && statements[0].sql == "BEGIN IMMEDIATE";
    if (begin) Mark(&begin_started_);
    Result<std::vector<int64_t>> result = inner_->Execute(statements);
    if (begin) Mark(&begin_returned_);
    return result;
  }
  Result<std::vector<SqlRow>> Select(std::string_view sql,
                                     const std::vector<SqlValue>& params) override {
    return inner_->Select(sql, params);
  }
  Status Destroy() override { return inner_->Destroy(); }

  bool WaitBeginStarted(std::chrono::milliseconds at_most) {
    return Wait(&begin_started_, at_most);
  }
  bool WaitBeginReturned(std::chrono::milliseconds at_most) {
    return Wait(&begin_returned_, at_most);
  }

 private:
  void Mark(bool* flag) {
    std::lock_guard<std::mutex> lock(mu_);
    *flag = true;
    changed_.notify_all();
  }
  bool Wait(bool* flag, std::chrono::milliseconds at_most) {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, at_most, [flag] { return *flag; });
  }

  std::shared_ptr<SqlBridge> inner_;
  std::mutex mu_;
  std::condition_variable changed_;
  bool begin_started_ = false;
  bool begin_returned_ = false;
};

class StoreAndCommandsTest : public ::testing::Test {
 protected:
  StoreAndCommandsTest()
      : service_([this]() -> Result<std::string> { return dir_.path(); }),
        bridge_(std::make_shared<WatchedBridge>(
            std::make_shared<SqlServiceBridge>(&service_, std::nullopt))) {}

  void SetUp() override {
    std::promise<Result<std::unique_ptr<SqlWorkspaceStore>>> opened;
    SqlWorkspaceStore::Open(bridge_, &storage_thread_, &direct_,
                            [&opened](Result<std::unique_ptr<SqlWorkspaceStore>> store) {
                              opened.set_value(std::move(store));
                            });
    std::future<Result<std::unique_ptr<SqlWorkspaceStore>>> ready = opened.get_future();
    ASSERT_EQ(ready.wait_for(kHang), std::future_status::ready);
    Result<std::unique_ptr<SqlWorkspaceStore>> store = ready.get();
    ASSERT_TRUE(store.ok()) << store.status().ToString();
    store_ = std::move(store).value();
    // The commands' own table in the same database.
    ASSERT_TRUE(Command({"CREATE TABLE t(x)"}).ok());
  }

  // Starts a store transaction on the storage thread; the future holds its outcome.
  std::future<Status> StartTransaction(WorkspaceStorage::Body body) {
    auto done = std::make_shared<std::promise<Status>>();
    std::future<Status> result = done->get_future();
    store_->Transaction(std::move(body), [done](Status status) { done->set_value(status); });
    return result;
  }

  // One `sql_execute` of the commands, on the calling thread.
  Result<std::vector<int64_t>> Command(const std::vector<std::string>& sql) {
    std::vector<SqlStatement> statements;
    for (const std::string& text : sql) statements.push_back({text, {}});
    return service_.Execute(std::nullopt, statements);
  }
  // The single value of a query run by the commands.
  SqlValue CommandValue(const std::string& sql) {
    Result<std::vector<SqlRow>> rows = service_.Select(std::nullopt, sql, {});
    if (!rows.ok() || rows->empty() || rows->front().empty()) return SqlValue("no value");
    return rows->front().front().second;
  }

  static Json Record(int version) {
    return Json::Object({{"id", "default"}, {"version", version}});
  }

  TestDir dir_;
  SqlService service_;
  DirectExecutor direct_;
  std::shared_ptr<WatchedBridge> bridge_;
  WorkerThread storage_thread_;  // stops (after its tasks) before the service goes
  std::unique_ptr<SqlWorkspaceStore> store_;
};

// A transaction the commands began in one request and have not committed yet: the store's
// save waits for it instead of failing or running inside it, then lands; the commands' writes,
// committed later, stay too.
TEST_F(StoreAndCommandsTest, StoreSaveWaitsForAnOpenCommandTransaction) {
  ASSERT_TRUE(Command({"BEGIN IMMEDIATE"}).ok());
  ASSERT_TRUE(Command({"INSERT INTO t VALUES (1)"}).ok());

  std::future<Status> saved =
      StartTransaction([](StorageTx& tx) { return tx.PutWorkspaceRecord(Record(1)); });
  ASSERT_TRUE(bridge_->WaitBeginStarted(kHang));
  // Give the save the chance to run into the commands' transaction. It must still be waiting
  // for the lock then; sharing the commands' connection, it would have failed at once.
  EXPECT_FALSE(bridge_->WaitBeginReturned(std::chrono::milliseconds(300)));
  Result<std::vector<int64_t>> committed = Command({"COMMIT"});
  ASSERT_TRUE(committed.ok()) << committed.status().ToString();

  ASSERT_EQ(saved.wait_for(kHang), std::future_status::ready);
  Status status = saved.get();
  EXPECT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ(CommandValue("SELECT count(*) FROM t"), SqlValue(int64_t{1}));
  EXPECT_EQ(CommandValue("SELECT record FROM workspace"), SqlValue(Record(1).Dump()));
}

// Commands sent while the store's transaction is open are not part of it: they do not see its
// writes, their ROLLBACK finds no transaction of theirs and undoes nothing of the store's, and
// a write of theirs waits for the store's commit and then lands as well.
TEST_F(StoreAndCommandsTest, CommandsStayOutOfTheStoresTransaction) {
  std::optional<SqlValue> seen_inside;
  std::optional<Status> rollback;
  std::future<Result<std::vector<int64_t>>> command_write;
  std::future<Status> saved = StartTransaction([&](StorageTx& tx) -> Status {
    ORVANE_RETURN_IF_ERROR(tx.PutWorkspaceRecord(Record(2)));
    seen_inside = CommandValue("SELECT count(*) FROM workspace");
    rollback = Command({"ROLLBACK"}).status();
    command_write =
        std::async(std::launch::async, [this] { return Command({"INSERT INTO t VALUES (2)"}); });
    return Status::Ok();
  });
  ASSERT_EQ(saved.wait_for(kHang), std::future_status::ready);
  Status status = saved.get();
  EXPECT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ(seen_inside, SqlValue(int64_t{0}));
  ASSERT_TRUE(rollback.has_value());
  EXPECT_THAT(rollback->message(), HasSubstr("no transaction is active"));
  ASSERT_TRUE(command_write.valid());
  ASSERT_EQ(command_write.wait_for(kHang), std::future_status::ready);
  Result<std::vector<int64_t>> written = command_write.get();
  EXPECT_TRUE(written.ok()) << written.status().ToString();

  EXPECT_EQ(CommandValue("SELECT record FROM workspace"), SqlValue(Record(2).Dump()));
  EXPECT_EQ(CommandValue("SELECT count(*) FROM t"), SqlValue(int64_t{1}));
}

// `sql_destroy` of the database the store has open deletes nothing; once the store is gone it
// deletes the files as before. The store's own destroy still works.
TEST_F(StoreAndCommandsTest, DestroyIsRefusedWhileTheStoreHasTheDatabaseOpen) {
  std::future<Status> saved =
      StartTransaction([](StorageTx& tx) { return tx.PutWorkspaceRecord(Record(3)); });
  ASSERT_EQ(saved.wait_for(kHang), std::future_status::ready);
  ASSERT_TRUE(saved.get().ok());
  const std::string file = dir_ / "quorvel.sqlite";

  Status refused = service_.Destroy(std::nullopt);
  EXPECT_EQ(refused.kind(), ErrorKind::kUnavailable);
  EXPECT_EQ(refused.message(), kDatabaseInUse);
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(FileExists(file + "-wal"));
  std::future<Status> again =
      StartTransaction([](StorageTx& tx) { return tx.PutWorkspaceRecord(Record(4)); });
  ASSERT_EQ(again.wait_for(kHang), std::future_status::ready);
  EXPECT_TRUE(again.get().ok());
  EXPECT_EQ(CommandValue("SELECT record FROM workspace"), SqlValue(Record(4).Dump()));

  // Another database is not held.
  ASSERT_TRUE(service_.Execute("other", {}).ok());
  EXPECT_TRUE(service_.Destroy("other").ok());

  // The store's destroy closes its connection first, then deletes.
  std::promise<Status> destroyed;
  store_->Destroy([&destroyed](Status status) { destroyed.set_value(status); });
  std::future<Status> destroy_done = destroyed.get_future();
  ASSERT_EQ(destroy_done.wait_for(kHang), std::future_status::ready);
  Status destroy_status = destroy_done.get();
  EXPECT_TRUE(destroy_status.ok()) << destroy_status.ToString();
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(FileExists(file + "-wal"));
  EXPECT_TRUE(service_.Destroy(std::nullopt).ok());
}

// A bridge that is gone no longer holds its database.
TEST(SqlServiceBridgeLifetime, ClosingTheBridgeReleasesTheDatabase) {
  TestDir dir;
  SqlService service([&]() -> Result<std::string> { return dir.path(); });
  auto bridge = std::make_unique<SqlServiceBridge>(&service, "space-2");
  EXPECT_TRUE(service.Destroy("space-2").ok());  // nothing opened yet
  ASSERT_TRUE(bridge->Execute({{"CREATE TABLE r(x)", {}}}).ok());
  EXPECT_EQ(service.Destroy("space-2").message(), kDatabaseInUse);
  bridge.reset();
  EXPECT_TRUE(service.Destroy("space-2").ok());
  EXPECT_FALSE(FileExists(dir / "quorvel-space-2.sqlite"));
}

}  // namespace
}  // namespace orvane
