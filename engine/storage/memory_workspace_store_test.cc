/*
 * Tests the in-memory workspace store through the same asynchronous calls the engine makes. Each
 * test builds a store on an event loop driven by a manual clock, issues reads, writes or
 * transactions, and waits on the loop for the reply with the Await, Transact and RunTx helpers.
 * The tests check that the store starts from the document and notes handed to it, keeps no
 * versions, and empties itself on Destroy only after work queued earlier, staying usable
 * afterwards. They also check that a transaction whose body fails leaves nothing behind.
 */
#include "engine/storage/memory_workspace_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/event_loop.h"
#include "engine/core/json.h"
#include "engine/storage/document.h"
#include "engine/storage/testing_storage.h"

namespace orvane {
namespace {

using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Fails the current test on malformed text but still returns a null Json, so the test goes on and
// reports its other expectations.
Json Parse(std::string_view text) {
  Result<Json> value = ParseJson(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? *value : Json();
}

class MemoryStoreTest : public ::testing::Test {
 protected:
  // The loop takes a pointer to clock_, which is declared first and so constructed first; a manual
  // clock never moves on by itself.
  MemoryStoreTest() : loop_(&clock_) {}
  ManualClock clock_;
  EventLoop loop_;
};

TEST_F(MemoryStoreTest, StartsFromTheDocumentAndNotesHandedToIt) {
  const Json document = CreateDocument(CreateRootCanvas("Home"), nullptr, "shared-doc");
  const Json a = Parse(R"({"id":"a","title":"A"})");
  const Json b = Parse(R"({"id":"b","title":"B","orphanedAt":3})");
  // The third note has no `id` and is not kept; 777 is the now_ms that the record check below
  // passes to ToWorkspaceRecord again.
  MemoryWorkspaceStore store(&loop_, document, {a, b, Parse(R"({"title":"no id"})")}, 777);

  Result<std::optional<Json>> record =
      Await<std::optional<Json>>(loop_, [&](auto done) { store.GetWorkspaceRecord(done); });
  ASSERT_TRUE(record.ok() && record->has_value());
  EXPECT_EQ((*record)->Dump(), ToWorkspaceRecord(document, 777).Dump());
  Result<std::optional<Json>> loaded =
      Await<std::optional<Json>>(loop_, [&](auto done) { store.LoadWorkspace(done); });
  ASSERT_TRUE(loaded.ok() && loaded->has_value());
  EXPECT_EQ((*loaded)->Dump(), document.Dump());
  Result<std::vector<Json>> notes =
      Await<std::vector<Json>>(loop_, [&](auto done) { store.AllNotes(done); });
  ASSERT_TRUE(notes.ok());
  // Unordered, because the store keeps notes under their ids and promises no order.
  EXPECT_THAT(*notes, UnorderedElementsAre(a, b));
}

TEST_F(MemoryStoreTest, KeepsNoVersions) {
  MemoryWorkspaceStore store(&loop_);
  // AddVersion stores nothing, so the reads that follow find nothing; DeleteVersions on ids never
  // stored must still return OK, since its status is the transaction's result.
  Status status = Transact(loop_, store, [](StorageTx& tx) -> Status {
    ORVANE_ASSIGN_OR_RETURN(
        int64_t id,
        tx.AddVersion(Parse(R"({"createdAt":1,"day":"2024-01-01"})"), Parse(R"({"root":{}})")));
    EXPECT_EQ(id, 0);
    ORVANE_ASSIGN_OR_RETURN(std::vector<Json> versions, tx.ListVersions());
    EXPECT_THAT(versions, IsEmpty());
    ORVANE_ASSIGN_OR_RETURN(int64_t count, tx.CountVersionsOnDay("2024-01-01"));
    EXPECT_EQ(count, 0);
    ORVANE_ASSIGN_OR_RETURN(std::optional<Json> data, tx.GetVersionData(0));
    EXPECT_FALSE(data.has_value());
    return tx.DeleteVersions({0, 1});
  });
  EXPECT_TRUE(status.ok()) << status.ToString();
}

TEST_F(MemoryStoreTest, DestroyEmptiesItAfterPendingWork) {
  MemoryWorkspaceStore store(&loop_, CreateDocument(CreateRootCanvas("Home"), nullptr, "d"),
                             {Parse(R"({"id":"a"})")}, 1);
  std::vector<std::string> replies;
  // Nothing runs until RunUntilIdle; both tasks are queued in call order, so the replies show that
  // Destroy ran after the put committed.
  store.Transaction(
      [](StorageTx& tx) -> Status {
        ORVANE_RETURN_IF_ERROR(tx.PutSyncBase(Parse(R"({"id":"default"})")));
        return tx.PutAssets(
            {AssetRecord{"x", "bytes", "a/b", 5, 1, std::nullopt, CloudState::kPending}});
      },
      [&](Status s) { replies.push_back("put " + std::string(ErrorKindName(s.kind()))); });
  store.Destroy(
      [&](Status s) { replies.push_back("destroy " + std::string(ErrorKindName(s.kind()))); });
  loop_.RunUntilIdle();
  EXPECT_THAT(replies, ::testing::ElementsAre("put ok", "destroy ok"));

  // The four reads share one transaction and so one state; the asset byte total must be 0 although
  // a 5-byte asset was put before Destroy.
  Result<bool> empty = RunTx<bool>(loop_, store, [](StorageTx& tx) -> Result<bool> {
    ORVANE_ASSIGN_OR_RETURN(std::optional<Json> record, tx.GetWorkspaceRecord());
    ORVANE_ASSIGN_OR_RETURN(std::vector<Json> notes, tx.AllNotes());
    ORVANE_ASSIGN_OR_RETURN(int64_t bytes, tx.AssetBytes());
    ORVANE_ASSIGN_OR_RETURN(std::optional<Json> base, tx.GetSyncBase());
    return !record && notes.empty() && bytes == 0 && !base;
  });
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(*empty);
  // Still usable.
  EXPECT_TRUE(
      AwaitStatus(loop_, [&](auto done) { store.PutNotes({Parse(R"({"id":"b"})")}, done); }).ok());
}

TEST_F(MemoryStoreTest, RefusesNotesWithoutStringIds) {
  MemoryWorkspaceStore store(&loop_);
  // The first note is valid and the second has a numeric id, so PutNotes fails; the transaction is
  // all-or-nothing, so the valid note must not be stored either.
  Status status = Transact(loop_, store, [](StorageTx& tx) {
    return tx.PutNotes({Parse(R"({"id":"ok"})"), Parse(R"({"id":7})")});
  });
  EXPECT_EQ(status.kind(), ErrorKind::kInvalidArgument);
  Result<std::vector<Json>> notes =
      Await<std::vector<Json>>(loop_, [&](auto done) { store.AllNotes(done); });
  ASSERT_TRUE(notes.ok());
  EXPECT_THAT(*notes, IsEmpty());
}

}  // namespace
}  // namespace orvane
