/*
 * Tests NotesStore against a SQL-backed test space whose bridge can fail chosen statements a set
 * number of times, with a test clock and a loop the tests drive by hand. Some helpers await one
 * call (Save, Wait, LoadIndex, Sweep); StartSave only queues a save, so a test can queue several
 * writes before any of them settles. Stored, Put and OrphanStates read or write the database in
 * their own transactions, bypassing the store and its index, so a test can compare the index with
 * what is really on disk.
 */
#include "engine/storage/notes_store.h"
#include "engine/core/test_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/storage/note_content.h"
#include "engine/storage/testing_sql_space.h"
#include "engine/storage/testing_storage.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Used to move the test clock by whole days.
constexpr int64_t kDayMs = 86'400'000;

// One paragraph: "{text}" followed by a wiki link to `target` labelled `label`.
Json Blocks(std::string_view text, std::string_view target = "n2",
            std::string_view label = "Other") {
  // Its plain text joins the text and the label with no separator: Blocks("Hello ") gives "Hello
  // Other" and Blocks("edited") gives "editedOther". Its one link is `target`.
  return Json::Array({Json::Object(
      {{"id", "b1"},
       {"type", "paragraph"},
       {"props", Json::Object()},
       {"content",
        Json::Array(
            {Json::Object({{"type", "text"}, {"text", text}, {"styles", Json::Object()}}),
             Json::Object({{"type", "wikiLink"},
                           {"props", Json::Object({{"targetId", target}, {"label", label}})}})})},
       {"children", Json::Array()}})});
}

class NotesStoreTest : public SqlSpaceTest {
 protected:
  // MakeNotes can be called again to replace the store, while the storage and the two counters are
  // kept.
  NotesStoreTest() : storage_(OpenStore()) { MakeNotes(); }

  void MakeNotes() {
    // Built without a task extractor, so index entries never carry `tasks`.
    notes_ = std::make_unique<NotesStore>(&loop_, storage_, &clock_);
    notes_->SetOnSaveStatusChange([this] { ++status_changes_; });
    notes_->SetOnDidSave([this] { ++did_save_; });
  }

  Status Save(const std::string& id, std::string_view text, std::string markdown = "") {
    return AwaitStatus(loop_, [&](NotesStore::Done done) {
      notes_->Save(id, Blocks(text), std::move(markdown), std::move(done));
    });
  }
  // Starts a save without running the loop; the outcome lands in `*out`.
  void StartSave(const std::string& id, std::string_view text, std::optional<Status>* out) {
    // The Markdown equals the text here; the tests that read back `markdown` rely on this.
    notes_->Save(id, Blocks(text), std::string(text), [out](Status s) { out->emplace(s); });
  }

  // Reads the database, not the index, so it shows whether a write really landed.
  std::optional<Json> Stored(const std::string& id) {
    Result<std::optional<Json>> note =
        RunTx<std::optional<Json>>(loop_, *storage_, [&](StorageTx& tx) { return tx.GetNote(id); });
    EXPECT_TRUE(note.ok()) << note.status().ToString();
    return note.ok() ? *note : std::nullopt;
  }
  void Put(std::vector<Json> notes) {
    ASSERT_TRUE(Transact(loop_, *storage_, [&](StorageTx& tx) { return tx.PutNotes(notes); }).ok());
  }
  std::vector<OrphanState> OrphanStates() {
    Result<std::vector<OrphanState>> states = RunTx<std::vector<OrphanState>>(
        loop_, *storage_, [](StorageTx& tx) { return tx.NoteOrphanStates(); });
    EXPECT_TRUE(states.ok());
    if (!states.ok()) return {};
    // Sorted by id so ElementsAre can compare the states in a fixed order.
    std::sort(states->begin(), states->end(),
              [](const OrphanState& a, const OrphanState& b) { return a.id < b.id; });
    return *states;
  }
  Result<NoteSweepCounts> Sweep(std::vector<std::string> in_use) {
    return Await<NoteSweepCounts>(loop_, [&](NotesStore::Callback<NoteSweepCounts> done) {
      notes_->CollectGarbage(std::move(in_use), std::move(done));
    });
  }
  Status Wait() {
    return AwaitStatus(loop_, [&](NotesStore::Done done) { notes_->WaitForWrites(done); });
  }
  Status LoadIndex() {
    return AwaitStatus(loop_, [&](NotesStore::Done done) { notes_->LoadIndex(done); });
  }
  std::string PlainTextOf(std::string_view id) {
    const Json* entry = notes_->index().Find(id);
    return entry ? std::string((*entry)["plainText"].AsString()) : "<none>";
  }

  std::shared_ptr<WorkspaceStorage> storage_;
  std::unique_ptr<NotesStore> notes_;
  int status_changes_ = 0;
  int did_save_ = 0;
};

// --- Saving and restoring ---

TEST_F(NotesStoreTest, SaveDerivesTheRecordAndSetsTheIndexEntryBeforeTheWrite) {
  std::optional<Status> saved;
  StartSave("n1", "Hello ", &saved);
  // The canvas sees the entry at once; the write has not run yet.
  const Json* entry = notes_->index().Find("n1");
  ASSERT_NE(entry, nullptr);
  // The updatedAt is the test clock's starting time, since nothing advanced it. The preview drops
  // the trailing space of the Markdown, while plainText joins the text to the link label.
  EXPECT_EQ(entry->Dump(), R"({"preview":"Hello","plainText":"Hello Other","links":["n2"],)"
                           R"("updatedAt":1700000000000})");
  EXPECT_FALSE(saved.has_value());
  loop_.RunUntilIdle();
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(saved->ok());
  std::optional<Json> stored = Stored("n1");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, Json::Object({{"id", "n1"},
                                   {"blocks", Blocks("Hello ")},
                                   {"markdown", "Hello "},
                                   {"plainText", "Hello Other"},
                                   {"links", Json::Array({"n2"})},
                                   {"updatedAt", 1'700'000'000'000}}));
  EXPECT_EQ(did_save_, 1);
  // No write failed, so the failure book-keeping never changed.
  EXPECT_EQ(status_changes_, 0);
}

TEST_F(NotesStoreTest, IndexPreviewIsCutToTheLimit) {
  std::string markdown(3000, 'x');
  ASSERT_TRUE(Save("n1", "x", markdown).ok());
  const Json* entry = notes_->index().Find("n1");
  ASSERT_NE(entry, nullptr);
  // A 3000-character Markdown is cut to kNotePreviewLimit characters in the entry.
  EXPECT_EQ((*entry)["preview"].AsString().size(), kNotePreviewLimit);
}

TEST_F(NotesStoreTest, RestoreStampsNowAndDropsTheOrphanMark) {
  // Moving the clock 5000 ms shows that the written updatedAt is the restore time, not the
  // version's 5.
  clock_.Advance(5000);
  ASSERT_TRUE(AwaitStatus(loop_, [&](NotesStore::Done done) {
                notes_->Restore(J(R"({"id":"n1","blocks":null,"markdown":"old text",
                  "plainText":"old text","links":[],"updatedAt":5,"orphanedAt":7})"),
                                std::move(done));
              }).ok());
  std::optional<Json> stored = Stored("n1");
  ASSERT_TRUE(stored.has_value());
  // The null blocks and the version's plainText and links are written as given; only updatedAt
  // changes and orphanedAt goes away.
  EXPECT_EQ(stored->Dump(), R"({"id":"n1","blocks":null,"markdown":"old text",)"
                            R"("plainText":"old text","links":[],"updatedAt":1700000005000})");
  // The entry takes the record's stored plainText instead of recomputing it from the null blocks.
  EXPECT_EQ(PlainTextOf("n1"), "old text");
  EXPECT_EQ(did_save_, 1);
}

TEST_F(NotesStoreTest, RefusedSavesWriteNothing) {
  struct Case {
    const char* name;
    std::function<void(NotesStore::Done)> start;
    ErrorKind kind;
  };
  // Every refusal must leave no storage call in the log and an empty index. The closed cases come
  // last because Close cannot be undone on this shared store.
  std::vector<Case> cases = {
      {"empty id", [&](NotesStore::Done d) { notes_->Save("", Blocks("x"), "x", d); },
       ErrorKind::kInvalidArgument},
      {"restore without id",
       [&](NotesStore::Done d) { notes_->Restore(J(R"({"markdown":"x"})"), d); },
       ErrorKind::kInvalidArgument},
      {"Markdown longer than a note may be",
       [&](NotesStore::Done d) {
         // kMaxNoteLength + 1 ASCII characters is one UTF-16 unit over the limit.
         notes_->Save("n1", Blocks("x"), std::string(kMaxNoteLength + 1, 'm'), d);
       },
       ErrorKind::kInvalidArgument},
      {"plain text longer than a note may be",
       [&](NotesStore::Done d) {
         // The Markdown is short, but the plain text derived from the blocks is over the limit
         // before the label is even added.
         notes_->Save("n1", Blocks(std::string(kMaxNoteLength + 1, 'p')), "x", d);
       },
       ErrorKind::kInvalidArgument},
      {"closed store",
       [&](NotesStore::Done d) {
         notes_->Close();
         notes_->Save("n1", Blocks("x"), "x", d);
       },
       ErrorKind::kUnavailable},
      {"restore on a closed store",
       [&](NotesStore::Done d) {
         notes_->Close();
         notes_->Restore(J(R"({"id":"n1"})"), d);
       },
       ErrorKind::kUnavailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so the log shows only the calls made by that case.
    bridge_->ClearCalls();
    Status status = AwaitStatus(loop_, c.start);
    EXPECT_EQ(status.kind(), c.kind);
    EXPECT_THAT(bridge_->Log(), IsEmpty());
    EXPECT_EQ(notes_->index().size(), 0u);
  }
  EXPECT_EQ(did_save_, 0);
}

// --- Failed writes ---

TEST_F(NotesStoreTest, FailedWriteOvertakenByANewerSuccessfulWriteLeavesNothingFailed) {
  // Only the first insert into notes fails, so of the two queued saves the first fails and the
  // second succeeds.
  bridge_->FailStatements("INTO notes", DatabaseError("disk I/O error"), 1);
  std::optional<Status> first, second;
  StartSave("n1", "first", &first);
  StartSave("n1", "second", &second);
  loop_.RunUntilIdle();
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(first->message(), "disk I/O error");
  EXPECT_TRUE(second->ok());
  EXPECT_FALSE(notes_->HasFailedSaves());
  EXPECT_EQ(status_changes_, 2);  // entered, then left `failed`
  EXPECT_EQ((*Stored("n1"))["markdown"].AsString(), "second");
  EXPECT_TRUE(Wait().ok());
  // Only the successful save called OnDidSave.
  EXPECT_EQ(did_save_, 1);
}

TEST_F(NotesStoreTest, NewerFailureReplacesTheOlderAndRetryWritesIt) {
  // Both writes fail: the failed record of the first is replaced by the newer second one, and
  // nothing reaches the disk.
  bridge_->FailStatements("INTO notes", DatabaseError("disk full"), 2);
  std::optional<Status> first, second;
  StartSave("n1", "first", &first);
  StartSave("n1", "second", &second);
  loop_.RunUntilIdle();
  EXPECT_THAT(notes_->FailedIds(), ElementsAre("n1"));
  EXPECT_EQ(notes_->last_error(), DatabaseError("disk full"));
  EXPECT_EQ(Stored("n1"), std::nullopt);

  bool retried = false;
  // The retry rewrites only the newest failed record, "second".
  notes_->RetryFailedSaves([&] { retried = true; });
  loop_.RunUntilIdle();
  EXPECT_TRUE(retried);
  EXPECT_FALSE(notes_->HasFailedSaves());
  EXPECT_EQ((*Stored("n1"))["markdown"].AsString(), "second");
}

TEST_F(NotesStoreTest, RetryNeverWritesAnOlderRecordOverANewerQueuedOne) {
  bridge_->FailStatements("INTO notes", DatabaseError("disk full"), 1);
  // Save awaits its reply, so this write has settled and its record is in failed_ before the newer
  // save is queued.
  ASSERT_FALSE(Save("n1", "old").ok());
  ASSERT_TRUE(notes_->HasFailedSaves());
  std::optional<Status> newer;
  StartSave("n1", "new", &newer);
  bool retried = false;
  notes_->RetryFailedSaves([&] { retried = true; });  // the newer save is still queued
  loop_.RunUntilIdle();
  EXPECT_TRUE(retried);
  ASSERT_TRUE(newer.has_value() && newer->ok());
  // The retry skipped the old record because a newer write of n1 was queued; that write's success
  // then emptied failed_.
  EXPECT_EQ((*Stored("n1"))["markdown"].AsString(), "new");
  EXPECT_FALSE(notes_->HasFailedSaves());
}

TEST_F(NotesStoreTest, WaitForWritesReportsWhatIsStillFailed) {
  struct Case {
    const char* name;
    Status write_error;  // OK: the write succeeds
    Status expected;
  };
  const std::vector<Case> cases = {
      {"all written", Status::Ok(), Status::Ok()},
      {"with the write's error", DatabaseError("  database is locked "),
       DatabaseError("  database is locked ")},
      {"blank error", DatabaseError(" "), DatabaseError(std::string(kNoteChangesNotSavedMessage))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh store for each case keeps an earlier case's failed record out of failed_; the
    // storage is shared.
    MakeNotes();
    // Clears any fault the previous case set.
    bridge_->ClearFaults();
    if (!c.write_error.ok()) bridge_->FailStatements("INTO notes", c.write_error, 1);
    std::optional<Status> saved;
    StartSave("n1", "text", &saved);
    std::optional<Status> waited;
    // Called right after StartSave, so the save's write is in flight and the waiter has to wait
    // for it.
    notes_->WaitForWrites([&](Status s) { waited.emplace(s); });
    loop_.RunUntilIdle();
    ASSERT_TRUE(saved.has_value());
    ASSERT_TRUE(waited.has_value());  // waited for the write in flight
    EXPECT_EQ(*waited, c.expected);
    EXPECT_EQ(Wait(), c.expected);  // nothing in flight: answered from the book-keeping
  }
}

// --- The index ---

TEST_F(NotesStoreTest, LoadIndexReadsEveryStoredNote) {
  // Note a carries an orphan mark, yet its expected entry has no orphanedAt: entries never include
  // it.
  Put({J(R"({"id":"a","blocks":null,"markdown":"# Title\nbody","plainText":"Title body",
             "links":[],"updatedAt":10,"orphanedAt":3})"),
       // Written by an older program: derived fields missing.
       J(R"({"id":"b","blocks":null,"markdown":"**bold** text","updatedAt":20})")});
  ASSERT_TRUE(LoadIndex().ok());
  EXPECT_EQ(notes_->index().size(), 2u);
  EXPECT_EQ(notes_->index().Find("a")->Dump(),
            R"({"preview":"# Title\nbody","plainText":"Title body","links":[],"updatedAt":10})");
  // For b, plainText comes from the Markdown because the blocks are null, and links from the null
  // blocks are an empty array.
  EXPECT_EQ(notes_->index().Find("b")->Dump(),
            R"({"preview":"**bold** text","plainText":"bold text","links":[],"updatedAt":20})");
}

TEST_F(NotesStoreTest, LoadIndexKeepsEntriesOfSavesQueuedAfterIt) {
  Put({J(R"({"id":"n1","blocks":null,"markdown":"stored","plainText":"stored","links":[],
             "updatedAt":1})")});
  std::optional<Status> loaded, saved;
  // The load is queued first, so its read sees the stored text. The save queued after it keeps its
  // entry because its sequence number is not below the load's start.
  notes_->LoadIndex([&](Status s) { loaded.emplace(s); });
  StartSave("n1", "edited", &saved);
  loop_.RunUntilIdle();
  ASSERT_TRUE(loaded.has_value() && loaded->ok());
  EXPECT_EQ(PlainTextOf("n1"), "editedOther");
}

TEST_F(NotesStoreTest, FailedLoadLeavesTheIndexAsItWas) {
  ASSERT_TRUE(Save("n1", "kept").ok());
  // Only the read of the records fails; the index still holds the entry the earlier save set.
  bridge_->FailStatements("SELECT record FROM notes", DatabaseError("no such table"), 1);
  EXPECT_EQ(LoadIndex(), DatabaseError("no such table"));
  EXPECT_EQ(PlainTextOf("n1"), "keptOther");
}

TEST_F(NotesStoreTest, SyncIndexSetsChangedEntriesAndDropsMissingOnes) {
  ASSERT_TRUE(Save("same", "same").ok());
  ASSERT_TRUE(Save("changed", "before").ok());
  ASSERT_TRUE(Save("gone", "gone").ok());
  const Json kept = *notes_->index().Find("same");
  Json same = *Stored("same");
  // Changing only the Markdown leaves updatedAt and plainText equal, so SyncIndex keeps the old
  // entry and its preview.
  same.Set("markdown", "a preview the pull does not look at");
  Json changed = *Stored("changed");
  changed.Set("plainText", "after");
  Json added = J(R"({"id":"new","blocks":null,"markdown":"m","plainText":"p","links":[],
                     "updatedAt":99})");
  // The record without an id is ignored and `gone` is missing from the pull, so three entries
  // remain.
  std::vector<Json> pulled = {same, changed, added, J(R"({"markdown":"no id"})")};
  notes_->SyncIndex(pulled);
  EXPECT_EQ(notes_->index().size(), 3u);
  EXPECT_TRUE(notes_->index().Find("same")->SameAs(kept));
  EXPECT_EQ(PlainTextOf("changed"), "after");
  EXPECT_EQ(PlainTextOf("new"), "p");
  EXPECT_EQ(notes_->index().Find("gone"), nullptr);
}

TEST_F(NotesStoreTest, GetAndGetManyReadStorage) {
  ASSERT_TRUE(Save("a", "a").ok());
  ASSERT_TRUE(Save("b", "b").ok());
  Result<std::optional<Json>> one = Await<std::optional<Json>>(
      loop_, [&](NotesStore::Callback<std::optional<Json>> done) { notes_->Get("a", done); });
  ASSERT_TRUE(one.ok() && one->has_value());
  EXPECT_EQ((**one)["plainText"].AsString(), "aOther");
  Result<std::vector<Json>> many =
      Await<std::vector<Json>>(loop_, [&](NotesStore::Callback<std::vector<Json>> done) {
        notes_->GetMany({"b", "missing", "a"}, done);
      });
  ASSERT_TRUE(many.ok());
  // The missing id is left out rather than returned as null.
  EXPECT_EQ(many->size(), 2u);
}

// --- The orphan sweep ---

TEST_F(NotesStoreTest, SweepMarksRestoresAndPurgesAfterSevenDays) {
  ASSERT_TRUE(Save("kept", "k").ok());
  ASSERT_TRUE(Save("dropped", "d").ok());
  ASSERT_TRUE(Save("back", "b").ok());
  // The time of the first sweep below that marks notes.
  const int64_t t0 = clock_.NowMs();

  // Every note is in use, so nothing changes.
  EXPECT_EQ(*Sweep({"kept", "back", "dropped"}), (NoteSweepCounts{0, 0, 0}));
  // Two notes fall out of use and are marked with t0.
  EXPECT_EQ(*Sweep({"kept"}), (NoteSweepCounts{2, 0, 0}));
  EXPECT_THAT(OrphanStates(), ElementsAre(OrphanState{"back", t0}, OrphanState{"dropped", t0},
                                          OrphanState{"kept", std::nullopt}));
  // The card came back in between: unmarked, and its record otherwise untouched.
  Advance(3 * kDayMs, kDayMs);
  EXPECT_EQ(*Sweep({"kept", "back"}), (NoteSweepCounts{0, 1, 0}));
  EXPECT_FALSE(Stored("back")->Has("orphanedAt"));
  EXPECT_EQ((*Stored("back"))["plainText"].AsString(), "bOther");
  // Exactly seven days is not more than seven days.
  clock_.Set(t0 + kOrphanPurgeDelayMs);
  EXPECT_EQ(*Sweep({"kept", "back"}), (NoteSweepCounts{0, 0, 0}));
  clock_.Advance(1);
  // One millisecond past the delay, `dropped` is purged; `back` was unmarked earlier, so it stays.
  EXPECT_EQ(*Sweep({"kept", "back"}), (NoteSweepCounts{0, 0, 1}));
  EXPECT_EQ(Stored("dropped"), std::nullopt);
  EXPECT_EQ(notes_->index().Find("dropped"), nullptr);
  EXPECT_NE(notes_->index().Find("kept"), nullptr);
}

TEST_F(NotesStoreTest, SweepKeepsTheIndexEntryOfANoteSavedAfterItStarted) {
  ASSERT_TRUE(Save("n1", "old").ok());
  // Marks n1 orphaned at the current time; the clock then passes the purge delay.
  ASSERT_TRUE(Sweep({}).ok());
  clock_.Advance(kOrphanPurgeDelayMs + 1);
  std::optional<Result<NoteSweepCounts>> swept;
  // The sweep is queued before the save, so its delete runs first and the save recreates n1; the
  // entry the save set must survive the purge.
  notes_->CollectGarbage({}, [&](Result<NoteSweepCounts> r) { swept.emplace(std::move(r)); });
  std::optional<Status> saved;
  StartSave("n1", "again", &saved);
  loop_.RunUntilIdle();
  ASSERT_TRUE(swept.has_value() && swept->ok());
  EXPECT_EQ((*swept)->purged, 1);
  EXPECT_EQ(PlainTextOf("n1"), "againOther");
  EXPECT_EQ((*Stored("n1"))["markdown"].AsString(), "again");
}

TEST_F(NotesStoreTest, FailedSweepChangesNothing) {
  ASSERT_TRUE(Save("a", "a").ok());
  ASSERT_TRUE(Save("b", "b").ok());
  // The orphan marks are written first, then the failing delete rolls them back.
  ASSERT_TRUE(Sweep({"b"}).ok());
  clock_.Advance(kOrphanPurgeDelayMs + 1);
  // Only the delete fails, after the marking in the same transaction.
  bridge_->FailStatements("DELETE FROM notes", DatabaseError("disk full"), 1);
  EXPECT_EQ(Sweep({}).status(), DatabaseError("disk full"));
  EXPECT_THAT(OrphanStates(),
              ElementsAre(OrphanState{"a", 1'700'000'000'000}, OrphanState{"b", std::nullopt}));
  EXPECT_NE(notes_->index().Find("a"), nullptr);
}

TEST_F(NotesStoreTest, DestroyedStoreDropsItsPendingCallbacks) {
  std::optional<Status> saved;
  StartSave("n1", "late", &saved);
  // The store is destroyed while its write is queued: Guard drops the reply, but the storage still
  // runs the write.
  notes_.reset();
  loop_.RunUntilIdle();
  EXPECT_FALSE(saved.has_value());
  // The write itself was queued and still happened.
  EXPECT_EQ((*Stored("n1"))["markdown"].AsString(), "late");
}

}  // namespace
}  // namespace orvane
