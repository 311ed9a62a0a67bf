// The behaviour every WorkspaceStorage shares, run against the database store (over the real
// SQL service) and the memory store alike.
#include "engine/storage/workspace_storage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/event_loop.h"
#include "engine/core/json.h"
#include "engine/core/test_dir.h"
#include "engine/storage/document.h"
#include "engine/storage/memory_workspace_store.h"
#include "engine/storage/sql_workspace_store.h"
#include "engine/storage/testing_storage.h"
#include "host/db/sql_service.h"
#include "host/db/sql_service_bridge.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// On a parse failure this records a test failure and returns a default Json, so the calling
// expression still gets a value.
Json Parse(std::string_view text) {
  Result<Json> value = ParseJson(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? *value : Json();
}

AssetRecord MakeAsset(std::string id, std::string bytes, int64_t created_at,
                      std::optional<int64_t> orphaned_at, CloudState cloud) {
  AssetRecord asset;
  asset.id = std::move(id);
  // The size is read before the bytes are moved out of the parameter; reading it after the move
  // would not give the length passed in.
  asset.size = static_cast<int64_t>(bytes.size());
  asset.bytes = std::move(bytes);
  asset.mime_type = "application/octet-stream";
  asset.created_at = created_at;
  asset.orphaned_at = orphaned_at;
  asset.cloud = cloud;
  return asset;
}

// Collects each record's string `id`, so results can be compared by identity where the order is
// not promised.
std::vector<std::string> Ids(const std::vector<Json>& records) {
  std::vector<std::string> ids;
  for (const Json& record : records) ids.emplace_back(record["id"].AsString());
  return ids;
}

enum class Kind { kSql, kMemory };

class StorageContractTest : public ::testing::TestWithParam<Kind> {
 protected:
  // The clock, loop and test directory are declared before the members that use them. The SQL
  // service asks for its path through the lambda, which returns the test directory.
  StorageContractTest()
      : loop_(&clock_), service_([this]() -> Result<std::string> { return dir_.path(); }) {
    // The memory store needs only the loop; the SQL service and the directory go unused then.
    if (GetParam() == Kind::kMemory) {
      storage_ = std::make_unique<MemoryWorkspaceStore>(&loop_);
      return;
    }
    auto bridge = std::make_shared<SqlServiceBridge>(&service_, std::nullopt);
    // Opening is asynchronous, so Await runs the loop until Open calls back. The same loop is
    // passed for both loop arguments.
    Result<std::unique_ptr<SqlWorkspaceStore>> store = Await<std::unique_ptr<SqlWorkspaceStore>>(
        loop_, [&](auto done) { SqlWorkspaceStore::Open(bridge, &loop_, &loop_, done); });
    // A failed open is recorded here and leaves storage_ null, and SetUp then stops the test
    // before any body runs.
    EXPECT_TRUE(store.ok()) << store.status().ToString();
    if (store.ok()) storage_ = std::move(store).value();
  }

  void SetUp() override { ASSERT_NE(storage_, nullptr); }

  // Runs one body as its own transaction and returns its final status once the loop has delivered
  // the reply.
  Status Tx(WorkspaceStorage::Body body) { return Transact(loop_, *storage_, std::move(body)); }
  template <typename T>
  T Get(std::function<Result<T>(StorageTx&)> body) {
    // A failure fails the test and returns a default T, so the expectations that follow still have
    // a value to check.
    Result<T> result = RunTx<T>(loop_, *storage_, std::move(body));
    EXPECT_TRUE(result.ok()) << result.status().ToString();
    return result.ok() ? std::move(result).value() : T();
  }

  ManualClock clock_;
  EventLoop loop_;
  TestDir dir_;
  SqlService service_;
  std::unique_ptr<WorkspaceStorage> storage_;
};

TEST_P(StorageContractTest, WorkspaceDocumentSavesAndLoads) {
  auto load = [&] {
    return Await<std::optional<Json>>(loop_, [&](auto done) { storage_->LoadWorkspace(done); });
  };
  // A fresh store has no record, and LoadWorkspace reports this as an OK empty optional.
  Result<std::optional<Json>> fresh = load();
  ASSERT_TRUE(fresh.ok());
  EXPECT_FALSE(fresh->has_value());

  Json document = CreateDocument(CreateRootCanvas("Home"), nullptr, "doc-1");
  ASSERT_TRUE(
      AwaitStatus(loop_, [&](auto done) { storage_->SaveWorkspace(document, 1234, done); }).ok());
  Result<std::optional<Json>> record =
      Await<std::optional<Json>>(loop_, [&](auto done) { storage_->GetWorkspaceRecord(done); });
  ASSERT_TRUE(record.ok() && record->has_value());
  // The stored record must match, by dumped text, what ToWorkspaceRecord builds for the same
  // document and time.
  EXPECT_EQ((*record)->Dump(), ToWorkspaceRecord(document, 1234).Dump());
  Result<std::optional<Json>> loaded = load();
  ASSERT_TRUE(loaded.ok() && loaded->has_value());
  EXPECT_EQ((*loaded)->Dump(), document.Dump());

  ASSERT_TRUE(Tx([](StorageTx& tx) { return tx.DeleteWorkspaceRecord(); }).ok());
  EXPECT_FALSE(
      Get<std::optional<Json>>([](StorageTx& tx) { return tx.GetWorkspaceRecord(); }).has_value());
}

TEST_P(StorageContractTest, NotesRoundTripWithTheirOrphanStates) {
  // Carries an orphan mark and nested arrays of mixed numbers, so the round trip must keep every
  // member, not only the known ones.
  const Json a = Parse(R"({"id":"a","title":"A","orphanedAt":5,"extra":{"kept":[1,2.5]}})");
  const Json b = Parse(R"({"id":"b","title":"B"})");
  ASSERT_TRUE(Tx([&](StorageTx& tx) { return tx.PutNotes({a, b}); }).ok());

  EXPECT_EQ(Get<std::optional<Json>>([](StorageTx& tx) { return tx.GetNote("a"); }), a);
  EXPECT_FALSE(Get<std::optional<Json>>([](StorageTx& tx) { return tx.GetNote("zz"); }));
  // Unknown ids in a batch are skipped and order is not promised, hence the unordered match.
  EXPECT_THAT(Ids(Get<std::vector<Json>>([](StorageTx& tx) {
                return tx.GetNotes({"b", "zz", "a"});
              })),
              UnorderedElementsAre("a", "b"));
  EXPECT_THAT(Get<std::vector<Json>>([](StorageTx& tx) { return tx.AllNotes(); }),
              UnorderedElementsAre(a, b));
  // The orphan state comes from each record's own orphanedAt member: 5 for "a" and none for "b".
  EXPECT_THAT(Get<std::vector<OrphanState>>([](StorageTx& tx) { return tx.NoteOrphanStates(); }),
              UnorderedElementsAre(OrphanState{"a", 5}, OrphanState{"b", std::nullopt}));

  // Orphan marks change the record and its state together.
  ASSERT_TRUE(Tx([](StorageTx& tx) -> Status {
                // Clears a's mark and sets b's in one transaction; the unknown "zz" is skipped
                // without an error.
                ORVANE_RETURN_IF_ERROR(tx.SetNotesOrphaned({"a"}, std::nullopt));
                return tx.SetNotesOrphaned({"b", "zz"}, 9);
              }).ok());
  EXPECT_THAT(Get<std::vector<OrphanState>>([](StorageTx& tx) { return tx.NoteOrphanStates(); }),
              UnorderedElementsAre(OrphanState{"a", std::nullopt}, OrphanState{"b", 9}));
  // Clearing the mark removes orphanedAt but keeps the rest of the note as stored.
  EXPECT_EQ(Get<std::optional<Json>>([](StorageTx& tx) { return tx.GetNote("a"); })->Dump(),
            R"({"id":"a","title":"A","extra":{"kept":[1,2.5]}})");
  EXPECT_EQ(Get<std::optional<Json>>([](StorageTx& tx) { return tx.GetNote("b"); })->Dump(),
            R"({"id":"b","title":"B","orphanedAt":9})");
  EXPECT_THAT(Get<std::vector<Json>>([](StorageTx& tx) { return tx.AllNotes(); }),
              ::testing::SizeIs(2));  // no note was created for "zz"

  ASSERT_TRUE(Tx([](StorageTx& tx) { return tx.DeleteNotes({"a"}); }).ok());
  EXPECT_THAT(Ids(Get<std::vector<Json>>([](StorageTx& tx) { return tx.AllNotes(); })),
              ElementsAre("b"));
  ASSERT_TRUE(Tx([](StorageTx& tx) { return tx.ClearNotes(); }).ok());
  EXPECT_THAT(Get<std::vector<Json>>([](StorageTx& tx) { return tx.AllNotes(); }), IsEmpty());
}

TEST_P(StorageContractTest, AssetsRoundTripWithTheirStates) {
  // An empty store reports 0 bytes, not an error.
  EXPECT_EQ(Get<int64_t>([](StorageTx& tx) { return tx.AssetBytes(); }), 0);
  const AssetRecord x =
      MakeAsset("x", std::string("\0\xff\0zip", 6), 10, std::nullopt, CloudState::kPending);
  // y starts as the mirror of x (orphaned and uploaded), so each later change flips both assets
  // the other way.
  const AssetRecord y = MakeAsset("y", "hello", 20, 30, CloudState::kUploaded);
  ASSERT_TRUE(Tx([&](StorageTx& tx) { return tx.PutAssets({x, y}); }).ok());

  // Equality covers every field, bytes included, so binary content must come back unchanged.
  EXPECT_EQ(Get<std::optional<AssetRecord>>([](StorageTx& tx) { return tx.GetAsset("x"); }), x);
  EXPECT_THAT(Get<std::vector<AssetRecord>>([](StorageTx& tx) {
                return tx.GetAssets({"y", "zz", "x"});
              }),
              UnorderedElementsAre(x, y));
  // The recorded sizes add up: 6 for x plus 5 for y gives 11.
  EXPECT_EQ(Get<int64_t>([](StorageTx& tx) { return tx.AssetBytes(); }), 11);
  EXPECT_THAT(
      Get<std::vector<std::string>>([](StorageTx& tx) { return tx.PendingCloudAssetIds(); }),
      ElementsAre("x"));
  EXPECT_THAT(Get<std::vector<OrphanState>>([](StorageTx& tx) { return tx.AssetOrphanStates(); }),
              UnorderedElementsAre(OrphanState{"x", std::nullopt}, OrphanState{"y", 30}));

  ASSERT_TRUE(Tx([](StorageTx& tx) -> Status {
                // Orphans x at 40, skipping the unknown "zz", clears y's mark, then swaps both
                // cloud states, all in one transaction.
                ORVANE_RETURN_IF_ERROR(tx.SetAssetsOrphaned({"x", "zz"}, 40));
                ORVANE_RETURN_IF_ERROR(tx.SetAssetsOrphaned({"y"}, std::nullopt));
                ORVANE_RETURN_IF_ERROR(tx.SetAssetsCloudState({"x"}, CloudState::kUploaded));
                return tx.SetAssetsCloudState({"y"}, CloudState::kPending);
              }).ok());
  EXPECT_THAT(Get<std::vector<OrphanState>>([](StorageTx& tx) { return tx.AssetOrphanStates(); }),
              UnorderedElementsAre(OrphanState{"x", 40}, OrphanState{"y", std::nullopt}));
  // After the swap, y is the only asset still pending upload.
  EXPECT_THAT(
      Get<std::vector<std::string>>([](StorageTx& tx) { return tx.PendingCloudAssetIds(); }),
      ElementsAre("y"));
  std::optional<AssetRecord> x2 =
      Get<std::optional<AssetRecord>>([](StorageTx& tx) { return tx.GetAsset("x"); });
  ASSERT_TRUE(x2.has_value());
  EXPECT_EQ(x2->bytes, x.bytes);
  EXPECT_EQ(x2->cloud, CloudState::kUploaded);
  EXPECT_EQ(x2->orphaned_at, 40);

  ASSERT_TRUE(Tx([](StorageTx& tx) { return tx.DeleteAssets({"y"}); }).ok());
  // With y deleted, only x's 6 bytes remain.
  EXPECT_EQ(Get<int64_t>([](StorageTx& tx) { return tx.AssetBytes(); }), 6);
  ASSERT_TRUE(Tx([](StorageTx& tx) { return tx.ClearAssets(); }).ok());
  EXPECT_THAT(Get<std::vector<OrphanState>>([](StorageTx& tx) { return tx.AssetOrphanStates(); }),
              IsEmpty());
}

TEST_P(StorageContractTest, ReadsOnePartOfAnAsset) {
  // Larger than a database page many times over, so a part lies in the value's overflow pages.
  std::string bytes(300000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 253);
  AssetRecord film = MakeAsset("film", bytes, 10, std::nullopt, CloudState::kPending);
  film.mime_type = "video/mp4";
  ASSERT_TRUE(Tx([&](StorageTx& tx) { return tx.PutAssets({film}); }).ok());
  // The picker must be handed this size, and each case below is clipped against it.
  const auto size = static_cast<int64_t>(bytes.size());
  struct Case {
    int64_t offset, length;  // what the picker asks
    int64_t got_offset;
    size_t got_length;  // after clipping to the file
  };
  // Each case gives the span the picker asks for and the span the store must return. A span
  // running past the end is cut to the file's tail, a start past the end becomes `size` with no
  // bytes, and a negative start becomes 0 with the length kept.
  for (const Case& c : std::vector<Case>{
           {0, 0, 0, 0},  // the facts only
           {0, 10, 0, 10},
           {123456, 70000, 123456, 70000},
           {size - 3, 100, size - 3, 3},  // past the end: clipped
           {size + 5, 10, size, 0},
           {-4, 3, 0, 3},
       }) {
    // Names the case in any failure message, since every pass repeats the same expectations.
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
    // The value -1 shows the picker was never called; the store must replace it with the file's
    // size.
    int64_t seen_size = -1;
    std::optional<AssetPart> part = Get<std::optional<AssetPart>>([&](StorageTx& tx) {
      return tx.ReadAssetPart("film", [&](int64_t file_size) {
        seen_size = file_size;
        return std::pair<int64_t, int64_t>(c.offset, c.length);
      });
    });
    ASSERT_TRUE(part.has_value());
    EXPECT_EQ(seen_size, size);
    EXPECT_EQ(part->size, size);
    EXPECT_EQ(part->mime_type, "video/mp4");
    EXPECT_EQ(part->created_at, 10);
    EXPECT_EQ(part->offset, c.got_offset);
    // Comparing with == inside EXPECT_TRUE keeps a mismatch from printing strings of up to 70000
    // bytes.
    EXPECT_TRUE(part->bytes == bytes.substr(static_cast<size_t>(c.got_offset), c.got_length));
  }
  // A missing asset must yield none without ever asking the picker for a span.
  bool picked = false;
  EXPECT_EQ(Get<std::optional<AssetPart>>([&](StorageTx& tx) {
              return tx.ReadAssetPart("missing", [&](int64_t) {
                picked = true;
                return std::pair<int64_t, int64_t>(0, 1);
              });
            }),
            std::nullopt);
  EXPECT_FALSE(picked);
}

TEST_P(StorageContractTest, SyncBaseRoundTrips) {
  // The record is stored as given, under its id "default": absent at first, then present, then
  // absent again after deletion.
  const Json base = Parse(R"({"id":"default","workspaceId":"w","revision":3,"noteVersions":{}})");
  EXPECT_FALSE(Get<std::optional<Json>>([](StorageTx& tx) { return tx.GetSyncBase(); }));
  ASSERT_TRUE(Tx([&](StorageTx& tx) { return tx.PutSyncBase(base); }).ok());
  EXPECT_EQ(Get<std::optional<Json>>([](StorageTx& tx) { return tx.GetSyncBase(); }), base);
  ASSERT_TRUE(Tx([](StorageTx& tx) { return tx.DeleteSyncBase(); }).ok());
  EXPECT_FALSE(Get<std::optional<Json>>([](StorageTx& tx) { return tx.GetSyncBase(); }));
}

// The body writes notes, assets and the sync base and then fails, so the rollback must undo all
// three.
TEST_P(StorageContractTest, FailedTransactionKeepsNothing) {
  const Status kStop = InvalidArgument("stop");
  // The body's own error must come back unchanged as the transaction's status.
  EXPECT_EQ(Tx([&](StorageTx& tx) -> Status {
              ORVANE_RETURN_IF_ERROR(tx.PutNotes({Parse(R"({"id":"n"})")}));
              ORVANE_RETURN_IF_ERROR(tx.PutAssets({MakeAsset("a", "1", 1, {}, {})}));
              ORVANE_RETURN_IF_ERROR(tx.PutSyncBase(Parse(R"({"id":"default"})")));
              return kStop;
            }),
            kStop);
  EXPECT_THAT(Get<std::vector<Json>>([](StorageTx& tx) { return tx.AllNotes(); }), IsEmpty());
  EXPECT_EQ(Get<int64_t>([](StorageTx& tx) { return tx.AssetBytes(); }), 0);
  EXPECT_FALSE(Get<std::optional<Json>>([](StorageTx& tx) { return tx.GetSyncBase(); }));
}

// Queues four calls before running the loop. The replies must wait for the loop, then arrive in
// call order, and the failed Run in the middle must not stop the queue.
TEST_P(StorageContractTest, RepliesComeLaterAndInCallOrder) {
  std::vector<std::string> replies;
  storage_->PutNotes({Parse(R"({"id":"n"})")}, [&](Status s) {
    EXPECT_TRUE(s.ok());
    replies.push_back("put");
  });
  storage_->Run<int>([](StorageTx&) -> Result<int> { return InvalidArgument("no"); },
                     [&](Result<int> r) {
                       EXPECT_EQ(r.status(), InvalidArgument("no"));
                       replies.push_back("failed");
                     });
  storage_->AllNotes([&](Result<std::vector<Json>> notes) {
    ASSERT_TRUE(notes.ok());
    // The read sees the earlier put even though a failed transaction ran between them.
    EXPECT_EQ(notes->size(), 1u);
    replies.push_back("read");
  });
  storage_->Run<int>([](StorageTx&) -> Result<int> { return 42; },
                     [&](Result<int> r) {
                       ASSERT_TRUE(r.ok());
                       replies.push_back("value " + std::to_string(*r));
                     });
  // No reply has arrived yet, because replies are tasks posted to the loop.
  EXPECT_THAT(replies, IsEmpty());
  loop_.RunUntilIdle();
  EXPECT_THAT(replies, ElementsAre("put", "failed", "read", "value 42"));
}

// Checks that stored records stay independent of the caller's values in both directions.
TEST_P(StorageContractTest, ValuesAreCopiedInAndOut) {
  Json note = Parse(R"({"id":"n","body":{"text":"before"}})");
  std::optional<Status> put;
  // The note is handed to PutNotes and then edited before the store has run the write.
  storage_->PutNotes({note}, [&](Status s) { put = s; });
  // Changed after the call, before the store ran it.
  note.MutableFind("body")->Set("text", "caller's edit");
  // Only now does the store run the queued write and post its reply.
  loop_.RunUntilIdle();
  ASSERT_TRUE(put.has_value() && put->ok());

  std::optional<Json> read =
      Get<std::optional<Json>>([](StorageTx& tx) { return tx.GetNote("n"); });
  ASSERT_TRUE(read.has_value());
  // The stored note keeps the text it had when PutNotes was called.
  EXPECT_EQ(read->Dump(), R"({"id":"n","body":{"text":"before"}})");
  // Editing a copy that was read out must not reach the store either.
  read->MutableFind("body")->Set("text", "reader's edit");
  EXPECT_EQ(Get<std::optional<Json>>([](StorageTx& tx) { return tx.GetNote("n"); })->Dump(),
            R"({"id":"n","body":{"text":"before"}})");

  ASSERT_TRUE(Tx([](StorageTx& tx) {
                return tx.PutAssets({MakeAsset("a", "bytes", 1, {}, CloudState::kPending)});
              }).ok());
  std::optional<AssetRecord> asset =
      Get<std::optional<AssetRecord>>([](StorageTx& tx) { return tx.GetAsset("a"); });
  ASSERT_TRUE(asset.has_value());
  // The same check for asset bytes: changing a read copy leaves the stored bytes as they were.
  asset->bytes[0] = 'X';
  EXPECT_EQ(Get<std::optional<AssetRecord>>([](StorageTx& tx) { return tx.GetAsset("a"); })->bytes,
            "bytes");
}

// Runs every test once per store kind, named "Sql" and "Memory" in the test output.
INSTANTIATE_TEST_SUITE_P(Stores, StorageContractTest, ::testing::Values(Kind::kSql, Kind::kMemory),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::kSql ? "Sql" : "Memory";
                         });

}  // namespace
}  // namespace orvane
