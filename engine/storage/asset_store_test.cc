/*
 * Tests `AssetStore` against the storage the `SqlSpaceTest` base opens, driving each asynchronous
 * call to completion on the test loop through `Await`. The fixture wraps the calls in synchronous
 * helpers and reads the assets table directly with `RawCount`. The cases cover content-addressed
 * storage where the first record wins, the sweep's marks, restores and purge timing over simulated
 * days on the manual clock, and the live set a session gathers when it opens.
 */
#include "engine/storage/asset_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "engine/core/test_json.h"
#include "engine/storage/document.h"
#include "engine/storage/notes_store.h"
#include "engine/storage/testing_sql_space.h"
#include "engine/storage/testing_storage.h"
#include "engine/storage/versions.h"
#include "engine/storage/workspace_session.h"

namespace orvane {
namespace {

// 24 × 60 × 60 × 1000 milliseconds.
constexpr int64_t kDayMs = 86'400'000;

class AssetStoreTest : public SqlSpaceTest {
 protected:
  // `storage_` is declared before `assets_`, so it is initialized first and `assets_` receives the
  // opened store.
  AssetStoreTest() : storage_(OpenStore()), assets_(storage_, &clock_) {}

  // Answers "" on failure after recording it, so a test can go on and report further mismatches.
  std::string Put(std::string bytes, std::string mime = "") {
    Result<std::string> id = Await<std::string>(
        loop_, [&](auto done) { assets_.Put(std::move(bytes), std::move(mime), done); });
    EXPECT_TRUE(id.ok()) << id.status().ToString();
    return id.ok() ? *id : "";
  }
  // An unknown id fails the test and answers nullopt, so nullopt on its own means "not marked"
  // only when no failure was added.
  std::optional<int64_t> OrphanedAt(const std::string& id) {
    Result<std::vector<OrphanState>> states = Await<std::vector<OrphanState>>(
        loop_, [&](auto done) { storage_->AssetOrphanStates(done); });
    for (const OrphanState& s : *states) {
      if (s.id == id) return s.orphaned_at;
    }
    ADD_FAILURE() << "no asset " << id;
    return std::nullopt;
  }
  // A failed `Info` counts as not stored.
  bool Stored(const std::string& id) {
    Result<std::optional<AssetInfo>> info =
        Await<std::optional<AssetInfo>>(loop_, [&](auto done) { assets_.Info(id, done); });
    return info.ok() && info->has_value();
  }
  AssetSweepCounts Sweep(std::vector<std::string> live) {
    Result<AssetSweepCounts> counts = Await<AssetSweepCounts>(
        loop_, [&](auto done) { assets_.CollectGarbage(std::move(live), done); });
    EXPECT_TRUE(counts.ok()) << counts.status().ToString();
    return counts.ok() ? *counts : AssetSweepCounts{};
  }

  // Expects exactly one row whose first column is an integer; any other shape answers -1.
  int64_t RawCount(const std::string& sql) {
    Result<std::vector<SqlRow>> rows = raw_->Select(sql, {});
    if (!rows.ok() || rows->size() != 1 || rows->front().empty()) return -1;
    const int64_t* n = std::get_if<int64_t>(&rows->front().front().second);
    return n ? *n : -1;
  }

  std::shared_ptr<WorkspaceStorage> storage_;
  AssetStore assets_;
};

TEST_F(AssetStoreTest, PutStoresOnceUnderTheHashOfTheBytes) {
  // The explicit length of 15 keeps the embedded NUL and the bytes after it, which the `char*`
  // constructor would cut off.
  const std::string bytes("\x89PNG\r\n\x1a\n\0binary", 15);
  const std::string id = Put(bytes, "image/png");
  EXPECT_EQ(id, Sha256Hex(bytes));
  EXPECT_TRUE(IsAssetId(id));
  clock_.Advance(5000);
  // Five seconds later and with another MIME type, the same bytes still answer the first id.
  EXPECT_EQ(Put(bytes, "text/plain"), id);  // the first record stays

  Result<std::optional<AssetInfo>> info =
      Await<std::optional<AssetInfo>>(loop_, [&](auto done) { assets_.Info(id, done); });
  ASSERT_TRUE(info.ok() && info->has_value());
  // Created 5000 ms before the current time, at the first put, with the first MIME type and all 15
  // bytes.
  EXPECT_EQ(**info, (AssetInfo{clock_.NowMs() - 5000, "image/png", 15}));
  Result<std::optional<AssetStore::Blob>> blob =
      Await<std::optional<AssetStore::Blob>>(loop_, [&](auto done) { assets_.GetLocal(id, done); });
  ASSERT_TRUE(blob.ok() && blob->has_value());
  EXPECT_EQ((*blob)->bytes, bytes);
  Result<std::optional<CloudState>> cloud =
      Await<std::optional<CloudState>>(loop_, [&](auto done) { assets_.CloudStateOf(id, done); });
  EXPECT_EQ(*cloud, CloudState::kPending);

  const std::string untyped = Put("plain");
  Result<std::optional<AssetInfo>> untyped_info =
      Await<std::optional<AssetInfo>>(loop_, [&](auto done) { assets_.Info(untyped, done); });
  EXPECT_EQ((*untyped_info)->mime_type, "application/octet-stream");
  // A well-formed id that was never put answers none.
  EXPECT_FALSE(Stored(std::string(64, 'a')));
  // Two distinct byte strings give two rows; the repeated put added none.
  EXPECT_EQ(RawCount("SELECT count(*) FROM assets"), 2);
}

// The timeline: at t0 only `kept` is live, so two assets are marked. At day 3 `returning` is put
// again, which clears its mark. At day 7 `dropped` is exactly seven days old and stays; one
// millisecond later it is purged.
TEST_F(AssetStoreTest, SweepMarksRestoresAndPurgesAcrossDays) {
  const std::string kept = Put("kept");
  const std::string dropped = Put("dropped");
  const std::string returning = Put("returning");
  EXPECT_EQ(Sweep({kept}), (AssetSweepCounts{2, 0, 0}));
  const int64_t marked = clock_.NowMs();
  EXPECT_EQ(OrphanedAt(dropped), marked);

  clock_.Advance(3 * kDayMs);
  Put("returning");  // put again: the mark goes
  EXPECT_EQ(OrphanedAt(returning), std::nullopt);
  // `returning` has no mark left to restore, so the sweep changes nothing.
  EXPECT_EQ(Sweep({kept, returning}), (AssetSweepCounts{0, 0, 0}));

  clock_.Advance(4 * kDayMs);  // exactly 7 days: not yet
  EXPECT_EQ(Sweep({kept, returning}), (AssetSweepCounts{0, 0, 0}));
  EXPECT_TRUE(Stored(dropped));
  clock_.Advance(1);
  EXPECT_EQ(Sweep({kept, returning}), (AssetSweepCounts{0, 0, 1}));
  EXPECT_FALSE(Stored(dropped));

  // Leaving `returning` out marks it again; listing it in the next sweep clears the mark and
  // counts it as restored.
  EXPECT_EQ(Sweep({kept}), (AssetSweepCounts{1, 0, 0}));
  EXPECT_EQ(Sweep({kept, returning}), (AssetSweepCounts{0, 1, 0}));
}

// Opening a session sweeps with everything the space refers to: the document, every stored
// note (orphaned ones too) and every version.
TEST_F(AssetStoreTest, OpeningASessionKeepsWhatTheSpaceStillRefersTo) {
  const std::string in_document = Put("picture");
  const std::string in_note = Put("note picture");
  const std::string in_version = Put("old picture");
  const std::string unused = Put("unused");
  Json root = CreateRootCanvas("Home");
  // The image node refers to `in_document` through `data.assetId`.
  root.Set("items", Json::Array({J(R"({"id":"i","name":"","kind":"node","xynode":{"id":"i",
      "type":"image","position":{"x":0,"y":0},"width":320,"height":240,
      "data":{"assetId":")" + in_document +
                                   R"("}}})")}));
  Json document = CreateDocument(root, nullptr);
  Json version_root = CreateRootCanvas("Home");
  // Same shape as the document's node, referring to `in_version`.
  version_root.Set("items", Json::Array({J(R"({"id":"v","name":"","kind":"node","xynode":{
      "id":"v","type":"image","position":{"x":0,"y":0},"width":320,"height":240,
      "data":{"assetId":")" + in_version + R"("}}})")}));
  // The document, the note and the version are written in one transaction before the session
  // opens, so everything the session does at opening sees them.
  ASSERT_TRUE(
      Transact(loop_, *storage_, [&](StorageTx& tx) -> Status {
        ORVANE_RETURN_IF_ERROR(tx.PutWorkspaceRecord(ToWorkspaceRecord(document, clock_.NowMs())));
        // A note orphaned yesterday (its card was deleted) still keeps its pictures.
        ORVANE_RETURN_IF_ERROR(tx.PutNotes({J(R"js({"id":"gone","blocks":[{"id":"b",
                    "type":"image","props":{"url":"asset:)js" +
                                              in_note + R"js("}}],"orphanedAt":)js" +
                                              std::to_string(clock_.NowMs() - kDayMs) + "}")}));
        // A manual version whose root is `version_root`.
        return AddVersionOfTx(tx, "manual", version_root, {}, clock_.NowMs(), std::nullopt)
            .status();
      }).ok());

  bool swept = false;
  WorkspaceSessionOptions options;
  // Set when the hook is called; the test requires it before checking the marks.
  options.after_opening_versions = [&](WorkspaceSession&) { swept = true; };
  Result<std::unique_ptr<WorkspaceSession>> session =
      Await<std::unique_ptr<WorkspaceSession>>(loop_, [&](WorkspaceSession::OpenDone done) {
        WorkspaceSession::Open(&loop_, storage_, options, std::move(done));
      });
  ASSERT_TRUE(session.ok()) << session.status().ToString();
  // Runs the work queued after `Open` has answered, before the marks are read.
  loop_.RunUntilIdle();
  ASSERT_TRUE(swept);
  EXPECT_EQ(OrphanedAt(in_document), std::nullopt);
  EXPECT_EQ(OrphanedAt(in_note), std::nullopt);
  EXPECT_EQ(OrphanedAt(in_version), std::nullopt);
  // The clock never advanced, so the new mark equals the current time.
  EXPECT_EQ(OrphanedAt(unused), clock_.NowMs());
  // No cleanup failure was logged.
  EXPECT_EQ(CountLogged(kLogAssetCleanupFailed), 0u);
}

}  // namespace
}  // namespace orvane
