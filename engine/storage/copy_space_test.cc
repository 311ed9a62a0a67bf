/*
 * Tests `CopySpaceData` between database stores on separate databases in a test directory, and
 * between memory and database stores. A `RecordingSqlBridge` logs each statement a database store
 * issues and can fail chosen ones. This lets tests count transactions on each side and check which
 * statements ran. `Fill` writes a known data set, `Read` gathers everything back in a comparable
 * form, and `Copy` runs a copy to completion on the loop.
 */
#include "engine/storage/copy_space.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/event_loop.h"
#include "engine/core/json.h"
#include "engine/core/test_dir.h"
#include "engine/storage/memory_workspace_store.h"
#include "engine/storage/sql_workspace_store.h"
#include "engine/storage/testing_sql_bridge.h"
#include "engine/storage/testing_storage.h"
#include "host/db/sql_service.h"
#include "host/db/sql_service_bridge.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

// Bad JSON fails the test and answers an empty `Json`.
Json Parse(std::string_view text) {
  Result<Json> value = ParseJson(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? *value : Json();
}

// `updatedAt` is fixed at 5; the copy must keep the record byte for byte, which tests check
// through `Dump()`.
const char kRecord[] =
    R"({"id":"default","documentId":"d","version":1,"root":{"id":"root"},"updatedAt":5})";

// The bytes are derived from the id so each asset differs, and the size is then set from them: for
// "a1" the bytes are "bytes of a1", so the size is 11.
AssetRecord Asset(std::string id, std::optional<int64_t> orphaned_at, CloudState cloud) {
  AssetRecord asset{id, "bytes of " + id, "image/png", 0, 100, orphaned_at, cloud};
  asset.size = static_cast<int64_t>(asset.bytes.size());
  return asset;
}

// Everything a store holds that a copy carries, in a comparable form.
struct Contents {
  std::optional<Json> record;
  std::vector<Json> notes;
  std::vector<AssetRecord> assets;
  std::vector<Json> versions;                 // newest first, ids as the store gave them
  std::vector<std::optional<Json>> contents;  // per version
};

class CopySpaceTest : public ::testing::Test {
 protected:
  // The service opens each named database under the test directory.
  CopySpaceTest()
      : loop_(&clock_), service_([this]() -> Result<std::string> { return dir_.path(); }) {}

  // A database store on the named database, recorded.
  std::unique_ptr<SqlWorkspaceStore> OpenSql(const std::string& name,
                                             std::shared_ptr<RecordingSqlBridge>* recorder) {
    *recorder =
        std::make_shared<RecordingSqlBridge>(std::make_shared<SqlServiceBridge>(&service_, name));
    Result<std::unique_ptr<SqlWorkspaceStore>> store = Await<std::unique_ptr<SqlWorkspaceStore>>(
        loop_, [&](auto done) { SqlWorkspaceStore::Open(*recorder, &loop_, &loop_, done); });
    EXPECT_TRUE(store.ok()) << store.status().ToString();
    (*recorder)->ClearCalls();
    return store.ok() ? std::move(store).value() : nullptr;
  }

  // Record, notes n1 and n2, assets a1 (orphaned, uploaded) and a2, and three versions, in a
  // fresh database numbered 1 (t=1000), 2 (t=3000) and 3 (t=2000).
  void Fill(WorkspaceStorage& store) {
    // All of the fill is one transaction.
    Status status = Transact(loop_, store, [](StorageTx& tx) -> Status {
      ORVANE_RETURN_IF_ERROR(tx.PutWorkspaceRecord(Parse(kRecord)));
      ORVANE_RETURN_IF_ERROR(tx.PutNotes(
          {Parse(R"({"id":"n1","orphanedAt":7})"), Parse(R"({"id":"n2","title":"x"})")}));
      ORVANE_RETURN_IF_ERROR(tx.PutAssets({Asset("a1", 50, CloudState::kUploaded),
                                           Asset("a2", std::nullopt, CloudState::kPending)}));
      // The times are out of insertion order, so a newest-first listing gives 2, 3, 1 rather than
      // 3, 2, 1.
      const int64_t times[] = {1000, 3000, 2000};
      for (int i = 0; i < 3; ++i) {
        Json metadata = Json::Object({{"createdAt", times[i]},
                                      {"day", "2024-01-0" + std::to_string(i + 1)},
                                      {"reason", "manual"},
                                      {"name", "v" + std::to_string(i + 1)}});
        Json content = Json::Object(
            {{"root", Json::Object({{"id", "root"}, {"v", i + 1}})}, {"notes", Json::Array()}});
        // In a fresh database these get ids 1, 2 and 3 in turn.
        ORVANE_RETURN_IF_ERROR(tx.AddVersion(metadata, content).status());
      }
      return Status::Ok();
    });
    ASSERT_TRUE(status.ok()) << status.ToString();
  }

  Contents Read(WorkspaceStorage& store) {
    Result<Contents> contents =
        RunTx<Contents>(loop_, store, [](StorageTx& tx) -> Result<Contents> {
          Contents c;
          ORVANE_ASSIGN_OR_RETURN(c.record, tx.GetWorkspaceRecord());
          ORVANE_ASSIGN_OR_RETURN(c.notes, tx.AllNotes());
          ORVANE_ASSIGN_OR_RETURN(std::vector<OrphanState> states, tx.AssetOrphanStates());
          std::vector<std::string> ids;
          for (const OrphanState& s : states) ids.push_back(s.id);
          ORVANE_ASSIGN_OR_RETURN(c.assets, tx.GetAssets(ids));
          // Sorted by id so that two stores compare equal whatever order `GetAssets` answers in.
          std::sort(c.assets.begin(), c.assets.end(),
                    [](const AssetRecord& a, const AssetRecord& b) { return a.id < b.id; });
          ORVANE_ASSIGN_OR_RETURN(c.versions, tx.ListVersions());
          for (const Json& v : c.versions) {
            // One entry per listed version, nullopt where its content is missing.
            ORVANE_ASSIGN_OR_RETURN(std::optional<Json> data, tx.GetVersionData(v["id"].AsInt()));
            c.contents.push_back(std::move(data));
          }
          return c;
        });
    EXPECT_TRUE(contents.ok()) << contents.status().ToString();
    return contents.ok() ? std::move(contents).value() : Contents();
  }

  Status Copy(WorkspaceStorage& from, WorkspaceStorage& to, bool with_versions) {
    return AwaitStatus(loop_, [&](auto done) { CopySpaceData(from, to, with_versions, done); });
  }

  ManualClock clock_;
  EventLoop loop_;
  TestDir dir_;
  SqlService service_;
};

TEST_F(CopySpaceTest, CopiesEverythingAndVersionsOldestFirstInOneTransaction) {
  std::shared_ptr<RecordingSqlBridge> source_log, target_log;
  auto source = OpenSql("source", &source_log);
  auto target = OpenSql("target", &target_log);
  ASSERT_TRUE(source && target);
  Fill(*source);
  {
    // Version 2's content goes missing while its metadata stays listed. Straight to the
    // database: no store operation drops only a content.
    SqlServiceBridge raw(&service_, "source");
    // This leaves version 2 listed with no content, so the copy must skip it.
    ASSERT_TRUE(raw.Execute({SqlStatement{"DELETE FROM version_data WHERE id = 2", {}}}).ok());
  }
  // Cleared so only the copy's own reads are counted.
  source_log->ClearCalls();

  ASSERT_TRUE(Copy(*source, *target, true).ok());

  // Each source read was its own transaction: record, notes, asset states, assets, version
  // list and three contents. The target was written in one transaction.
  std::vector<std::string> reads = source_log->Log();
  // Eight reads: record, notes, asset states, assets, version list and three contents, version 2's
  // missing one included.
  EXPECT_EQ(std::count(reads.begin(), reads.end(), "execute BEGIN IMMEDIATE"), 8);
  std::vector<std::string> writes = target_log->Log();
  EXPECT_EQ(std::count(writes.begin(), writes.end(), "execute BEGIN IMMEDIATE"), 1);
  EXPECT_EQ(std::count(writes.begin(), writes.end(), "execute COMMIT"), 1);
  // The target is written blind; the copy never reads it.
  EXPECT_THAT(writes, Not(::testing::Contains(HasSubstr("select"))));

  const Contents from = Read(*source);
  const Contents to = Read(*target);
  ASSERT_TRUE(to.record.has_value());
  EXPECT_EQ(to.record->Dump(), kRecord);  // unchanged, updatedAt included
  ASSERT_EQ(from.notes.size(), 2u);
  EXPECT_THAT(to.notes, UnorderedElementsAre(from.notes[0], from.notes[1]));
  ASSERT_EQ(from.assets.size(), 2u);
  EXPECT_EQ(to.assets, from.assets);  // bytes, orphan and cloud states kept
  // Source versions newest first: 2 (t=3000, no content), 3 (t=2000), 1 (t=1000). The target
  // added 1 and then 3, which became its 1 and 2.
  ASSERT_EQ(to.versions.size(), 2u);
  // The source lists versions 2, 3 and 1. Version 2 is skipped, so 1 is written first and becomes
  // target id 1, and 3 becomes target id 2. The target lists newest first, so index 0 holds v3
  // with id 2.
  EXPECT_EQ(to.versions[0].Dump(),
            R"({"id":2,"createdAt":2000,"day":"2024-01-03","reason":"manual","name":"v3"})");
  EXPECT_EQ(to.versions[1].Dump(),
            R"({"id":1,"createdAt":1000,"day":"2024-01-01","reason":"manual","name":"v1"})");
  ASSERT_TRUE(to.contents[0] && to.contents[1]);
  // The content comes back with the target's version id.
  EXPECT_EQ(to.contents[0]->Dump(), R"({"id":2,"root":{"id":"root","v":3},"notes":[]})");
  EXPECT_EQ(to.contents[1]->Dump(), R"({"id":1,"root":{"id":"root","v":1},"notes":[]})");
}

TEST_F(CopySpaceTest, WithoutVersionsNeitherReadsNorWritesThem) {
  std::shared_ptr<RecordingSqlBridge> source_log, target_log;
  auto source = OpenSql("source", &source_log);
  auto target = OpenSql("target", &target_log);
  ASSERT_TRUE(source && target);
  Fill(*source);
  source_log->ClearCalls();

  ASSERT_TRUE(Copy(*source, *target, false).ok());
  // Without versions, no source statement mentions versions at all.
  EXPECT_THAT(source_log->Log(), Not(::testing::Contains(HasSubstr("version"))));
  const Contents to = Read(*target);
  EXPECT_TRUE(to.record.has_value());
  EXPECT_EQ(to.notes.size(), 2u);
  EXPECT_EQ(to.assets.size(), 2u);
  EXPECT_THAT(to.versions, IsEmpty());
}

TEST_F(CopySpaceTest, SourceWithoutWorkspaceRecordCopiesNothing) {
  std::shared_ptr<RecordingSqlBridge> source_log, target_log;
  auto source = OpenSql("source", &source_log);
  auto target = OpenSql("target", &target_log);
  ASSERT_TRUE(source && target);
  Fill(*source);
  ASSERT_TRUE(
      Transact(loop_, *source, [](StorageTx& tx) { return tx.DeleteWorkspaceRecord(); }).ok());
  source_log->ClearCalls();

  ASSERT_TRUE(Copy(*source, *target, true).ok());
  // Only the record read ran, in its own transaction.
  EXPECT_THAT(source_log->Log(),
              ElementsAre("execute BEGIN IMMEDIATE", "select SELECT record FROM workspace",
                          "execute COMMIT"));
  // The target saw no statement at all.
  EXPECT_THAT(target_log->Log(), IsEmpty());
}

TEST_F(CopySpaceTest, CopiesBetweenMemoryAndDatabaseStores) {
  std::shared_ptr<RecordingSqlBridge> log;
  auto database = OpenSql("db", &log);
  ASSERT_TRUE(database != nullptr);
  MemoryWorkspaceStore memory(&loop_);
  Fill(memory);  // versions are not kept in memory

  // The memory source lists no versions, so none reach the database.
  ASSERT_TRUE(Copy(memory, *database, true).ok());
  Contents in_database = Read(*database);
  EXPECT_EQ(in_database.record->Dump(), kRecord);
  EXPECT_EQ(in_database.notes.size(), 2u);
  EXPECT_EQ(in_database.assets, Read(memory).assets);
  EXPECT_THAT(in_database.versions, IsEmpty());

  // And back into an empty memory store: the versions of the database are dropped there.
  Fill(*database);
  MemoryWorkspaceStore copy(&loop_);
  ASSERT_TRUE(Copy(*database, copy, true).ok());
  Contents in_memory = Read(copy);
  EXPECT_EQ(in_memory.record->Dump(), kRecord);
  EXPECT_EQ(in_memory.assets, Read(*database).assets);
  EXPECT_THAT(in_memory.versions, IsEmpty());
}

TEST_F(CopySpaceTest, FailuresReachTheCallerAndLeaveTheTargetAsItWas) {
  // One fault for every case, so equality shows the very status reaches `done`.
  const Status kFault = DatabaseError("disk I/O error");
  struct Case {
    std::string name;
    bool fail_source;
    std::string fragment;
  };
  // Two faults in source reads, one before versions are listed and one among the contents, and one
  // fault in the target's write.
  const Case cases[] = {
      {"source asset read", true, "SELECT * FROM assets"},
      {"source version content read", true, "FROM version_data"},
      {"target version write", false, "INSERT INTO version_data"},
  };
  // Gives each case its own pair of database names, so no case sees another's data.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<RecordingSqlBridge> source_log, target_log;
    auto source = OpenSql("source-" + std::to_string(n), &source_log);
    auto target = OpenSql("target-" + std::to_string(n++), &target_log);
    ASSERT_TRUE(source && target);
    Fill(*source);
    (c.fail_source ? source_log : target_log)->FailStatements(c.fragment, kFault, 1);
    target_log->ClearCalls();

    EXPECT_EQ(Copy(*source, *target, true), kFault);
    // A source fault stops the copy before any target statement; a target fault ends the write
    // transaction with ROLLBACK.
    if (c.fail_source) {
      EXPECT_THAT(target_log->Log(), IsEmpty());
    } else {
      EXPECT_EQ(target_log->Log().back(), "execute ROLLBACK");
    }
    // Either way the target still holds nothing: no record, notes, assets or versions.
    const Contents to = Read(*target);
    EXPECT_FALSE(to.record.has_value());
    EXPECT_THAT(to.notes, IsEmpty());
    EXPECT_THAT(to.assets, IsEmpty());
    EXPECT_THAT(to.versions, IsEmpty());
  }
}

}  // namespace
}  // namespace orvane
