#include "host/lib/rpc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <thread>

#include "engine/core/json.h"
#include "engine/core/test_dir.h"
#include "engine/core/worker_thread.h"
#include "host/lib/host_commands.h"

namespace orvane {
namespace {

// Replies in arrival order for synchronous commands; an asynchronous one may answer later,
// from another thread, and its reply still arrives with its own id.
TEST(Rpc, AnswersEveryLineWithItsId) {
  CommandTable table;
  ASSERT_TRUE(table
                  .RegisterSync({"echo", "", {{"v", ArgType::kAny}}},
                                [](const Json& a) -> Result<Json> { return a["v"]; })
                  .ok());
  ASSERT_TRUE(table
                  .Register({"later", "", {}},
                            [](const Json&, Reply reply) {
                              std::thread([reply] { reply(Json("done")); }).detach();
                            })
                  .ok());
  std::istringstream in(
      "{\"id\":1,\"cmd\":\"echo\",\"args\":{\"v\":[1,2]}}\n"
      "\n"
      "{oops\n"
      "{\"id\":2,\"cmd\":\"later\"}\n"
      "{\"id\":3,\"cmd\":\"echo\",\"args\":{}}\n"
      "{\"id\":4,\"cmd\":\"missing\"}");  // no final newline
  std::ostringstream out;
  EventLoop loop;
  EXPECT_EQ(RunRpc(table, &loop, in, out), 0);

  std::map<std::string, std::string> by_id;
  std::istringstream replies(out.str());
  std::string line;
  while (std::getline(replies, line)) {
    Result<Json> r = ParseJson(line);
    ASSERT_TRUE(r.ok()) << line;
    by_id[r->Get("id").Dump()] = line;
  }
  EXPECT_EQ(by_id.size(), 5u);
  EXPECT_EQ(by_id["1"], R"({"id":1,"ok":true,"result":[1,2]})");
  EXPECT_EQ(by_id["2"], R"({"id":2,"ok":true,"result":"done"})");
  EXPECT_EQ(by_id["3"], R"({"id":3,"ok":false,"error":"Missing argument `v` of command `echo`"})");
  EXPECT_EQ(by_id["4"], R"({"id":4,"ok":false,"error":"Unknown command `missing`"})");
  EXPECT_NE(by_id["null"].find("Invalid request"), std::string::npos);
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// The real command table over a temporary data directory: one process keeps its connection,
// so a transaction spans requests, and a bad request in between changes nothing. The SQL runs
// on the commands' own thread, so a reply refused by the argument check may come first; every
// request still gets its own reply.
TEST(Rpc, SqlCommandsShareOneConnectionAcrossRequests) {
  TestDir dir;
  SqlService sql([&] { return Result<std::string>(dir.path()); });
  EventLoop loop;
  WorkerThread sql_thread;
  CommandTable table;
  ASSERT_TRUE(RegisterHostCommands(&table, HostServices{&sql, &sql_thread, &loop}).ok());
  std::istringstream in(
      R"rpc({"id":1,"cmd":"sql_execute","args":{"statements":[{"sql":"CREATE TABLE t (x)"}]}}
{"id":2,"cmd":"sql_execute","args":{"statements":[{"sql":"BEGIN IMMEDIATE"}]}}
{"id":3,"cmd":"sql_execute","args":{"statements":[{"sql":"INSERT INTO t VALUES (?)","params":[1]}]}}
{"id":4,"cmd":"sql_execute","args":{"statements":[{"params":[]}]}}
{"id":5,"cmd":"sql_execute","args":{"statements":[{"sql":"ROLLBACK"}]}}
{"id":6,"cmd":"sql_execute","args":{"statements":[{"sql":"BEGIN IMMEDIATE"},{"sql":"INSERT INTO t VALUES (?)","params":[{"$bytes":"AAE="}]}]}}
{"id":7,"cmd":"sql_execute","args":{"statements":[{"sql":"COMMIT"}]}}
{"id":8,"cmd":"sql_select","args":{"sql":"SELECT x FROM t","params":[]}}
{"id":9,"cmd":"sql_list_databases"}
)rpc");
  std::ostringstream out;
  RunRpc(table, &loop, in, out);
  std::map<int64_t, std::string> by_id;
  std::vector<int64_t> sql_order;  // the ids of the replies that ran SQL, as they came
  std::istringstream replies(out.str());
  for (std::string line; std::getline(replies, line);) {
    Result<Json> reply = ParseJson(line);
    ASSERT_TRUE(reply.ok()) << line;
    int64_t id = reply->Get("id").AsInt();
    by_id[id] = line;
    if (id != 4) sql_order.push_back(id);
  }
  ASSERT_EQ(by_id.size(), 9u) << out.str();
  EXPECT_EQ(
      by_id[4],
      R"({"id":4,"ok":false,"error":"Missing argument `statements[0].sql` of command `sql_execute`"})");
  EXPECT_EQ(by_id[5], R"({"id":5,"ok":true,"result":[1]})");
  EXPECT_EQ(by_id[8], R"({"id":8,"ok":true,"result":[{"x":{"$bytes":"AAE="}}]})");
  EXPECT_EQ(by_id[9], R"({"id":9,"ok":true,"result":[]})");
  EXPECT_THAT(sql_order, ::testing::ElementsAre(1, 2, 3, 5, 6, 7, 8, 9));
}

}  // namespace
}  // namespace orvane
