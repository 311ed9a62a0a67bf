#include "host/lib/engine_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "engine/core/json.h"
#include "engine/core/test_dir.h"

namespace orvane {
namespace {

// A guard against a hang, not a timing: every reply below comes at once in a working program.
constexpr auto kHang = std::chrono::seconds(60);

// One engine over a data directory, driven by request texts as `orvane rpc` sends them.
class EngineRpc {
 public:
  explicit EngineRpc(const std::string& data_dir) {
    Result<std::unique_ptr<EngineHost>> host =
        EngineHost::Create(DataDirEnv{.override_dir = data_dir}, /*test_hooks=*/false);
    EXPECT_TRUE(host.ok()) << host.status().ToString();
    if (!host.ok()) return;
    host_ = std::move(host).value();
    host_->Start();
  }
  // Closes the space; everything confirmed must be on disk.
  ~EngineRpc() {
    if (!host_) return;
    Status closed = host_->Shutdown();
    EXPECT_TRUE(closed.ok()) << closed.ToString();
  }

  // Sends one request; the future gets its reply object.
  std::future<Json> Send(const std::string& cmd, const Json& args) {
    auto reply = std::make_shared<std::promise<Json>>();
    std::future<Json> result = reply->get_future();
    Json request = Json::Object({{"id", ++last_id_}, {"cmd", cmd}, {"args", args}});
    host_->Submit(request.Dump(), [reply](std::string text) {
      Result<Json> parsed = ParseJson(text);
      reply->set_value(parsed.ok() ? *parsed : Json(text));
    });
    return result;
  }
  // Sends one request and waits for its reply.
  Json Call(const std::string& cmd, const Json& args = Json::Object()) {
    std::future<Json> reply = Send(cmd, args);
    if (reply.wait_for(kHang) != std::future_status::ready) return Json("no reply");
    return reply.get();
  }
  // One `sql_execute` of a single statement.
  Json Sql(const std::string& sql) {
    return Call("sql_execute",
                Json::Object({{"statements", Json::Array({Json::Object({{"sql", sql}})})}}));
  }

  bool ok() const { return host_ != nullptr; }

 private:
  std::unique_ptr<EngineHost> host_;
  int64_t last_id_ = 0;
};

std::string Describe(const Json& reply) { return reply.Dump(); }

// A script's transaction over several requests, while the open space saves: "BEGIN
// IMMEDIATE", an insert and "COMMIT" form one transaction of their own, the space's save
// waits for it and then lands, and after a restart both are there.
TEST(EngineHostSql, CommandTransactionAndSpaceSavesStayApart) {
  TestDir dir;
  {
    EngineRpc engine(dir.path());
    ASSERT_TRUE(engine.ok());
    Json opened = engine.Call("space.open");
    ASSERT_TRUE(opened["ok"].AsBool()) << Describe(opened);
    ASSERT_TRUE(engine.Sql("CREATE TABLE script (x)")["ok"].AsBool());

    Json begin = engine.Sql("BEGIN IMMEDIATE");
    ASSERT_TRUE(begin["ok"].AsBool()) << Describe(begin);
    Json insert = engine.Sql("INSERT INTO script VALUES (42)");
    ASSERT_TRUE(insert["ok"].AsBool()) << Describe(insert);
    Json added = engine.Call("canvas.addText");
    ASSERT_TRUE(added["ok"].AsBool()) << Describe(added);
    std::future<Json> flushed = engine.Send("session.flush", Json::Object());
    // The save waits for the script's transaction; it must not fail into it meanwhile.
    EXPECT_EQ(flushed.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    Json commit = engine.Sql("COMMIT");
    EXPECT_TRUE(commit["ok"].AsBool()) << Describe(commit);
    ASSERT_EQ(flushed.wait_for(kHang), std::future_status::ready);
    Json flush = flushed.get();
    EXPECT_TRUE(flush["ok"].AsBool()) << Describe(flush);
  }
  EngineRpc restarted(dir.path());
  ASSERT_TRUE(restarted.ok());
  Json rows = restarted.Call(
      "sql_select", Json::Object({{"sql", "SELECT x FROM script"}, {"params", Json::Array()}}));
  EXPECT_EQ(rows.Dump(), R"({"id":1,"ok":true,"result":[{"x":42}]})");
  ASSERT_TRUE(restarted.Call("space.open")["ok"].AsBool());
  Json snapshot = restarted.Call("document.snapshot");
  ASSERT_TRUE(snapshot["ok"].AsBool()) << Describe(snapshot);
  EXPECT_EQ(snapshot["result"]["root"]["items"].size(), 1u) << Describe(snapshot);
}

// While the space is open, `sql_destroy` of its database deletes nothing and says why; other
// databases are destroyed as before.
TEST(EngineHostSql, DestroyOfTheOpenSpaceDatabaseIsRefused) {
  TestDir dir;
  EngineRpc engine(dir.path());
  ASSERT_TRUE(engine.ok());
  ASSERT_TRUE(engine.Call("space.open")["ok"].AsBool());
  Json refused = engine.Call("sql_destroy");
  EXPECT_FALSE(refused["ok"].AsBool());
  EXPECT_EQ(refused["error"].Dump(), Json(kDatabaseInUse).Dump());
  EXPECT_TRUE(FileExists(dir / "quorvel.sqlite"));
  Json snapshot = engine.Call("document.snapshot");
  EXPECT_TRUE(snapshot["ok"].AsBool()) << Describe(snapshot);

  ASSERT_TRUE(engine
                  .Call("sql_execute", Json::Object({{"database", "scratch"},
                                                     {"statements", Json::Array()}}))["ok"]
                  .AsBool());
  EXPECT_TRUE(engine.Call("sql_destroy", Json::Object({{"database", "scratch"}}))["ok"].AsBool());
  EXPECT_FALSE(FileExists(dir / "quorvel-scratch.sqlite"));
}

}  // namespace
}  // namespace orvane
