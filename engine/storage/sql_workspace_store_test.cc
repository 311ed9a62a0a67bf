/*
 * Tests SqlWorkspaceStore against a real SqlService database in a temporary directory. A
 * RecordingSqlBridge sits in between; it logs each Select or Execute call as a line of text and
 * can be told to fail chosen calls. The fixture passes one EventLoop as both the `io` and the
 * `reply` executor, so nothing the store posts runs until a test drives the loop, either through
 * the Await, Transact and RunTx helpers or through RunUntilIdle. The cases check the migration
 * batch, the exact statements and bound parameters of each operation, how id lists are sliced,
 * rollback and the queue going on after failures, how stored JSON is read back, and what Destroy
 * and dropping the store do. Raw and RawInt go straight to the unrecorded bridge, either to set up
 * the database behind the store's back or to inspect it.
 */
#include "engine/storage/sql_workspace_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/event_loop.h"
#include "engine/core/json.h"
#include "engine/core/test_dir.h"
#include "engine/storage/testing_sql_bridge.h"
#include "engine/storage/testing_storage.h"
#include "host/db/sql_service.h"
#include "host/db/sql_service_bridge.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Store = std::unique_ptr<SqlWorkspaceStore>;

// Step 1 of the migration, in the order the store is expected to send it. Tests join kStep1,
// kStep2 and kStep3 to build the expected batches, so a statement added to a step must be added
// here in the same position.
const std::vector<std::string> kStep1 = {
    "CREATE TABLE workspace (id TEXT PRIMARY KEY, record TEXT NOT NULL)",
    "CREATE TABLE notes (id TEXT PRIMARY KEY, record TEXT NOT NULL, orphaned_at INTEGER)",
    "CREATE TABLE assets (id TEXT PRIMARY KEY, mime_type TEXT NOT NULL, size INTEGER NOT NULL, "
    "created_at INTEGER NOT NULL, orphaned_at INTEGER, data BLOB NOT NULL)",
    "CREATE TABLE versions (id INTEGER PRIMARY KEY AUTOINCREMENT, created_at INTEGER NOT NULL, "
    "day TEXT NOT NULL, record TEXT NOT NULL)",
    "CREATE INDEX versions_day ON versions (day)",
    "CREATE INDEX versions_created_at ON versions (created_at)",
    "CREATE TABLE version_data (id INTEGER PRIMARY KEY, data TEXT NOT NULL)",
};
// Step 2 creates only sync_base. OlderDatabaseGetsOnlyTheLaterSteps builds a version-2 database by
// running kStep2[0] after kStep1, which relies on this step having exactly one statement.
const std::vector<std::string> kStep2 = {
    "CREATE TABLE sync_base (id TEXT PRIMARY KEY, record TEXT NOT NULL)",
};
// Because of the DEFAULT, asset rows that existed before step 3 read as pending. The index name
// assets_cloud is the one FailedMigrationIsRolledBackAndTheNextOpenSucceeds collides with on
// purpose.
const std::vector<std::string> kStep3 = {
    "ALTER TABLE assets ADD COLUMN cloud TEXT NOT NULL DEFAULT 'pending'",
    "CREATE INDEX assets_cloud ON assets (cloud)",
};

// On bad test JSON this records a non-fatal failure that shows the text, then returns a default
// Json, so the test goes on to its later checks instead of stopping.
Json Parse(std::string_view text) {
  Result<Json> value = ParseJson(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? *value : Json();
}

// The lines one Execute call of `statements` is logged as.
std::vector<std::string> BatchLines(const std::vector<std::string>& statements) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < statements.size(); ++i) {
    // A call that sends several statements logs each one as "execute#i/n sql", counting from 1.
    // For example, the 13-statement migration batch logs "execute#1/13 BEGIN IMMEDIATE" through
    // "execute#13/13 COMMIT". The expectations elsewhere show that a call with one statement is
    // logged as "execute sql", without the marker.
    lines.push_back("execute#" + std::to_string(i + 1) + "/" + std::to_string(statements.size()) +
                    " " + statements[i]);
  }
  return lines;
}

// Counting '?' characters stands in for counting host parameters. It works here because the sliced
// statements carry no literal text containing '?'.
size_t CountPlaceholders(const std::string& sql) {
  return static_cast<size_t>(std::count(sql.begin(), sql.end(), '?'));
}

// Members are initialized in declaration order: clock_, loop_, dir_, service_, raw_, bridge_. The
// loop therefore has its clock, and the directory exists, before the service and the bridges that
// depend on them. raw_ is given std::nullopt, whereas other tests pass names such as "case-0" to
// get a database of their own; bridge_ records the calls made on raw_.
class SqlStoreTest : public ::testing::Test {
 protected:
  SqlStoreTest()
      : loop_(&clock_),
        service_([this]() -> Result<std::string> { return dir_.path(); }),
        raw_(std::make_shared<SqlServiceBridge>(&service_, std::nullopt)),
        bridge_(std::make_shared<RecordingSqlBridge>(raw_)) {}

  // By default this opens through the fixture's recording bridge. Because io and reply are the
  // same loop, Await drains the loop until the open's SQL has run and its done callback has
  // delivered the store or the error, which is then returned to the test directly.
  Result<Store> TryOpen(std::shared_ptr<SqlBridge> bridge = nullptr) {
    if (!bridge) bridge = bridge_;
    return Await<Store>(loop_, [&](std::function<void(Result<Store>)> done) {
      SqlWorkspaceStore::Open(bridge, &loop_, &loop_, std::move(done));
    });
  }
  // When the open fails, this records the failure and returns null, so callers ASSERT_NE the
  // result against nullptr before using the store.
  Store Open(std::shared_ptr<SqlBridge> bridge = nullptr) {
    Result<Store> store = TryOpen(std::move(bridge));
    EXPECT_TRUE(store.ok()) << store.status().ToString();
    return store.ok() ? std::move(store).value() : nullptr;
  }

  // Statements sent around the store, straight to the service (not recorded).
  void Raw(const std::vector<std::string>& sql) {
    // These statements reach the same database the fixture's store uses, but nothing is logged in
    // bridge_. That lets a test change rows or schema without the store's knowledge.
    std::vector<SqlStatement> statements;
    for (const std::string& s : sql) statements.push_back(SqlStatement{s, {}});
    Result<std::vector<int64_t>> ran = raw_->Execute(statements);
    ASSERT_TRUE(ran.ok()) << ran.status().ToString();
  }
  // Any result other than exactly one row with at least one column records a failure and returns
  // -1. A single NULL value also returns -1, because get_if finds no int64_t, but it records no
  // failure. For that reason, checks on columns that may be NULL use count(*) queries instead.
  int64_t RawInt(const std::string& sql) {
    Result<std::vector<SqlRow>> rows = raw_->Select(sql, {});
    if (!rows.ok() || rows->size() != 1 || rows->front().empty()) {
      ADD_FAILURE() << "no single value from " << sql;
      return -1;
    }
    const int64_t* value = std::get_if<int64_t>(&rows->front().front().second);
    return value ? *value : -1;
  }
  // The version is read directly rather than through the store, so this check does not depend on
  // the store's own reading of it.
  int64_t UserVersion() { return RawInt("PRAGMA user_version"); }
  // sqlite_master lists both tables and indexes, so 0 means no schema object was created at all.
  int64_t TableCount() { return RawInt("SELECT count(*) FROM sqlite_master"); }

  ManualClock clock_;
  EventLoop loop_;
  TestDir dir_;
  SqlService service_;
  std::shared_ptr<SqlServiceBridge> raw_;
  std::shared_ptr<RecordingSqlBridge> bridge_;
};

// --- Opening and migrating ---

TEST_F(SqlStoreTest, EmptyDatabaseGetsEveryStepInOneBatchAndReopensWithOnlyThePragma) {
  ASSERT_NE(Open(), nullptr);
  std::vector<std::string> batch = {"BEGIN IMMEDIATE"};
  for (const auto* step : {&kStep1, &kStep2, &kStep3}) {
    batch.insert(batch.end(), step->begin(), step->end());
  }
  batch.push_back("PRAGMA user_version = 3");
  batch.push_back("COMMIT");
  ASSERT_EQ(batch.size(), 13u);
  std::vector<std::string> expected = {"select PRAGMA user_version"};
  for (std::string& line : BatchLines(batch)) expected.push_back(line);
  EXPECT_THAT(bridge_->Log(), ElementsAreArray(expected));
  EXPECT_EQ(bridge_->calls().size(), 2u);
  EXPECT_EQ(UserVersion(), 3);

  bridge_->ClearCalls();
  ASSERT_NE(Open(), nullptr);
  EXPECT_THAT(bridge_->Log(), ElementsAre("select PRAGMA user_version"));
}

TEST_F(SqlStoreTest, OlderDatabaseGetsOnlyTheLaterSteps) {
  struct Case {
    int64_t version;
    std::vector<std::string> later;
  };
  std::vector<std::string> steps23 = kStep2;
  steps23.insert(steps23.end(), kStep3.begin(), kStep3.end());
  // A version-1 database gets steps 2 and 3, and a version-2 database gets step 3 alone. Each case
  // works on a database named after its version, so the cases do not see each other's schema.
  const Case cases[] = {{1, steps23}, {2, kStep3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string name = "at-" + std::to_string(c.version);
    auto raw = std::make_shared<SqlServiceBridge>(&service_, name);
    std::vector<SqlStatement> setup;
    for (const std::string& s : kStep1) setup.push_back({s, {}});
    if (c.version >= 2) setup.push_back({kStep2[0], {}});
    // Setting user_version directly makes the database look like one left at that step by an older
    // program.
    setup.push_back({"PRAGMA user_version = " + std::to_string(c.version), {}});
    ASSERT_TRUE(raw->Execute(setup).ok());

    auto bridge = std::make_shared<RecordingSqlBridge>(raw);
    ASSERT_NE(Open(bridge), nullptr);
    std::vector<std::string> batch = {"BEGIN IMMEDIATE"};
    batch.insert(batch.end(), c.later.begin(), c.later.end());
    batch.push_back("PRAGMA user_version = 3");
    batch.push_back("COMMIT");
    std::vector<std::string> expected = {"select PRAGMA user_version"};
    for (std::string& line : BatchLines(batch)) expected.push_back(line);
    EXPECT_THAT(bridge->Log(), ElementsAreArray(expected));
    Result<std::vector<SqlRow>> version = raw->Select("PRAGMA user_version", {});
    ASSERT_TRUE(version.ok());
    EXPECT_EQ(std::get<int64_t>(version->front().front().second), 3);
  }
}

TEST_F(SqlStoreTest, NewerDatabaseIsRefusedAndLeftAlone) {
  // Version 4 is above the 3 this program writes. The open must fail with kNewerSchema after only
  // the version read, leaving the version at 4 and creating no tables.
  Raw({"PRAGMA user_version = 4"});
  Result<Store> store = TryOpen();
  ASSERT_FALSE(store.ok());
  EXPECT_EQ(store.status().kind(), ErrorKind::kNewerSchema);
  EXPECT_EQ(store.status().message(),
            "The database is at version 4; this app reads up to version 3.");
  EXPECT_THAT(bridge_->Log(), ElementsAre("select PRAGMA user_version"));
  EXPECT_EQ(UserVersion(), 4);
  EXPECT_EQ(TableCount(), 0);
}

TEST_F(SqlStoreTest, FailedMigrationIsRolledBackAndTheNextOpenSucceeds) {
  // At version 1, with an index already named like the last statement of step 3: the batch
  // creates sync_base and adds the cloud column, then fails.
  std::vector<std::string> setup = kStep1;
  // An index with the name step 3's CREATE INDEX will use, but on another table. That statement
  // fails after the batch has already created sync_base and added the cloud column. The checks
  // below then show that ROLLBACK undid both, and that user_version stayed at 1.
  setup.push_back("CREATE INDEX assets_cloud ON notes (orphaned_at)");
  setup.push_back("PRAGMA user_version = 1");
  Raw(setup);

  Result<Store> store = TryOpen();
  ASSERT_FALSE(store.ok());
  EXPECT_EQ(store.status().kind(), ErrorKind::kDatabase);
  EXPECT_THAT(store.status().message(), HasSubstr("assets_cloud"));
  std::vector<std::string> log = bridge_->Log();
  ASSERT_FALSE(log.empty());
  // ROLLBACK is sent as a call of its own after the failed batch, which is why it is the last line
  // logged.
  EXPECT_EQ(log.back(), "execute ROLLBACK");
  EXPECT_EQ(UserVersion(), 1);
  EXPECT_EQ(RawInt("SELECT count(*) FROM sqlite_master WHERE name = 'sync_base'"), 0);

  // Once the conflicting index is dropped, the same migration runs through. This shows the failed
  // attempt left no transaction open on the connection.
  Raw({"DROP INDEX assets_cloud"});
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(UserVersion(), 3);
}

TEST_F(SqlStoreTest, FailedVersionReadFailsTheOpenWithoutWriting) {
  // Index 0 is the first bridge call, the version read. The open reports that error unchanged and
  // sends no migration, so the database still has no tables.
  bridge_->FailCall(0, DatabaseError("disk I/O error"));
  Result<Store> store = TryOpen();
  ASSERT_FALSE(store.ok());
  EXPECT_EQ(store.status(), DatabaseError("disk I/O error"));
  EXPECT_THAT(bridge_->Log(), ElementsAre("select PRAGMA user_version"));
  EXPECT_EQ(TableCount(), 0);
}

// --- The SQL of every operation ---

AssetRecord MakeAsset(std::string id, std::string bytes, std::string mime, int64_t created_at,
                      std::optional<int64_t> orphaned_at, CloudState cloud) {
  // The size is taken from the bytes before they are moved, so a record built here always has a
  // size equal to its data length, for example 2 for the two-byte string of a1.
  AssetRecord asset;
  asset.id = std::move(id);
  asset.size = static_cast<int64_t>(bytes.size());
  asset.bytes = std::move(bytes);
  asset.mime_type = std::move(mime);
  asset.created_at = created_at;
  asset.orphaned_at = orphaned_at;
  asset.cloud = cloud;
  return asset;
}

// A space with one of everything: notes n1 (orphaned at 5) and n2, assets a1 (uploaded) and a2
// (orphaned at 300), version 1, a sync base.
Status Seed(StorageTx& tx) {
  // Seed runs inside one transaction on a fresh database, so its version gets id 1. That is why
  // the AddVersion case below expects version_data to get id 2. The two-argument std::string
  // constructor keeps the embedded zero byte in a1's data.
  ORVANE_RETURN_IF_ERROR(
      tx.PutWorkspaceRecord(Parse(R"({"id":"default","documentId":"d1","version":1})")));
  ORVANE_RETURN_IF_ERROR(tx.PutNotes({Parse(R"({"id":"n1","title":"One","orphanedAt":5})"),
                                      Parse(R"({"id":"n2","title":"Two"})")}));
  ORVANE_RETURN_IF_ERROR(
      tx.PutAssets({MakeAsset("a1", std::string("\0\1", 2), "image/png", 100, std::nullopt,
                              CloudState::kUploaded),
                    MakeAsset("a2", "hi", "text/plain", 200, 300, CloudState::kPending)}));
  ORVANE_RETURN_IF_ERROR(tx.AddVersion(Parse(R"({"createdAt":1000,"day":"2024-01-02"})"),
                                       Parse(R"({"root":{},"notes":[]})"))
                             .status());
  return tx.PutSyncBase(Parse(R"({"id":"default","workspaceId":"w","revision":3})"));
}

// For each case, the whole log between BEGIN IMMEDIATE and COMMIT is compared, bound parameters
// included. The recorder writes parameters in SQL literal form: strings in single quotes with
// inner quotes doubled, blobs as x'..', integers bare, and absent values as NULL.
TEST_F(SqlStoreTest, EveryOperationSendsItsExactStatements) {
  struct Case {
    std::string name;
    std::function<Status(StorageTx&)> op;
    std::vector<std::string> sent;  // between BEGIN IMMEDIATE and COMMIT
  };
  const std::string kNoteInsert =
      "INSERT OR REPLACE INTO notes (id, record, orphaned_at) VALUES (?, ?, ?)";
  const std::string kAssetInsert =
      "INSERT OR REPLACE INTO assets (id, mime_type, size, created_at, orphaned_at, cloud, data) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)";
  // Setting a note's orphan state reads its record, changes `orphanedAt` and writes the whole
  // record back through the note insert, so the column and the JSON stay equal. Assets instead get
  // a column UPDATE, with no read first. Seed's n1 (orphaned at 5) and n2 supply the records read
  // back here.
  const std::vector<Case> cases = {
      {"GetWorkspaceRecord",
       [](StorageTx& tx) { return tx.GetWorkspaceRecord().status(); },
       {"select SELECT record FROM workspace"}},
      {"PutWorkspaceRecord",
       [](StorageTx& tx) { return tx.PutWorkspaceRecord(Parse(R"({"id":"default","x":1})")); },
       {R"(execute INSERT OR REPLACE INTO workspace (id, record) VALUES (?, ?) ['default', '{"id":"default","x":1}'])"}},
      {"DeleteWorkspaceRecord",
       [](StorageTx& tx) { return tx.DeleteWorkspaceRecord(); },
       {"execute DELETE FROM workspace"}},
      {"GetNote",
       [](StorageTx& tx) { return tx.GetNote("n1").status(); },
       {"select SELECT record FROM notes WHERE id IN (?) ['n1']"}},
      {"GetNotes",
       [](StorageTx& tx) {
         // "zz" has no row. The IN list still gets one placeholder per requested id, three here.
         return tx.GetNotes({"n1", "n2", "zz"}).status();
       },
       {"select SELECT record FROM notes WHERE id IN (?, ?, ?) ['n1', 'n2', 'zz']"}},
      {"AllNotes",
       [](StorageTx& tx) { return tx.AllNotes().status(); },
       {"select SELECT record FROM notes"}},
      {"PutNotes",
       [](StorageTx& tx) {
         // Each note's `orphanedAt`, when present, is copied into the orphaned_at column (7 here),
         // and NULL is written when it is absent. The id "it's" is bound as a parameter, so the
         // doubled quote appears only in the logged literal, never in the SQL text.
         return tx.PutNotes({Parse(R"({"id":"n3","orphanedAt":7})"), Parse(R"({"id":"it's"})")});
       },
       {"execute#1/2 " + kNoteInsert + R"( ['n3', '{"id":"n3","orphanedAt":7}', 7])",
        "execute#2/2 " + kNoteInsert + R"( ['it''s', '{"id":"it''s"}', NULL])"}},
      {"DeleteNotes",
       [](StorageTx& tx) {
         // Deleting notes sends a single statement whose IN list holds all the given ids.
         return tx.DeleteNotes({"n1", "n2"});
       },
       {"execute DELETE FROM notes WHERE id IN (?, ?) ['n1', 'n2']"}},
      {"ClearNotes", [](StorageTx& tx) { return tx.ClearNotes(); }, {"execute DELETE FROM notes"}},
      {"NoteOrphanStates",
       [](StorageTx& tx) { return tx.NoteOrphanStates().status(); },
       {"select SELECT id, orphaned_at FROM notes"}},
      {"SetNotesOrphaned time",
       [](StorageTx& tx) { return tx.SetNotesOrphaned({"n2"}, 9); },
       {"select SELECT record FROM notes WHERE id IN (?) ['n2']",
        "execute " + kNoteInsert + R"( ['n2', '{"id":"n2","title":"Two","orphanedAt":9}', 9])"}},
      {"SetNotesOrphaned none",
       [](StorageTx& tx) { return tx.SetNotesOrphaned({"n1"}, std::nullopt); },
       {"select SELECT record FROM notes WHERE id IN (?) ['n1']",
        "execute " + kNoteInsert + R"( ['n1', '{"id":"n1","title":"One"}', NULL])"}},
      {"GetAsset",
       [](StorageTx& tx) { return tx.GetAsset("a1").status(); },
       {"select SELECT * FROM assets WHERE id IN (?) ['a1']"}},
      {"GetAssets",
       [](StorageTx& tx) {
         // An asset read selects every column, with one IN list for all the ids, as a single read
         // does.
         return tx.GetAssets({"a1", "a2"}).status();
       },
       {"select SELECT * FROM assets WHERE id IN (?, ?) ['a1', 'a2']"}},
      {"PutAssets",
       [](StorageTx& tx) {
         // The logged size is the data length, 3 for a3 and 1 for a4. The cloud state is written
         // as its word, and a missing orphan time as NULL.
         return tx.PutAssets({MakeAsset("a3", std::string("\0\1\2", 3), "image/png", 400,
                                        std::nullopt, CloudState::kUploaded),
                              MakeAsset("a4", "x", "text/plain", 401, 500, CloudState::kPending)});
       },
       {"execute#1/2 " + kAssetInsert + " ['a3', 'image/png', 3, 400, NULL, 'uploaded', x'000102']",
        "execute#2/2 " + kAssetInsert + " ['a4', 'text/plain', 1, 401, 500, 'pending', x'78']"}},
      {"DeleteAssets",
       [](StorageTx& tx) { return tx.DeleteAssets({"a1"}); },
       {"execute DELETE FROM assets WHERE id IN (?) ['a1']"}},
      {"ClearAssets",
       [](StorageTx& tx) { return tx.ClearAssets(); },
       {"execute DELETE FROM assets"}},
      {"AssetOrphanStates",
       [](StorageTx& tx) { return tx.AssetOrphanStates().status(); },
       {"select SELECT id, orphaned_at FROM assets"}},
      {"AssetBytes",
       [](StorageTx& tx) { return tx.AssetBytes().status(); },
       {"select SELECT COALESCE(SUM(size), 0) AS total FROM assets"}},
      {"SetAssetsOrphaned time",
       [](StorageTx& tx) {
         // Each asset id gets its own UPDATE, and the statements are sent together in one Execute
         // call, as the "#1/2" and "#2/2" markers show.
         return tx.SetAssetsOrphaned({"a1", "a2"}, 9);
       },
       {"execute#1/2 UPDATE assets SET orphaned_at = ? WHERE id = ? [9, 'a1']",
        "execute#2/2 UPDATE assets SET orphaned_at = ? WHERE id = ? [9, 'a2']"}},
      {"SetAssetsOrphaned none",
       [](StorageTx& tx) { return tx.SetAssetsOrphaned({"a2"}, std::nullopt); },
       {"execute UPDATE assets SET orphaned_at = ? WHERE id = ? [NULL, 'a2']"}},
      {"PendingCloudAssetIds",
       [](StorageTx& tx) { return tx.PendingCloudAssetIds().status(); },
       {"select SELECT id FROM assets WHERE cloud = 'pending'"}},
      {"SetAssetsCloudState",
       [](StorageTx& tx) { return tx.SetAssetsCloudState({"a2"}, CloudState::kUploaded); },
       {"execute UPDATE assets SET cloud = ? WHERE id = ? ['uploaded', 'a2']"}},
      {"ListVersions",
       [](StorageTx& tx) { return tx.ListVersions().status(); },
       {"select SELECT id, record FROM versions ORDER BY created_at DESC, id DESC"}},
      {"CountVersionsOnDay",
       [](StorageTx& tx) { return tx.CountVersionsOnDay("2024-01-02").status(); },
       {"select SELECT count(*) AS n FROM versions WHERE day = ? ['2024-01-02']"}},
      {"AddVersion",
       [](StorageTx& tx) {
         // The "id" given in the metadata is left out of the stored record. The row takes the next
         // AUTOINCREMENT id, 2 after Seed's version 1, and the version_data row is then inserted
         // under that same id.
         return tx
             .AddVersion(Parse(R"({"id":99,"createdAt":2000,"day":"2024-01-03","reason":"auto"})"),
                         Parse(R"({"root":{"id":"root"},"notes":[]})"))
             .status();
       },
       {R"(execute INSERT INTO versions (created_at, day, record) VALUES (?, ?, ?) [2000, '2024-01-03', '{"createdAt":2000,"day":"2024-01-03","reason":"auto"}'])",
        R"(execute INSERT INTO version_data (id, data) VALUES (?, ?) [2, '{"root":{"id":"root"},"notes":[]}'])"}},
      {"GetVersionData",
       [](StorageTx& tx) { return tx.GetVersionData(1).status(); },
       {"select SELECT data FROM version_data WHERE id = ? [1]"}},
      {"DeleteVersions",
       [](StorageTx& tx) {
         // Id 7 does not exist and is simply part of the list. Both tables get the same IN list,
         // so a version's row and its data are deleted together.
         return tx.DeleteVersions({1, 7});
       },
       {"execute DELETE FROM versions WHERE id IN (?, ?) [1, 7]",
        "execute DELETE FROM version_data WHERE id IN (?, ?) [1, 7]"}},
      {"GetSyncBase",
       [](StorageTx& tx) { return tx.GetSyncBase().status(); },
       {"select SELECT record FROM sync_base"}},
      {"PutSyncBase",
       [](StorageTx& tx) { return tx.PutSyncBase(Parse(R"({"id":"default","revision":4})")); },
       {R"(execute INSERT OR REPLACE INTO sync_base (id, record) VALUES (?, ?) ['default', '{"id":"default","revision":4}'])"}},
      {"DeleteSyncBase",
       [](StorageTx& tx) { return tx.DeleteSyncBase(); },
       {"execute DELETE FROM sync_base"}},
  };
  // Counts the cases, so that each one gets a database named after its position.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A database of its own per case, seeded the same way.
    auto bridge = std::make_shared<RecordingSqlBridge>(
        std::make_shared<SqlServiceBridge>(&service_, "case-" + std::to_string(n++)));
    Store store = Open(bridge);
    ASSERT_NE(store, nullptr);
    // Seeding happens before ClearCalls, so the log then holds only the case's own transaction.
    ASSERT_TRUE(Transact(loop_, *store, Seed).ok());
    bridge->ClearCalls();

    Status status = Transact(loop_, *store, c.op);
    ASSERT_TRUE(status.ok()) << status.ToString();
    std::vector<std::string> expected = {"execute BEGIN IMMEDIATE"};
    expected.insert(expected.end(), c.sent.begin(), c.sent.end());
    expected.push_back("execute COMMIT");
    EXPECT_THAT(bridge->Log(), ElementsAreArray(expected));
  }
}

TEST_F(SqlStoreTest, SingleOperationsRunAsTheirOwnTransactionsInCallOrder) {
  // Operations called directly on the store, without a transaction body, still get their own BEGIN
  // IMMEDIATE and COMMIT each. They run and reply in the order they were called, because the loop
  // runs one task at a time.
  Store store = Open();
  ASSERT_NE(store, nullptr);
  bridge_->ClearCalls();
  std::vector<std::string> replies;
  store->PutNotes({Parse(R"({"id":"n1"})")}, [&](Status s) {
    EXPECT_TRUE(s.ok());
    replies.push_back("put");
  });
  store->GetNote("n1", [&](Result<std::optional<Json>> note) {
    ASSERT_TRUE(note.ok());
    EXPECT_TRUE(note->has_value());
    replies.push_back("get");
  });
  EXPECT_THAT(replies, IsEmpty());  // nothing runs before the loop does
  loop_.RunUntilIdle();
  EXPECT_THAT(replies, ElementsAre("put", "get"));
  EXPECT_THAT(
      bridge_->Log(),
      ElementsAre(
          "execute BEGIN IMMEDIATE",
          R"(execute INSERT OR REPLACE INTO notes (id, record, orphaned_at) VALUES (?, ?, ?) ['n1', '{"id":"n1"}', NULL])",
          "execute COMMIT", "execute BEGIN IMMEDIATE",
          "select SELECT record FROM notes WHERE id IN (?) ['n1']", "execute COMMIT"));
}

// A note's text is written into the buffer the previous save left: a shorter note after a long
// one, and the notes of one batch, each read back as written.
TEST_F(SqlStoreTest, NotesWrittenOneAfterAnotherReadBackAsWritten) {
  Store store = Open();
  ASSERT_NE(store, nullptr);
  const Json long_note =
      Json::Object({{"id", "long"}, {"markdown", std::string(5000, 'x')}, {"updatedAt", 1}});
  const Json short_note = Json::Object({{"id", "short"}, {"markdown", "y"}});
  const Json batch_a = Json::Object({{"id", "a"}, {"markdown", "\"quoted\"\n"}});
  const Json batch_b = Json::Object({{"id", "b"}, {"markdown", std::string(3000, 'z')}});
  // The order long, short, a batch of two, then long again writes a shorter note right after a
  // longer one and two notes in one call. Each note must read back with the same Dump as it was
  // written with.
  for (const std::vector<Json>& notes :
       std::vector<std::vector<Json>>{{long_note}, {short_note}, {batch_a, batch_b}, {long_note}}) {
    ASSERT_TRUE(Transact(loop_, *store, [&](StorageTx& tx) { return tx.PutNotes(notes); }).ok());
  }
  std::vector<Json> found;
  ASSERT_TRUE(Transact(loop_, *store, [&](StorageTx& tx) -> Status {
                // The order of the results is not relied on; the loop below matches each note to
                // its expected value by id.
                ORVANE_ASSIGN_OR_RETURN(found, tx.GetNotes({"long", "short", "a", "b"}));
                return Status::Ok();
              }).ok());
  ASSERT_EQ(found.size(), 4u);
  for (const Json& note : found) {
    const std::string_view id = note["id"].AsString();
    const Json& expected = id == "long"    ? long_note
                           : id == "short" ? short_note
                           : id == "a"     ? batch_a
                                           : batch_b;
    EXPECT_EQ(note.Dump(), expected.Dump()) << id;
  }
}

// --- Id lists ---

TEST_F(SqlStoreTest, IdListsAreSentInSlicesOf500) {
  Store store = Open();
  ASSERT_NE(store, nullptr);
  std::vector<Json> notes;
  std::vector<std::string> ids;
  // 1,201 ids split into slices of 500, 500 and 201 under kSqlIdSliceSize.
  for (int i = 0; i < 1201; ++i) {
    ids.push_back("n" + std::to_string(i));
    notes.push_back(Json::Object({{"id", ids.back()}}));
  }
  bridge_->ClearCalls();
  ASSERT_TRUE(Transact(loop_, *store, [&](StorageTx& tx) { return tx.PutNotes(notes); }).ok());
  std::vector<RecordedSqlCall> calls = bridge_->calls();
  // Writing notes is not sliced. Each note is a statement of its own with three parameters, so all
  // 1,201 go in one Execute call between BEGIN and COMMIT.
  ASSERT_EQ(calls.size(), 3u);  // begin, one batch of 1,201 rows, commit
  EXPECT_EQ(calls[1].statements.size(), 1201u);

  struct Case {
    std::string name;
    std::function<Status(StorageTx&)> op;
    RecordedSqlCall::Kind kind;
    std::string prefix;
  };
  const Case cases[] = {
      {"GetNotes",
       [&](StorageTx& tx) -> Status {
         ORVANE_ASSIGN_OR_RETURN(std::vector<Json> found, tx.GetNotes(ids));
         EXPECT_EQ(found.size(), 1201u);  // the rows of every slice
         return Status::Ok();
       },
       RecordedSqlCall::Kind::kSelect, "SELECT record FROM notes WHERE id IN ("},
      {"DeleteNotes", [&](StorageTx& tx) { return tx.DeleteNotes(ids); },
       RecordedSqlCall::Kind::kExecute, "DELETE FROM notes WHERE id IN ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bridge_->ClearCalls();
    ASSERT_TRUE(Transact(loop_, *store, c.op).ok());
    calls = bridge_->calls();
    ASSERT_EQ(calls.size(), 5u);
    // calls[0] and calls[4] are BEGIN and COMMIT. Each call in between is one slice, and its first
    // parameter is the id at position 500 * i, for example "n500" for the second slice.
    const size_t sizes[] = {500, 500, 201};
    for (size_t i = 0; i < 3; ++i) {
      const RecordedSqlCall& call = calls[i + 1];
      EXPECT_EQ(call.kind, c.kind);
      ASSERT_EQ(call.statements.size(), 1u);
      EXPECT_THAT(call.statements[0].sql, ::testing::StartsWith(c.prefix));
      EXPECT_EQ(CountPlaceholders(call.statements[0].sql), sizes[i]);
      EXPECT_EQ(call.statements[0].params.size(), sizes[i]);
      EXPECT_EQ(std::get<std::string>(call.statements[0].params[0]), "n" + std::to_string(500 * i));
    }
  }
  // The DeleteNotes case removed every slice, so no notes are left.
  EXPECT_EQ(RawInt("SELECT count(*) FROM notes"), 0);
}

TEST_F(SqlStoreTest, EmptyListsSendNothing) {
  Store store = Open();
  ASSERT_NE(store, nullptr);
  const std::vector<std::string> none;
  const std::pair<std::string, std::function<Status(StorageTx&)>> cases[] = {
      {"GetNotes",
       [&](StorageTx& tx) -> Status {
         ORVANE_ASSIGN_OR_RETURN(std::vector<Json> notes, tx.GetNotes(none));
         EXPECT_THAT(notes, IsEmpty());
         return Status::Ok();
       }},
      {"PutNotes", [](StorageTx& tx) { return tx.PutNotes({}); }},
      {"DeleteNotes", [&](StorageTx& tx) { return tx.DeleteNotes(none); }},
      {"SetNotesOrphaned", [&](StorageTx& tx) { return tx.SetNotesOrphaned(none, 1); }},
      {"GetAssets",
       [&](StorageTx& tx) -> Status {
         ORVANE_ASSIGN_OR_RETURN(std::vector<AssetRecord> assets, tx.GetAssets(none));
         EXPECT_THAT(assets, IsEmpty());
         return Status::Ok();
       }},
      {"PutAssets", [](StorageTx& tx) { return tx.PutAssets({}); }},
      {"DeleteAssets", [&](StorageTx& tx) { return tx.DeleteAssets(none); }},
      {"SetAssetsOrphaned", [&](StorageTx& tx) { return tx.SetAssetsOrphaned(none, 1); }},
      {"SetAssetsCloudState",
       [&](StorageTx& tx) { return tx.SetAssetsCloudState(none, CloudState::kUploaded); }},
      {"DeleteVersions", [](StorageTx& tx) { return tx.DeleteVersions({}); }},
  };
  for (const auto& [name, op] : cases) {
    SCOPED_TRACE(name);
    bridge_->ClearCalls();
    ASSERT_TRUE(Transact(loop_, *store, op).ok());
    // An empty list sends no statement at all, yet the transaction still begins and commits around
    // the body.
    EXPECT_THAT(bridge_->Log(), ElementsAre("execute BEGIN IMMEDIATE", "execute COMMIT"));
  }
}

// --- Failures inside transactions ---

TEST_F(SqlStoreTest, FailedTransactionsRollBackAndTheQueueGoesOn) {
  // The injected status and the body's own status are fixed values, so a case can compare the
  // reported error with them exactly. The constraint case cannot do this and checks only the kind.
  const Status kInjected = DatabaseError("database or disk is full");
  const Status kOwn = InvalidArgument("the body gave up");
  struct Case {
    std::string name;
    std::function<void(RecordingSqlBridge&)> fault;
    std::function<Status(StorageTx&)> after_put;  // runs after the body put the record
    // The error reported; empty to check only the kind.
    std::optional<Status> error;
    ErrorKind kind;
    std::vector<std::string> tail;  // the last lines sent by the failed transaction
  };
  const Case cases[] = {
      {"statement fails",
       [&](RecordingSqlBridge& b) { b.FailStatements("INTO notes", kInjected, 1); },
       [](StorageTx& tx) { return tx.PutNotes({Parse(R"({"id":"n1"})")}); },
       kInjected,
       ErrorKind::kDatabase,
       {"execute ROLLBACK"}},
      {"body fails",
       [](RecordingSqlBridge&) {},
       [&](StorageTx&) { return kOwn; },
       kOwn,
       ErrorKind::kInvalidArgument,
       {"execute ROLLBACK"}},
      {"commit fails",
       [&](RecordingSqlBridge& b) { b.FailStatements("COMMIT", kInjected, 1); },
       [](StorageTx&) { return Status::Ok(); },
       kInjected,
       ErrorKind::kDatabase,
       {"execute COMMIT", "execute ROLLBACK"}},
      // A real constraint failure half-way through AddVersion: the versions row it already
      // inserted must go too.
      {"second insert of a version fails",
       [&](RecordingSqlBridge&) {
         // On this fresh database the version gets id 1, and a version_data row with id 1 already
         // exists. AddVersion's second insert therefore fails on the primary key. The check that
         // no versions row remains then shows the first insert was rolled back too.
         Raw({R"(INSERT INTO version_data (id, data) VALUES (1, '{}'))"});
       },
       [](StorageTx& tx) {
         return tx.AddVersion(Parse(R"({"createdAt":1,"day":"1970-01-01"})"), Json::Object())
             .status();
       },
       std::nullopt,
       ErrorKind::kDatabase,
       {"execute ROLLBACK"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case on a fresh database so that version ids start at 1.
    raw_ = std::make_shared<SqlServiceBridge>(&service_, "fail-" + std::to_string(n++));
    auto bridge = std::make_shared<RecordingSqlBridge>(raw_);
    Store store = Open(bridge);
    ASSERT_NE(store, nullptr);
    // The fault is installed before ClearCalls, so the log holds only the failing transaction and
    // the read queued after it.
    c.fault(*bridge);
    bridge->ClearCalls();

    std::optional<Status> failed;
    std::optional<Result<std::optional<Json>>> later;
    // Both operations are posted before the loop runs, so the read waits behind the failing
    // transaction and has to run after it anyway.
    store->Transaction(
        [&](StorageTx& tx) -> Status {
          ORVANE_RETURN_IF_ERROR(tx.PutWorkspaceRecord(Parse(R"({"id":"default"})")));
          return c.after_put(tx);
        },
        [&](Status s) { failed = s; });
    // Queued behind the failing one before anything ran.
    store->GetWorkspaceRecord([&](Result<std::optional<Json>> r) { later.emplace(std::move(r)); });
    loop_.RunUntilIdle();

    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->kind(), c.kind);
    if (c.error) {
      EXPECT_EQ(*failed, *c.error);
    }
    std::vector<std::string> log = bridge->Log();
    // The 3 counts the queued read's BEGIN IMMEDIATE, SELECT and COMMIT; c.tail lies just before
    // them.
    ASSERT_GE(log.size(), 3 + c.tail.size());
    // The failed transaction's last lines, then the queued read's whole transaction.
    std::vector<std::string> tail(log.end() - 3 - c.tail.size(), log.end() - 3);
    EXPECT_THAT(tail, ElementsAreArray(c.tail));
    EXPECT_THAT(std::vector<std::string>(log.end() - 3, log.end()),
                ElementsAre("execute BEGIN IMMEDIATE", "select SELECT record FROM workspace",
                            "execute COMMIT"));
    ASSERT_TRUE(later.has_value());
    ASSERT_TRUE(later->ok()) << later->status().ToString();
    // The failed body had put a workspace record before failing, and it is absent now. This shows
    // the rollback undid statements that had already run.
    EXPECT_FALSE(later->value().has_value());  // the record put by the failed body is gone
    EXPECT_EQ(RawInt("SELECT count(*) FROM versions"), 0);
  }
}

TEST_F(SqlStoreTest, FailedBeginRunsNoBodyAndSendsNoRollback) {
  Store store = Open();
  ASSERT_NE(store, nullptr);
  bridge_->ClearCalls();
  // Failing call number call_count() fails the next call the store makes, its BEGIN IMMEDIATE. The
  // body never runs, and no ROLLBACK is sent because no transaction began.
  bridge_->FailCall(bridge_->call_count(), DatabaseError("database is locked"));
  bool ran = false;
  Status status = Transact(loop_, *store, [&](StorageTx&) {
    ran = true;
    return Status::Ok();
  });
  EXPECT_EQ(status, DatabaseError("database is locked"));
  EXPECT_FALSE(ran);
  EXPECT_THAT(bridge_->Log(), ElementsAre("execute BEGIN IMMEDIATE"));
}

TEST_F(SqlStoreTest, RecordsWithoutWhatTheStoreNeedsAreRefusedBeforeWriting) {
  Store store = Open();
  ASSERT_NE(store, nullptr);
  const std::pair<std::string, std::function<Status(StorageTx&)>> cases[] = {
      {"note without id",
       [](StorageTx& tx) {
         // The first note is valid, yet the whole call is refused. Only BEGIN and ROLLBACK are
         // logged, so the ids are checked before any insert is sent.
         return tx.PutNotes({Parse(R"({"id":"ok"})"), Parse(R"({"title":"no id"})")});
       }},
      {"workspace record with a number id",
       [](StorageTx& tx) { return tx.PutWorkspaceRecord(Parse(R"({"id":1})")); }},
      {"sync base without id", [](StorageTx& tx) { return tx.PutSyncBase(Json::Object()); }},
      {"version without day",
       [](StorageTx& tx) {
         return tx.AddVersion(Parse(R"({"createdAt":1})"), Json::Object()).status();
       }},
      {"version without time",
       [](StorageTx& tx) {
         return tx.AddVersion(Parse(R"({"day":"2024-01-01"})"), Json::Object()).status();
       }},
  };
  for (const auto& [name, op] : cases) {
    SCOPED_TRACE(name);
    bridge_->ClearCalls();
    Status status = Transact(loop_, *store, op);
    EXPECT_EQ(status.kind(), ErrorKind::kInvalidArgument) << status.ToString();
    EXPECT_THAT(bridge_->Log(), ElementsAre("execute BEGIN IMMEDIATE", "execute ROLLBACK"));
  }
}

// --- Reading ---

// The record a store wrote is read back without parsing, and its root's text without writing
// it, only while the database still holds exactly that text.
TEST_F(SqlStoreTest, TheRecordItWroteIsReadBackWithoutParsingWhileItIsStored) {
  Store store = Open();
  ASSERT_NE(store, nullptr);
  const Json written = Parse(
      R"({"id":"default","version":1,"root":{"id":"root","items":[{"id":"a","x":1.5}]},"u":2})");
  const Json other = Parse(R"({"id":"default","version":1,"root":{"id":"root","items":[]}})");
  std::optional<Json> read;
  std::optional<std::string_view> known;
  // Reads the record and asks KnownJsonText about the given node in the same transaction, so both
  // answers describe the same stored state.
  auto read_back = [&](const Json& root_to_look_up) {
    return Transact(loop_, *store, [&](StorageTx& tx) -> Status {
      ORVANE_ASSIGN_OR_RETURN(read, tx.GetWorkspaceRecord());
      known = tx.KnownJsonText(root_to_look_up);
      return Status::Ok();
    });
  };
  ASSERT_TRUE(
      Transact(loop_, *store, [&](StorageTx& tx) { return tx.PutWorkspaceRecord(written); }).ok());

  ASSERT_TRUE(read_back(written["root"]).ok());
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->SameAs(written));
  ASSERT_TRUE(known.has_value());
  // The text returned is exactly the root's Dump, so the store kept the text it wrote for that
  // node.
  EXPECT_EQ(*known, written["root"].Dump());
  // An equal root that is not the written node is not known.
  ASSERT_TRUE(read_back(Parse(written["root"].Dump())).ok());
  EXPECT_FALSE(known.has_value());

  // Changed behind the store's back: the stored text is parsed.
  Raw({"UPDATE workspace SET record = '" + other.Dump() + "'"});
  ASSERT_TRUE(read_back(written["root"]).ok());
  ASSERT_TRUE(read.has_value());
  // After the raw UPDATE the stored text no longer matches what the store wrote. The record is
  // then parsed from the database, so it equals `other` and is no longer the written object.
  EXPECT_FALSE(read->SameAs(written));
  EXPECT_EQ(*read, other);

  // A write that is rolled back leaves the earlier record readable.
  EXPECT_FALSE(Transact(loop_, *store, [&](StorageTx& tx) -> Status {
                 ORVANE_RETURN_IF_ERROR(tx.PutWorkspaceRecord(written));
                 return InvalidArgument("the body gave up");
               }).ok());
  // The transaction that rewrote `written` was rolled back, and the read still returns `other`.
  ASSERT_TRUE(read_back(written["root"]).ok());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, other);
}

TEST_F(SqlStoreTest, UnparsableStoredJsonFailsTheReadThatMeetsIt) {
  Store store = Open();
  ASSERT_NE(store, nullptr);
  // Each table gets a row whose text does not parse. The note 'good' is valid, so the final checks
  // can show that one bad row does not spoil a read that never meets it.
  Raw({"INSERT INTO workspace (id, record) VALUES ('default', '{\"id\":')",
       "INSERT INTO notes (id, record) VALUES ('bad', 'not json')",
       "INSERT INTO notes (id, record) VALUES ('good', '{\"id\":\"good\"}')",
       "INSERT INTO versions (created_at, day, record) VALUES (1, 'd', '[1,')",
       "INSERT INTO version_data (id, data) VALUES (1, '{')",
       "INSERT INTO sync_base (id, record) VALUES ('default', '')"});
  const std::pair<std::string, std::function<Status(StorageTx&)>> failing[] = {
      {"GetWorkspaceRecord", [](StorageTx& tx) { return tx.GetWorkspaceRecord().status(); }},
      {"AllNotes", [](StorageTx& tx) { return tx.AllNotes().status(); }},
      {"GetNote", [](StorageTx& tx) { return tx.GetNote("bad").status(); }},
      {"ListVersions", [](StorageTx& tx) { return tx.ListVersions().status(); }},
      {"GetVersionData", [](StorageTx& tx) { return tx.GetVersionData(1).status(); }},
      {"GetSyncBase", [](StorageTx& tx) { return tx.GetSyncBase().status(); }},
  };
  // Every read that meets a bad row fails with kParse. AllNotes meets 'bad' among the other notes
  // and fails as a whole.
  for (const auto& [name, op] : failing) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Transact(loop_, *store, op).kind(), ErrorKind::kParse);
  }
  Result<std::optional<Json>> load =
      Await<std::optional<Json>>(loop_, [&](auto done) { store->LoadWorkspace(done); });
  // Loading the workspace through the store's own operation reports the same kParse as
  // GetWorkspaceRecord.
  EXPECT_EQ(load.status().kind(), ErrorKind::kParse);
  // Rows that parse are still readable.
  Result<std::optional<Json>> good =
      Await<std::optional<Json>>(loop_, [&](auto done) { store->GetNote("good", done); });
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(**good, Parse(R"({"id":"good"})"));
}

TEST_F(SqlStoreTest, OnlyTheWordUploadedReadsAsUploaded) {
  Store store = Open();
  ASSERT_NE(store, nullptr);
  Raw(
      {"INSERT INTO assets (id, mime_type, size, created_at, data, cloud) VALUES "
       "('up', 'a/b', 1, 1, x'00', 'uploaded'), ('caps', 'a/b', 1, 1, x'00', 'UPLOADED'), "
       "('odd', 'a/b', 1, 1, x'00', 'synced'), ('empty', 'a/b', 1, 1, x'00', ''), "
       "('default', 'a/b', 1, 1, x'00', 'pending')"});
  // Only the exact lowercase word 'uploaded' reads as kUploaded. 'UPLOADED', an unknown word and
  // the empty string all read as pending, like 'pending' itself.
  Result<std::vector<AssetRecord>> assets =
      RunTx<std::vector<AssetRecord>>(loop_, *store, [](StorageTx& tx) {
        return tx.GetAssets({"up", "caps", "odd", "empty", "default"});
      });
  ASSERT_TRUE(assets.ok()) << assets.status().ToString();
  std::map<std::string, CloudState> cloud;
  for (const AssetRecord& asset : *assets) cloud[asset.id] = asset.cloud;
  EXPECT_EQ(cloud, (std::map<std::string, CloudState>{{"up", CloudState::kUploaded},
                                                      {"caps", CloudState::kPending},
                                                      {"odd", CloudState::kPending},
                                                      {"empty", CloudState::kPending},
                                                      {"default", CloudState::kPending}}));
}

TEST_F(SqlStoreTest, VersionsListNewestFirstWithTheHigherIdFirstOnEqualTimes) {
  Store store = Open();
  ASSERT_NE(store, nullptr);
  Result<std::vector<Json>> listed =
      RunTx<std::vector<Json>>(loop_, *store, [](StorageTx& tx) -> Result<std::vector<Json>> {
        const char* metadata[] = {
            R"({"createdAt":1000,"day":"2024-01-01","reason":"auto"})",
            R"({"createdAt":1000,"day":"2024-01-01","reason":"manual","name":"same time"})",
            R"({"createdAt":500,"day":"2023-12-31","reason":"daily"})",
        };
        // On a fresh database AddVersion returns ids 1, 2 and 3 in insertion order. The notes
        // array of version i + 1 holds i.
        for (int i = 0; i < 3; ++i) {
          ORVANE_ASSIGN_OR_RETURN(
              int64_t id, tx.AddVersion(Parse(metadata[i]),
                                        Json::Object({{"root", Json::Object({{"id", "root"}})},
                                                      {"notes", Json::Array({Json(i)})}})));
          EXPECT_EQ(id, i + 1);
        }
        ORVANE_ASSIGN_OR_RETURN(int64_t on_day, tx.CountVersionsOnDay("2024-01-01"));
        EXPECT_EQ(on_day, 2);
        ORVANE_ASSIGN_OR_RETURN(int64_t none, tx.CountVersionsOnDay("2024-01-02"));
        EXPECT_EQ(none, 0);
        return tx.ListVersions();
      });
  ASSERT_TRUE(listed.ok()) << listed.status().ToString();
  ASSERT_EQ(listed->size(), 3u);
  // Versions 1 and 2 share createdAt 1000, so the higher id, 2, is listed first, and version 3 at
  // 500 comes last. Each listed record has its row id put back as the first key, "id".
  EXPECT_EQ((*listed)[0].Dump(),
            R"({"id":2,"createdAt":1000,"day":"2024-01-01","reason":"manual","name":"same time"})");
  EXPECT_EQ((*listed)[1].Dump(), R"({"id":1,"createdAt":1000,"day":"2024-01-01","reason":"auto"})");
  EXPECT_EQ((*listed)[2].Dump(), R"({"id":3,"createdAt":500,"day":"2023-12-31","reason":"daily"})");

  Result<std::optional<Json>> data =
      Await<std::optional<Json>>(loop_, [&](auto done) { store->GetVersionData(3, done); });
  ASSERT_TRUE(data.ok());
  ASSERT_TRUE(data->has_value());
  // Version data also comes back with "id" added as the first key. The notes array [2] is what
  // version 3 was stored with.
  EXPECT_EQ((*data)->Dump(), R"({"id":3,"root":{"id":"root"},"notes":[2]})");

  ASSERT_TRUE(Transact(loop_, *store, [](StorageTx& tx) {
                return tx.DeleteVersions({1, 3});
              }).ok());
  // Deleting ids 1 and 3 removed one row from each table, leaving version 2 and its data.
  EXPECT_EQ(RawInt("SELECT count(*) FROM versions"), 1);
  EXPECT_EQ(RawInt("SELECT count(*) FROM version_data"), 1);
  data = Await<std::optional<Json>>(loop_, [&](auto done) { store->GetVersionData(3, done); });
  ASSERT_TRUE(data.ok());
  EXPECT_FALSE(data->has_value());

  // Ids are never reused, even after the newest was deleted.
  ASSERT_TRUE(Transact(loop_, *store, [](StorageTx& tx) { return tx.DeleteVersions({2}); }).ok());
  // Every version row is gone now, yet the next id is 4, not 1: AUTOINCREMENT never hands out an
  // id again once it has been used.
  Result<int64_t> next = RunTx<int64_t>(loop_, *store, [](StorageTx& tx) {
    return tx.AddVersion(Parse(R"({"createdAt":1,"day":"d"})"), Json::Object());
  });
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(*next, 4);
}

TEST_F(SqlStoreTest, NoteOrphanColumnFollowsTheRecord) {
  Store store = Open();
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(Transact(loop_, *store, [](StorageTx& tx) -> Status {
                ORVANE_RETURN_IF_ERROR(
                    tx.PutNotes({Parse(R"({"id":"a","orphanedAt":5})"), Parse(R"({"id":"b"})")}));
                ORVANE_RETURN_IF_ERROR(tx.SetNotesOrphaned({"a"}, std::nullopt));
                // "missing" has no row. The update skips it and creates nothing, as the count of 2
                // below shows.
                return tx.SetNotesOrphaned({"b", "missing"}, 8);
              }).ok());
  // Removing a's orphan state wrote NULL into the column. A count is checked because RawInt cannot
  // return a NULL value.
  EXPECT_EQ(RawInt("SELECT count(*) FROM notes WHERE id = 'a' AND orphaned_at IS NULL"), 1);
  EXPECT_EQ(RawInt("SELECT orphaned_at FROM notes WHERE id = 'b'"), 8);
  EXPECT_EQ(RawInt("SELECT count(*) FROM notes"), 2);
}

// --- Destroy and shutdown ---

TEST_F(SqlStoreTest, DestroyRunsAfterPendingWorkAndEndsTheStore) {
  Store store = Open();
  ASSERT_NE(store, nullptr);
  bridge_->ClearCalls();
  std::vector<std::string> replies;
  store->PutNotes({Parse(R"({"id":"n1"})")},
                  [&](Status s) { replies.push_back("put " + s.ToString()); });
  // Destroy is queued behind the put, and the read behind Destroy. The read fails with
  // kUnavailable and sends nothing.
  store->Destroy([&](Status s) { replies.push_back("destroy " + s.ToString()); });
  store->AllNotes([&](Result<std::vector<Json>> notes) {
    replies.push_back("read " + std::string(ErrorKindName(notes.status().kind())));
  });
  loop_.RunUntilIdle();
  EXPECT_THAT(replies, ElementsAre("put " + Status().ToString(), "destroy " + Status().ToString(),
                                   "read unavailable"));
  std::vector<std::string> log = bridge_->Log();
  // The four lines are the put's BEGIN, INSERT and COMMIT, then the bridge's destroy.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[3], "destroy");  // and nothing after it
  // The destroyed database's file is gone from the test directory.
  EXPECT_FALSE(FileExists(dir_ / "quorvel.sqlite"));
}

TEST_F(SqlStoreTest, FailedDestroyLeavesTheStoreUsable) {
  Store store = Open();
  ASSERT_NE(store, nullptr);
  // The bridge's Destroy is the next call, so this makes it fail. The store does not end, and a
  // later write succeeds.
  bridge_->FailCall(bridge_->call_count(), IoError("Can't delete the file"));
  EXPECT_EQ(AwaitStatus(loop_, [&](auto done) { store->Destroy(done); }),
            IoError("Can't delete the file"));
  EXPECT_TRUE(
      AwaitStatus(loop_, [&](auto done) { store->PutNotes({Parse(R"({"id":"n"})")}, done); }).ok());
}

TEST_F(SqlStoreTest, DroppingTheStoreKeepsQueuedWork) {
  Store store = Open();
  ASSERT_NE(store, nullptr);
  std::optional<Status> put;
  store->PutNotes({Parse(R"({"id":"kept"})")}, [&](Status s) { put = s; });
  // The store is dropped while the put is still queued. The queued task shares the store's state,
  // so the put still runs, replies and leaves its row behind.
  store.reset();
  loop_.RunUntilIdle();
  ASSERT_TRUE(put.has_value());
  EXPECT_TRUE(put->ok()) << put->ToString();
  EXPECT_EQ(RawInt("SELECT count(*) FROM notes WHERE id = 'kept'"), 1);
}

}  // namespace
}  // namespace orvane
