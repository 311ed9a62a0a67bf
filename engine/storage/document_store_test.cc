/*
 * Tests the stores on an EventLoop driven by a ManualClock, so deliveries run only when a test
 * calls RunUntilIdle, which returns how many tasks it ran. The DocumentStore fixture holds a root
 * with card a, folder F (cards b and c) and card d. Its tests cover snapshot identity, which nodes
 * a change renews, one delivery per burst, updates that change nothing, failed TryUpdates,
 * re-entrant listeners and a store destroyed while a delivery is pending. The NotesIndex tests
 * cover set, erase and replace seen from older snapshots, node sharing over ten thousand entries,
 * the change listing between snapshots and burst delivery.
 */
#include "engine/storage/document_store.h"
#include "engine/core/test_json.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/storage/document.h"

namespace orvane {
namespace {

// Records every delivery as (previous, current).
struct Deliveries {
  // Pairs are kept as delivered, so tests can check them against snapshots with SameAs.
  std::vector<std::pair<Json, Json>> calls;
  DocumentStore::Listener Listener() {
    return [this](const Json& previous, const Json& current) {
      calls.emplace_back(previous, current);
    };
  }
};

class DocumentStoreTest : public testing::Test {
 protected:
  // Root items are a (0), F (1) and d (2); F's items are b (0) and c (1). Tests index the tree by
  // these positions.
  DocumentStoreTest()
      : loop_(&clock_),
        store_(&loop_, J(R"({"documentId":"d","version":1,"root":{"id":"root","name":"Home",
          "kind":"canvas","xynode":{},"edges":[],"items":[
            {"id":"a","name":"","kind":"node","xynode":{}},
            {"id":"F","name":"F","kind":"canvas","xynode":{},"edges":[],"items":[
              {"id":"b","name":"","kind":"node","xynode":{}},
              {"id":"c","name":"","kind":"node","xynode":{}}]},
            {"id":"d","name":"","kind":"node","xynode":{}}]}})")) {}

  // Renames the item `id` through its path, as canvas commands do.
  bool Rename(std::string_view id, std::string name) {
    // Returns Update's result, so renaming to the current name reports no change.
    return store_.Update([&](Json& doc) {
      Json* root = doc.MutableFind("root");
      std::optional<FoundNode> found = FindItem(*root, id);
      ASSERT_TRUE(found.has_value());
      MutableNodeAtPath(root, found->path)->Set("name", name);
    });
  }

  // Members are built in declaration order: the loop takes the clock and the store takes the loop,
  // so this order is required.
  ManualClock clock_;
  EventLoop loop_;
  DocumentStore store_;
};

TEST_F(DocumentStoreTest, SnapshotsAreIdenticalUntilAChange) {
  Json first = store_.Snapshot();
  EXPECT_TRUE(store_.Snapshot().SameAs(first));
  EXPECT_TRUE(Rename("c", "x"));
  EXPECT_FALSE(store_.Snapshot().SameAs(first));
  // The old snapshot still reads c's old name after the rename.
  EXPECT_EQ(first["root"]["items"][1]["items"][1]["name"].AsString(), "");  // unchanged
}

// Renaming c gives new nodes only to the document, the root, the root's items, F, F's items and c.
TEST_F(DocumentStoreTest, AChangeRenewsOnlyThePathToIt) {
  const Json before = store_.Snapshot();
  ASSERT_TRUE(Rename("c", "x"));
  const Json after = store_.Snapshot();
  const Json& old_root = before["root"];
  const Json& new_root = after["root"];
  // New: document, root canvas, its items, F, F's items, c.
  EXPECT_FALSE(after.SameAs(before));
  EXPECT_FALSE(new_root.SameAs(old_root));
  EXPECT_FALSE(new_root["items"][1].SameAs(old_root["items"][1]));
  EXPECT_FALSE(new_root["items"][1]["items"][1].SameAs(old_root["items"][1]["items"][1]));
  // Kept: everything else.
  EXPECT_TRUE(after["documentId"].SameAs(before["documentId"]));
  EXPECT_TRUE(new_root["edges"].SameAs(old_root["edges"]));
  EXPECT_TRUE(new_root["xynode"].SameAs(old_root["xynode"]));
  EXPECT_TRUE(new_root["items"][0].SameAs(old_root["items"][0]));
  EXPECT_TRUE(new_root["items"][2].SameAs(old_root["items"][2]));
  EXPECT_TRUE(new_root["items"][1]["items"][0].SameAs(old_root["items"][1]["items"][0]));
  EXPECT_TRUE(new_root["items"][1]["xynode"].SameAs(old_root["items"][1]["xynode"]));
}

// Ten commits before the loop runs make one delivery, from the state before the first commit to
// the state after the last.
TEST_F(DocumentStoreTest, OneDeliveryPerBurst) {
  Deliveries seen;
  store_.Subscribe(seen.Listener());
  const Json initial = store_.Snapshot();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(Rename("a", "name " + std::to_string(i)));
  EXPECT_TRUE(seen.calls.empty());      // nothing before the burst ends
  EXPECT_EQ(loop_.RunUntilIdle(), 1u);  // one delivery task for the whole burst
  ASSERT_EQ(seen.calls.size(), 1u);
  EXPECT_TRUE(seen.calls[0].first.SameAs(initial));
  EXPECT_TRUE(seen.calls[0].second.SameAs(store_.Snapshot()));

  // The next burst's previous value is where the first burst ended.
  const Json second_start = store_.Snapshot();
  ASSERT_TRUE(Rename("b", "again"));
  loop_.RunUntilIdle();
  ASSERT_EQ(seen.calls.size(), 2u);
  EXPECT_TRUE(seen.calls[1].first.SameAs(second_start));
}

// Four ways to change nothing: an empty change, a rename to the current name, setting an equal
// documentId and replacing with a deep copy.
TEST_F(DocumentStoreTest, NoOpUpdatesNotifyNothing) {
  Deliveries seen;
  store_.Subscribe(seen.Listener());
  const Json before = store_.Snapshot();
  EXPECT_FALSE(store_.Update([](Json&) {}));
  // Writing an equal value copies nodes; the store keeps the old ones.
  EXPECT_FALSE(Rename("a", ""));
  EXPECT_FALSE(store_.Update([](Json& doc) { doc.Set("documentId", "d"); }));
  // DeepCopy shares no nodes with the store, so only the content comparison can tell that this is
  // no change.
  EXPECT_FALSE(store_.Replace(*DeepCopy(before)));
  EXPECT_TRUE(store_.Snapshot().SameAs(before));
  EXPECT_EQ(loop_.RunUntilIdle(), 0u);
  EXPECT_TRUE(seen.calls.empty());
}

// Each commit here is a real change, but the burst ends on the very node it began with, and the
// test requires that no delivery is made.
TEST_F(DocumentStoreTest, ABurstThatEndsWhereItBeganNotifiesNothing) {
  Deliveries seen;
  store_.Subscribe(seen.Listener());
  const Json before = store_.Snapshot();
  ASSERT_TRUE(Rename("a", "temporary"));
  ASSERT_TRUE(store_.Replace(before));
  loop_.RunUntilIdle();
  EXPECT_TRUE(seen.calls.empty());
}

// The failed change wrote documentId before refusing, yet the store keeps its old snapshot.
TEST_F(DocumentStoreTest, FailedTryUpdateLeavesTheDocument) {
  Deliveries seen;
  store_.Subscribe(seen.Listener());
  const Json before = store_.Snapshot();
  Status status = store_.TryUpdate([](Json& doc) {
    doc.Set("documentId", "half-done");
    return InvalidArgument("refused");
  });
  EXPECT_EQ(status.message(), "refused");
  EXPECT_TRUE(store_.Snapshot().SameAs(before));
  EXPECT_TRUE(store_
                  .TryUpdate([](Json& doc) {
                    doc.Set("documentId", "e");
                    return Status::Ok();
                  })
                  .ok());
  EXPECT_EQ(store_.document()["documentId"].AsString(), "e");
  loop_.RunUntilIdle();
  EXPECT_EQ(seen.calls.size(), 1u);
}

// The first listener unsubscribes the second during the delivery, and on its first call it starts
// a new burst from inside the listener.
TEST_F(DocumentStoreTest, SubscriptionsAndReentrantChanges) {
  int first_calls = 0;
  int second_calls = 0;
  SubscriptionId second = 0;
  store_.Subscribe([&](const Json&, const Json&) {
    ++first_calls;
    store_.Unsubscribe(second);  // removed before its turn in this delivery
    if (first_calls == 1) {
      ASSERT_TRUE(Rename("d", "from a listener"));
    }
  });
  second = store_.Subscribe([&](const Json&, const Json&) { ++second_calls; });
  ASSERT_TRUE(Rename("a", "x"));
  // RunUntilIdle also runs the delivery task posted during the first delivery.
  loop_.RunUntilIdle();
  // The listener's own change is a new burst with its own delivery.
  EXPECT_EQ(first_calls, 2);
  EXPECT_EQ(second_calls, 0);
  // Index 2 of the root's items is card d.
  EXPECT_EQ(store_.document()["root"]["items"][2]["name"].AsString(), "from a listener");
}

// The store is destroyed while its delivery task is still queued; running the loop afterwards must
// call no listener.
TEST(DocumentStoreLifetime, PendingDeliveryAfterDestructionDoesNothing) {
  ManualClock clock;
  EventLoop loop(&clock);
  int calls = 0;
  // The constructor does not validate, so a document with no root is accepted.
  auto store = std::make_unique<DocumentStore>(&loop, J(R"({"documentId":"d"})"));
  store->Subscribe([&](const Json&, const Json&) { ++calls; });
  ASSERT_TRUE(store->Update([](Json& doc) { doc.Set("documentId", "e"); }));
  store.reset();
  loop.RunUntilIdle();
  EXPECT_EQ(calls, 0);
}

// --- NotesIndex ---

Json Entry(std::string_view text, int64_t at) {
  // A NoteIndexEntry whose preview and plainText are both `text`.
  return Json::Object(
      {{"preview", text}, {"plainText", text}, {"links", Json::Array()}, {"updatedAt", at}});
}

class NotesIndexTest : public testing::Test {
 protected:
  // The loop is built before the index it is handed to.
  NotesIndexTest() : loop_(&clock_), index_(&loop_) {}
  ManualClock clock_;
  EventLoop loop_;
  NotesIndex index_;
};

TEST_F(NotesIndexTest, SetFindEraseWithSnapshots) {
  EXPECT_EQ(index_.Find("n1"), nullptr);
  EXPECT_TRUE(index_.Set("n1", Entry("one", 1)));
  EXPECT_TRUE(index_.Set("n2", Entry("two", 2)));
  NotesSnapshot before = index_.Snapshot();
  EXPECT_TRUE(index_.Snapshot().SameAs(before));

  // Equal content: Set returns false and the snapshot stays the same node.
  EXPECT_FALSE(index_.Set("n1", Entry("one", 1)));  // same content: no change
  EXPECT_TRUE(index_.Snapshot().SameAs(before));

  EXPECT_TRUE(index_.Set("n1", Entry("uno", 3)));
  EXPECT_FALSE(index_.Snapshot().SameAs(before));
  // The older snapshot still finds the old entry after Set.
  EXPECT_EQ((*before.Find("n1"))["plainText"].AsString(), "one");  // the snapshot kept
  EXPECT_EQ((*index_.Find("n1"))["plainText"].AsString(), "uno");
  // n2 was not touched, so the new snapshot shares its node.
  EXPECT_TRUE(index_.Find("n2")->SameAs(*before.Find("n2")));

  EXPECT_TRUE(index_.Erase("n2"));
  EXPECT_FALSE(index_.Erase("n2"));
  EXPECT_EQ(index_.size(), 1u);
  EXPECT_EQ(before.size(), 2u);
  EXPECT_NE(before.Find("n2"), nullptr);
}

// Ten thousand ids spread over 256 buckets, about 39 to a bucket.
TEST_F(NotesIndexTest, ManyEntriesStayFindableAndShared) {
  std::vector<std::pair<std::string, Json>> entries;
  for (int i = 0; i < 10000; ++i) {
    entries.emplace_back("note-" + std::to_string(i), Entry(std::to_string(i), i));
  }
  ASSERT_TRUE(index_.Replace(entries));
  ASSERT_EQ(index_.size(), 10000u);
  for (int i = 0; i < 10000; i += 7) {
    const Json* e = index_.Find("note-" + std::to_string(i));
    ASSERT_NE(e, nullptr) << i;
    EXPECT_EQ((*e)["updatedAt"].AsInt(), i);
  }
  EXPECT_EQ(index_.Find("note-10000"), nullptr);

  NotesSnapshot before = index_.Snapshot();
  // Each Erase copies the table and one bucket; `before` keeps all 10000 entries.
  for (int i = 0; i < 10000; i += 2) ASSERT_TRUE(index_.Erase("note-" + std::to_string(i)));
  EXPECT_EQ(index_.size(), 5000u);
  EXPECT_EQ(before.size(), 10000u);
  size_t visited = 0;
  index_.Snapshot().ForEach([&](std::string_view id, const Json& entry) {
    ++visited;
    EXPECT_TRUE(entry.SameAs(*before.Find(id)));  // untouched entries keep their nodes
  });
  EXPECT_EQ(visited, 5000u);
}

TEST_F(NotesIndexTest, ReplaceKeepsUnchangedEntries) {
  ASSERT_TRUE(index_.Replace({{"a", Entry("a", 1)}, {"b", Entry("b", 1)}}));
  NotesSnapshot before = index_.Snapshot();
  // The same content in another order keeps every bucket pointer, so the snapshot is the same
  // node.
  EXPECT_FALSE(index_.Replace({{"b", Entry("b", 1)}, {"a", Entry("a", 1)}}));
  EXPECT_TRUE(index_.Snapshot().SameAs(before));

  // A later duplicate wins; `a` keeps its node, `b` goes, `c` arrives.
  ASSERT_TRUE(index_.Replace({{"c", Entry("old", 1)}, {"a", Entry("a", 1)}, {"c", Entry("c", 2)}}));
  EXPECT_TRUE(index_.Find("a")->SameAs(*before.Find("a")));
  EXPECT_EQ(index_.Find("b"), nullptr);
  EXPECT_EQ((*index_.Find("c"))["preview"].AsString(), "c");
  // Only a and c remain.
  EXPECT_EQ(index_.size(), 2u);

  // Emptying the index is a change; emptying it again finds every bucket null on both sides.
  EXPECT_TRUE(index_.Replace({}));
  EXPECT_EQ(index_.size(), 0u);
  EXPECT_FALSE(index_.Replace({}));
}

TEST_F(NotesIndexTest, ChangesBetweenSnapshotsAreListedOnce) {
  // What ForEachChangeFrom lists, as "id=preview" or "id gone", sorted.
  auto changes = [](const NotesSnapshot& after, const NotesSnapshot& before) {
    std::vector<std::string> out;
    after.ForEachChangeFrom(before, [&](std::string_view id, const Json* entry) {
      out.push_back(std::string(id) +
                    (entry ? "=" + std::string((*entry)["preview"].AsString()) : " gone"));
    });
    std::sort(out.begin(), out.end());
    return out;
  };
  std::vector<std::pair<std::string, Json>> many;
  // 600 entries: against an empty snapshot every one is listed as new, and in the other direction
  // every one as gone.
  for (int i = 0; i < 600; ++i) many.emplace_back("n" + std::to_string(i), Entry("x", i));
  ASSERT_TRUE(index_.Replace(many));
  NotesSnapshot empty;
  EXPECT_EQ(changes(index_.Snapshot(), empty).size(), 600u);
  EXPECT_EQ(changes(empty, index_.Snapshot()).size(), 600u);

  NotesSnapshot before = index_.Snapshot();
  // n5 changes, n7 gets equal content, n9 goes and "new" arrives.
  index_.Set("n5", Entry("five", 1));
  index_.Set("n7", Entry("x", 7));  // same content: no change
  index_.Erase("n9");
  index_.Set("new", Entry("new", 1));
  // An equal entry made anew (as a reload of the index does) is no change either.
  index_.Replace([&] {
    std::vector<std::pair<std::string, Json>> again;
    index_.Snapshot().ForEach([&](std::string_view id, const Json& e) {
      // ParseJson of the dump gives new nodes with equal content; Replace keeps the old nodes, so
      // the listing below is not affected.
      again.emplace_back(std::string(id), ParseJson(e.Dump()).value());
    });
    return again;
  }());
  EXPECT_EQ(changes(index_.Snapshot(), before),
            (std::vector<std::string>{"n5=five", "n9 gone", "new=new"}));
  // Two snapshots of the same table share every bucket, so nothing is listed.
  EXPECT_TRUE(changes(index_.Snapshot(), index_.Snapshot()).empty());
}

TEST_F(NotesIndexTest, OneDeliveryPerBurst) {
  std::vector<std::pair<NotesSnapshot, NotesSnapshot>> calls;
  index_.Subscribe([&](const NotesSnapshot& previous, const NotesSnapshot& current) {
    calls.emplace_back(previous, current);
  });
  for (int i = 0; i < 10; ++i) index_.Set("n" + std::to_string(i), Entry("x", i));
  // An equal Set makes no commit and does not add to the burst.
  index_.Set("n0", Entry("x", 0));  // no change
  loop_.RunUntilIdle();
  ASSERT_EQ(calls.size(), 1u);
  // The delivery's previous value is the index's empty starting snapshot.
  EXPECT_TRUE(calls[0].first.empty());
  EXPECT_TRUE(calls[0].second.SameAs(index_.Snapshot()));
  EXPECT_EQ(calls[0].second.size(), 10u);

  index_.Set("n0", Entry("x", 0));
  // A lone Set that changes nothing posts no task, so the loop runs nothing.
  EXPECT_EQ(loop_.RunUntilIdle(), 0u);
  EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
}  // namespace orvane
