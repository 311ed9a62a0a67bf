/*
 * Tests a workspace session that opens a stored document over an SQL-backed space, debounces and
 * retries workspace saves, saves notes, marks and purges orphaned notes, takes versions and
 * disposes. The fixture builds on SqlSpaceTest and drives everything through a manual loop and
 * clock. Its helpers edit the session's store the way canvas commands do, run the loop so the
 * change reaches the session, and read storage back through transactions. A bridge logs SQL
 * statements and can fail matching ones, so tests count writes and check whether a failure shows
 * in the session status or only in the log.
 */
#include "engine/storage/workspace_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/random.h"
#include "engine/storage/document.h"
#include "engine/storage/testing_sql_space.h"
#include "engine/storage/testing_storage.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using SessionPtr = std::unique_ptr<WorkspaceSession>;

// Millisecond durations handed to Advance, which moves the test clock and fires due timers.
constexpr int64_t kHourMs = 3'600'000;
constexpr int64_t kDayMs = 24 * kHourMs;

// Keeps each event as its name, a space and the params dumped as JSON, so tests compare exact
// strings such as a canvas_created event with its canvas id.
class RecordingReporter final : public ActivityReporter {
 public:
  void Report(std::string_view event, const Json& params) override {
    events.push_back(std::string(event) + " " + params.Dump());
  }
  std::vector<std::string> events;
};

// Builds a one-paragraph block array with the fixed block id "b1" that holds the text as a single
// text node; SaveNote uses it as a note's content.
Json Blocks(std::string_view text) {
  return Json::Array({Json::Object(
      {{"id", "b1"},
       {"type", "paragraph"},
       {"content", Json::Array({Json::Object({{"type", "text"}, {"text", text}})})}})});
}

class WorkspaceSessionTest : public SqlSpaceTest {
 protected:
  // The first test shows that home_name becomes the name of a freshly created root canvas. The
  // reporter and random source belong to the fixture, so they outlive every session it opens.
  WorkspaceSessionOptions Options() {
    WorkspaceSessionOptions options;
    options.home_name = "Accueil";
    options.reporter = &reporter_;
    options.random = &random_;
    return options;
  }

  // Opens a new store object on the database, then a session over it.
  Result<SessionPtr> TryOpen() {
    storage_ = OpenStore();
    return Await<SessionPtr>(loop_, [&](WorkspaceSession::OpenDone done) {
      WorkspaceSession::Open(&loop_, storage_, Options(), std::move(done));
    });
  }
  void Open() {
    Result<SessionPtr> session = TryOpen();
    ASSERT_TRUE(session.ok()) << session.status().ToString();
    session_ = std::move(session).value();
  }
  // Disposes the session (with or without flush) and destroys it.
  void Close(bool flush = true) {
    bool disposed = false;
    // The done callback fires only once the loop has run the disposal's queued work, which is why
    // the loop is drained before the assert.
    session_->Dispose(flush, [&] { disposed = true; });
    loop_.RunUntilIdle();
    ASSERT_TRUE(disposed);
    session_.reset();
  }
  void Reopen() {
    Close();
    Open();
  }

  // --- Edits, as canvas commands make them ---
  void Edit(const std::function<void(Json& root)>& change) {
    // Changes only the "root" subtree of the store's document, in the same way a canvas command
    // does.
    session_->store().Update([&](Json& doc) { change(*doc.MutableFind("root")); });
    loop_.RunUntilIdle();  // the store's burst is delivered
  }
  void Rename(std::string name) {
    Edit([&](Json& root) { root.Set("name", name); });
  }
  void AddNoteCard(const std::string& id) {
    NoteItemOptions options;
    options.id = id;
    options.name = id;
    // Draws from the fixture's seeded random, so the item built for a given id repeats across
    // runs. The card's name is the same as its id.
    Json item = CreateNoteItem(options, &random_);
    Edit([&](Json& root) { root.MutableFind("items")->PushBack(item); });
  }
  void RemoveItem(const std::string& id) {
    Edit([&](Json& root) {
      Json* items = root.MutableFind("items");
      for (size_t i = 0; i < items->size(); ++i) {
        // Erases the first item with a matching id and stops. If no item matches, the test fails
        // instead of passing silently.
        if ((*items)[i]["id"].AsString() == id) {
          items->EraseAt(i);
          return;
        }
      }
      ADD_FAILURE() << "no item " << id;
    });
  }
  // The text goes in twice: as block content and as the note's plain text.
  Status SaveNote(const std::string& id, std::string_view text) {
    return AwaitStatus(loop_, [&](NotesStore::Done done) {
      session_->notes().Save(id, Blocks(text), std::string(text), std::move(done));
    });
  }
  Status Flush() {
    return AwaitStatus(loop_,
                       [&](WorkspaceSession::Done done) { session_->Flush(std::move(done)); });
  }

  // --- What storage holds ---
  Json StoredRecord() {
    // If the record is missing or the read fails, a failure is recorded and an empty Json is
    // returned, so the test carries on and reports further failures.
    Result<std::optional<Json>> record = RunTx<std::optional<Json>>(
        loop_, *storage_, [](StorageTx& tx) { return tx.GetWorkspaceRecord(); });
    EXPECT_TRUE(record.ok() && record->has_value());
    return record.ok() && record->has_value() ? **record : Json();
  }
  std::string StoredRootName() { return std::string(StoredRecord()["root"]["name"].AsString()); }
  // Reasons of every version, newest first.
  std::vector<std::string> VersionReasons() {
    std::vector<std::string> reasons;
    for (const Json& version : Versions()) reasons.emplace_back(version["reason"].AsString());
    return reasons;
  }
  std::vector<Json> Versions() {
    Result<std::vector<Json>> versions =
        RunTx<std::vector<Json>>(loop_, *storage_, [](StorageTx& tx) { return tx.ListVersions(); });
    EXPECT_TRUE(versions.ok());
    return versions.ok() ? *versions : std::vector<Json>();
  }
  Json VersionContent(int64_t id) {
    Result<std::optional<Json>> data = RunTx<std::optional<Json>>(
        loop_, *storage_, [&](StorageTx& tx) { return tx.GetVersionData(id); });
    EXPECT_TRUE(data.ok() && data->has_value());
    return data.ok() && data->has_value() ? **data : Json();
  }
  // Returns nullopt for a stored note that is not marked. An unknown id also returns nullopt, but
  // only after the test has been failed.
  std::optional<int64_t> OrphanedAt(const std::string& id) {
    Result<std::vector<OrphanState>> states = RunTx<std::vector<OrphanState>>(
        loop_, *storage_, [](StorageTx& tx) { return tx.NoteOrphanStates(); });
    EXPECT_TRUE(states.ok());
    for (const OrphanState& state : *states) {
      if (state.id == id) return state.orphaned_at;
    }
    ADD_FAILURE() << "no stored note " << id;
    return std::nullopt;
  }
  bool NoteStored(const std::string& id) {
    Result<std::optional<Json>> note =
        RunTx<std::optional<Json>>(loop_, *storage_, [&](StorageTx& tx) { return tx.GetNote(id); });
    return note.ok() && note->has_value();
  }
  // Counts statements in the bridge's log, so tests clear the calls first to count only the writes
  // they made.
  size_t WorkspaceWrites() { return CountStatements("INSERT OR REPLACE INTO workspace"); }
  // Writes through raw_ and not through the store. This plants a record under id 'default' that
  // the session must then reject.
  void PutRawWorkspace(std::string text) {
    Result<std::vector<int64_t>> ran = raw_->Execute(
        {SqlStatement{"INSERT OR REPLACE INTO workspace (id, record) VALUES ('default', ?)",
                      {SqlValue(std::move(text))}}});
    ASSERT_TRUE(ran.ok()) << ran.status().ToString();
  }

  // Seed 7 makes the document ids and note items the same on every run.
  SeededRandom random_{7};
  RecordingReporter reporter_;
  std::shared_ptr<WorkspaceStorage> storage_;
  SessionPtr session_;
};

// A newer-schema error maps to the fixed newer-version text. Other messages are trimmed, and blank
// ones, or ones like "[object Object]", fall back to the unexpected-error text.
TEST(StorageErrorMessageTest, MapsErrorsToOneLine) {
  struct Case {
    Status error;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {NewerSchemaError(4, 3), std::string(kNewerVersionMessage)},
      {DatabaseError("  disk I/O error \n"), "disk I/O error"},
      {DatabaseError(""), std::string(kUnexpectedErrorMessage)},
      {IoError(" \t"), std::string(kUnexpectedErrorMessage)},
      {InternalError("failed: [object Object]"), std::string(kUnexpectedErrorMessage)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StorageErrorMessage(c.error), c.expected) << c.error.ToString();
  }
}

// --- Opening ---

TEST_F(WorkspaceSessionTest, OpeningAnEmptyDatabaseCreatesAndSavesANewDocumentOnce) {
  Open();
  Json record = StoredRecord();
  EXPECT_EQ(record["root"]["id"].AsString(), "root");
  EXPECT_EQ(record["root"]["name"].AsString(), "Accueil");
  EXPECT_EQ(record["documentId"].AsString(), session_->document_id());
  EXPECT_TRUE(IsCanonicalUuid(session_->document_id()));
  EXPECT_EQ(record["version"], Json(1));
  // Creating the document writes the workspace exactly once.
  EXPECT_EQ(WorkspaceWrites(), 1u);
  EXPECT_THAT(reporter_.events, ElementsAre(R"(canvas_created {"canvas_id":"root"})"));
  // Opening also stores a "daily" version.
  EXPECT_THAT(VersionReasons(), ElementsAre("daily"));
  EXPECT_EQ(session_->status().error, std::nullopt);

  // Reopened: the stored document is used as it is and counts as saved.
  const std::string document_id = session_->document_id();
  Close();
  // Clearing the calls means the zero-write check below covers only the second open.
  bridge_->ClearCalls();
  Open();
  EXPECT_EQ(session_->document_id(), document_id);
  EXPECT_EQ(WorkspaceWrites(), 0u);
  // A reopened document reports no second canvas_created.
  EXPECT_EQ(reporter_.events.size(), 1u);
}

// The hook runs after the opening daily version has been stored, so it sees one version. Two hours
// of hourly timer runs do not call it again.
TEST_F(WorkspaceSessionTest, AssetSeamRunsOnceAfterTheOpeningDailyVersion) {
  int calls = 0;
  std::optional<size_t> versions_seen;
  WorkspaceSessionOptions options = Options();
  options.after_opening_versions = [&](WorkspaceSession& session) {
    ++calls;
    session.storage().ListVersions([&](Result<std::vector<Json>> versions) {
      if (versions.ok()) versions_seen = versions->size();
    });
  };
  storage_ = OpenStore();
  Result<SessionPtr> session = Await<SessionPtr>(loop_, [&](WorkspaceSession::OpenDone done) {
    WorkspaceSession::Open(&loop_, storage_, options, std::move(done));
  });
  ASSERT_TRUE(session.ok());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(versions_seen, 1u);
  Advance(2 * kHourMs, kHourMs);
  EXPECT_EQ(calls, 1);
}

TEST_F(WorkspaceSessionTest, OpenFailsWithoutWritingAnything) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    ErrorKind kind;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"damaged document",
       [&] {
         // This record parses as JSON but is still rejected as a damaged workspace.
         PutRawWorkspace(R"({"id":"default","documentId":"d",
                                   "version":1,"root":{"id":"root","kind":"canvas"}})");
       },
       ErrorKind::kCorruptWorkspace, "The saved workspace is damaged and could not be read."},
      {"record that is not JSON", [&] { PutRawWorkspace("{\"documentId\":"); }, ErrorKind::kParse,
       ""},
      {"failing read",
       [&] {
         // The count of 1 fails only the first matching statement.
         bridge_->FailStatements("SELECT record FROM workspace", DatabaseError("disk I/O error"),
                                 1);
       },
       ErrorKind::kDatabase, "disk I/O error"},
      {"failing notes index",
       [&] {
         PutRawWorkspace(
             ToWorkspaceRecord(CreateDocument(CreateRootCanvas("Home"), &random_), 1).Dump());
         // The workspace record here is valid, but reading the notes index fails, and that alone
         // makes Open fail.
         bridge_->FailStatements("SELECT record FROM notes", DatabaseError("no such table"), 1);
       },
       ErrorKind::kDatabase, "no such table"},
  };
  // This first store creates the tables, so later cases have a table to plant raw records in.
  ASSERT_NE(OpenStore(), nullptr);  // creates the tables
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears any fault left by an earlier case so it cannot leak into this one.
    bridge_->ClearFaults();
    c.arrange();
    storage_ = OpenStore();
    // Clears the log after OpenStore so it holds only what Open ran. None of those statements may
    // insert or delete.
    bridge_->ClearCalls();
    Result<SessionPtr> session = Await<SessionPtr>(loop_, [&](WorkspaceSession::OpenDone done) {
      WorkspaceSession::Open(&loop_, storage_, Options(), std::move(done));
    });
    ASSERT_FALSE(session.ok());
    EXPECT_EQ(session.status().kind(), c.kind) << session.status().ToString();
    if (!c.message.empty()) {
      EXPECT_EQ(session.status().message(), c.message);
    }
    for (const std::string& line : bridge_->Log()) {
      EXPECT_EQ(line.find("INSERT"), std::string::npos) << line;
      EXPECT_EQ(line.find("DELETE"), std::string::npos) << line;
    }
    // A failed open must leave no timers behind.
    EXPECT_EQ(loop_.PendingTimers(), 0u);
  }
  EXPECT_THAT(reporter_.events, IsEmpty());
}

// --- Saving the workspace ---

TEST_F(WorkspaceSessionTest, TenQuickChangesGiveOneSaveAfterTheSaveDelay) {
  // Renames land at 0, 30, …, 270 ms, and each one restarts the 400 ms delay. Nothing is written
  // at 669 ms; one write holding "name 9" happens at 670 ms, and no more follow.
  Open();
  bridge_->ClearCalls();
  for (int i = 0; i < 10; ++i) {
    if (i > 0) Advance(30, 30);
    Rename("name " + std::to_string(i));
  }
  Advance(399, 1);
  EXPECT_EQ(WorkspaceWrites(), 0u);
  Advance(1, 1);
  EXPECT_EQ(WorkspaceWrites(), 1u);
  EXPECT_EQ(StoredRootName(), "name 9");
  Advance(10'000);
  EXPECT_EQ(WorkspaceWrites(), 1u);
}

// A history step writes at once and cancels the pending debounced save.
TEST_F(WorkspaceSessionTest, HistoryStepSavesAtOnce) {
  Open();
  bridge_->ClearCalls();
  Rename("committed");
  session_->OnHistoryStep();
  loop_.RunUntilIdle();
  EXPECT_EQ(WorkspaceWrites(), 1u);
  EXPECT_EQ(StoredRootName(), "committed");
  Advance(1'000);  // the debounce was cancelled: nothing more to write
  EXPECT_EQ(WorkspaceWrites(), 1u);
}

// A save happens only when the root is a different object from the last saved root, checked by
// identity with SameAs, not by equal content.
TEST_F(WorkspaceSessionTest, OnlyANewRootSnapshotIsWritten) {
  Open();
  bridge_->ClearCalls();
  Rename("saved");
  Advance(400);
  ASSERT_EQ(WorkspaceWrites(), 1u);
  const Json saved = session_->store().Snapshot();

  // Back to the very snapshot last saved (as an undo does): nothing to write.
  Rename("changed");
  // Replacing with the saved snapshot restores the very object already written, so nothing is
  // saved.
  ASSERT_TRUE(session_->store().Replace(saved));
  loop_.RunUntilIdle();
  Advance(400);
  EXPECT_EQ(WorkspaceWrites(), 1u);

  // Equal content in new nodes is written.
  Rename("changed");
  Rename("saved");
  EXPECT_FALSE(session_->store().document()["root"].SameAs(saved["root"]));
  Advance(400);
  EXPECT_EQ(WorkspaceWrites(), 2u);
  EXPECT_EQ(StoredRootName(), "saved");
}

TEST_F(WorkspaceSessionTest, FailedSaveShowsTheErrorAndRetriesEveryFiveSeconds) {
  Open();
  std::vector<std::optional<std::string>> shown;
  // The callback gets the old and new status. The final check shows it fires only when the error
  // changes: once for the failure and once when it clears.
  session_->SubscribeStatus(
      [&](const SessionStatus&, const SessionStatus& now) { shown.push_back(now.error); });
  bridge_->ClearCalls();
  // With no count given, the fault keeps failing matching statements until ClearFaults.
  bridge_->FailStatements("INTO workspace", DatabaseError("  disk full "));
  Rename("unsaved");
  // The failure is shown trimmed as "disk full", and each failed attempt is logged.
  Advance(400, 400);
  EXPECT_EQ(WorkspaceWrites(), 1u);
  EXPECT_EQ(session_->status().error, "disk full");
  EXPECT_EQ(CountLogged("Saving the workspace failed"), 1u);

  // The same root is written again although nothing changed, every 5 s while it fails.
  Advance(4'900, 100);
  EXPECT_EQ(WorkspaceWrites(), 1u);
  Advance(100, 100);
  EXPECT_EQ(WorkspaceWrites(), 2u);
  Advance(5'000, 100);
  EXPECT_EQ(WorkspaceWrites(), 3u);
  EXPECT_EQ(CountLogged("Saving the workspace failed"), 3u);

  bridge_->ClearFaults();
  // The next retry succeeds, which clears the error. After that a quiet minute brings no further
  // writes.
  Advance(5'000, 100);
  EXPECT_EQ(WorkspaceWrites(), 4u);
  EXPECT_EQ(session_->status().error, std::nullopt);
  EXPECT_EQ(StoredRootName(), "unsaved");
  Advance(60'000, 1'000);
  EXPECT_EQ(WorkspaceWrites(), 4u);
  EXPECT_THAT(shown, ElementsAre(std::optional<std::string>("disk full"), std::nullopt));
}

// --- Notes, flush and retry ---

TEST_F(WorkspaceSessionTest, NoteFailureOvertakenByANewerSaveClearsTheWarning) {
  // A failed save of note n1 shows its error. A later successful save of the same note clears the
  // failed state and the warning, and no retry is left pending.
  Open();
  bridge_->FailStatements("INTO notes", DatabaseError("disk full"), 1);
  EXPECT_FALSE(SaveNote("n1", "first").ok());
  EXPECT_EQ(session_->status().error, "disk full");
  EXPECT_TRUE(SaveNote("n1", "second").ok());
  EXPECT_FALSE(session_->notes().HasFailedSaves());
  EXPECT_EQ(session_->status().error, std::nullopt);
  bridge_->ClearCalls();
  Advance(10'000);  // no retry left pending
  EXPECT_EQ(CountStatements("INTO notes"), 0u);
}

// Flush still succeeds while the workspace write fails; that failure shows only in the status.
TEST_F(WorkspaceSessionTest, FlushResolvesDespiteAFailingWorkspaceSaveButNotDespiteNotes) {
  Open();
  bridge_->FailStatements("INTO workspace", DatabaseError("disk full"));
  Rename("pending");
  EXPECT_TRUE(Flush().ok());
  EXPECT_EQ(session_->status().error, "disk full");

  bridge_->ClearFaults();
  // An empty database message shows up as the unexpected-error text in the status.
  bridge_->FailStatements("INTO notes", DatabaseError(""));
  EXPECT_FALSE(SaveNote("n1", "text").ok());
  // Flush fails once a note save has failed, even though its workspace write now succeeds.
  Status flushed = Flush();
  EXPECT_EQ(flushed.message(), "Note changes are not saved");
  // The workspace save made good on the flush; the notes' failure says nothing better.
  EXPECT_EQ(StoredRootName(), "pending");
  EXPECT_EQ(session_->status().error, std::string(kUnexpectedErrorMessage));

  bridge_->ClearFaults();
  bool retried = false;
  // RetrySaves writes the failed note again. Once it is stored, the error clears and Flush
  // succeeds.
  session_->RetrySaves([&](const Status&) { retried = true; });
  loop_.RunUntilIdle();
  EXPECT_TRUE(retried);
  EXPECT_TRUE(NoteStored("n1"));
  EXPECT_EQ(session_->status().error, std::nullopt);
  EXPECT_TRUE(Flush().ok());
}

// Every successful note save reports canvas_updated with empty params, even when it saves the same
// note again.
TEST_F(WorkspaceSessionTest, NoteSaveReportsActivity) {
  Open();
  reporter_.events.clear();
  ASSERT_TRUE(SaveNote("n1", "a").ok());
  ASSERT_TRUE(SaveNote("n1", "b").ok());
  EXPECT_THAT(reporter_.events, ElementsAre("canvas_updated {}", "canvas_updated {}"));
}

// --- Orphaned notes across sessions ---

TEST_F(WorkspaceSessionTest, DeletedCardsNoteIsMarkedUnmarkedAndPurgedAcrossOpens) {
  // Orphans are marked with the clock's time during open, when a note no longer has a card. If the
  // card comes back, the mark is cleared at the next open. A note marked at T is still kept at
  // T+7d and is purged at T+7d+1h.
  Open();
  AddNoteCard("a");
  AddNoteCard("b");
  ASSERT_TRUE(SaveNote("a", "note a").ok());
  ASSERT_TRUE(SaveNote("b", "note b").ok());
  RemoveItem("b");
  Reopen();
  const int64_t first_mark = clock_.NowMs();
  EXPECT_EQ(OrphanedAt("b"), first_mark);
  EXPECT_EQ(OrphanedAt("a"), std::nullopt);

  // The card came back (undo, restore or sync) within the week: unmarked at the next open.
  Advance(3 * kDayMs, kHourMs);
  AddNoteCard("b");
  Reopen();
  EXPECT_EQ(OrphanedAt("b"), std::nullopt);

  RemoveItem("b");
  Reopen();
  const int64_t second_mark = clock_.NowMs();
  EXPECT_EQ(OrphanedAt("b"), second_mark);
  Advance(7 * kDayMs, kHourMs);
  Reopen();
  EXPECT_TRUE(NoteStored("b"));  // exactly a week: kept
  Advance(kHourMs, kHourMs);
  Reopen();
  EXPECT_FALSE(NoteStored("b"));
  // Purging also removes the note from the session's in-memory index.
  EXPECT_EQ(session_->notes().index().Find("b"), nullptr);
  EXPECT_TRUE(NoteStored("a"));
  EXPECT_EQ(CountLogged("Note cleanup failed"), 0u);
}

TEST_F(WorkspaceSessionTest, FailedNoteCleanupIsOnlyLogged) {
  Open();
  Close();
  // Fails only the orphan-state read used by cleanup during the next open.
  bridge_->FailStatements("SELECT id, orphaned_at FROM notes", DatabaseError("disk I/O error"), 1);
  Open();
  EXPECT_EQ(CountLogged("Note cleanup failed"), 1u);
  // The open still succeeds, the failure is only logged, and the status stays clear.
  EXPECT_EQ(session_->status().error, std::nullopt);
}

// --- Dispose ---

TEST_F(WorkspaceSessionTest, DisposeWithoutFlushDropsTheLastChangeAndStopsEverything) {
  // Disposing without flush drops the unsaved rename and leaves no timers. Every later call is
  // then a no-op that reaches no storage; only SaveNote reports kUnavailable.
  Open();
  bridge_->ClearCalls();
  Rename("dropped");
  bool disposed = false;
  session_->Dispose(false, [&] { disposed = true; });
  loop_.RunUntilIdle();
  EXPECT_TRUE(disposed);
  EXPECT_TRUE(session_->disposed());
  EXPECT_EQ(loop_.PendingTimers(), 0u);

  // The space is no longer this session's: nothing reaches storage any more.
  EXPECT_TRUE(Flush().ok());
  EXPECT_EQ(SaveNote("n1", "late").kind(), ErrorKind::kUnavailable);
  session_->OnHistoryStep();
  session_->Checkpoint(std::nullopt, nullptr);
  session_->RetrySaves(nullptr);
  Advance(2 * kHourMs, 60'000);
  EXPECT_THAT(bridge_->Log(), IsEmpty());

  // The old session must be gone before a new one opens over the same space.
  session_.reset();
  Open();
  // The dropped rename never reached storage, so the home name is still the one stored.
  EXPECT_EQ(session_->store().document()["root"]["name"].AsString(), "Accueil");
}

// Versions list newest first, so the "auto" version taken during disposal comes before the opening
// "daily" one and holds the renamed root.
TEST_F(WorkspaceSessionTest, DisposeWithFlushWritesTheChangeAndTakesAnAutomaticVersion) {
  Open();
  Rename("kept");
  Close(/*flush=*/true);
  EXPECT_EQ(StoredRootName(), "kept");
  std::vector<Json> versions = Versions();
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0]["reason"].AsString(), "auto");
  EXPECT_EQ(VersionContent(versions[0]["id"].AsInt())["root"]["name"].AsString(), "kept");
  EXPECT_EQ(loop_.PendingTimers(), 0u);
}

// A change made after Dispose(true) is called, but before the loop runs, is still written.
TEST_F(WorkspaceSessionTest, ChangeMadeWhileDisposingWithFlushIsWritten) {
  Open();
  bool disposed = false;
  session_->Dispose(true, [&] { disposed = true; });
  session_->store().Update([](Json& doc) { doc.MutableFind("root")->Set("name", "late"); });
  loop_.RunUntilIdle();
  EXPECT_TRUE(disposed);
  EXPECT_EQ(StoredRootName(), "late");
  EXPECT_EQ(loop_.PendingTimers(), 0u);
}

// Destroying the session leaves no timers and its flush callback never runs, but a write that was
// already queued still reaches storage.
TEST_F(WorkspaceSessionTest, DestroyedSessionDropsPendingCallbacks) {
  Open();
  Rename("queued");
  bool flushed = false;
  session_->Flush([&](Status) { flushed = true; });
  session_.reset();
  EXPECT_EQ(loop_.PendingTimers(), 0u);
  loop_.RunUntilIdle();
  EXPECT_FALSE(flushed);
  EXPECT_EQ(StoredRootName(), "queued");  // the write was already queued
}

// --- Versions ---

TEST_F(WorkspaceSessionTest, CheckpointTimerFollowsTheLastStepAndNoteSave) {
  // An automatic version is taken 180,000 ms after the last history step. The step at 100,000 ms
  // restarts the wait, so no version exists at 279,000 ms and one exists at 280,000 ms.
  Open();
  ASSERT_THAT(VersionReasons(), ElementsAre("daily"));
  Rename("one");
  session_->OnHistoryStep();
  Advance(100'000);
  Rename("two");
  session_->OnHistoryStep();  // restarts the three minutes
  Advance(179'000);
  EXPECT_THAT(VersionReasons(), ElementsAre("daily"));
  Advance(1'000);
  EXPECT_THAT(VersionReasons(), ElementsAre("auto", "daily"));

  // A step that changed nothing stored: the checkpoint finds nothing new.
  session_->OnHistoryStep();
  Advance(180'000, 10'000);
  EXPECT_EQ(Versions().size(), 2u);

  // A note save re-arms it too, and a changed note is a change.
  AddNoteCard("n1");
  ASSERT_TRUE(SaveNote("n1", "text").ok());
  Advance(179'000);
  EXPECT_EQ(Versions().size(), 2u);
  Advance(1'000);
  EXPECT_THAT(VersionReasons(), ElementsAre("auto", "auto", "daily"));
  EXPECT_EQ(Versions()[0]["noteCount"], Json(1));
}

TEST_F(WorkspaceSessionTest, CheckpointAuthorIsTheGivenOneElseTheHistoryActor) {
  Open();
  const Json ada = Json::Object({{"id", "u1"}, {"name", "Ada"}});
  const Json cloud = Json::Object({{"id", "u2"}, {"name", "Bo"}});
  // An actor that is not an object, such as a bare string, is rejected.
  EXPECT_EQ(session_->SetHistoryActor(Json("ada")).kind(), ErrorKind::kInvalidArgument);
  ASSERT_TRUE(session_->SetHistoryActor(ada).ok());

  Rename("by actor");
  bool done = false;
  // With no author given, the checkpoint uses the history actor. An explicit author wins, as the
  // newest-first list shows.
  session_->Checkpoint(std::nullopt, [&](const Status&) { done = true; });
  loop_.RunUntilIdle();
  ASSERT_TRUE(done);
  Rename("by cloud");
  session_->Checkpoint(cloud, nullptr);
  loop_.RunUntilIdle();
  std::vector<Json> versions = Versions();
  ASSERT_EQ(versions.size(), 3u);
  EXPECT_EQ(versions[0]["createdBy"], cloud);
  EXPECT_EQ(versions[1]["createdBy"], ada);
}

// A failed automatic version is only logged and leaves the status clear. The flush taken before it
// has already written the root.
TEST_F(WorkspaceSessionTest, FailedAutomaticVersionIsOnlyLogged) {
  Open();
  Rename("x");
  bridge_->FailStatements("INSERT INTO versions", DatabaseError("disk full"), 1);
  bool done = false;
  session_->Checkpoint(std::nullopt, [&](const Status&) { done = true; });
  loop_.RunUntilIdle();
  EXPECT_TRUE(done);
  EXPECT_EQ(CountLogged("Saving an automatic version failed"), 1u);
  EXPECT_EQ(session_->status().error, std::nullopt);
  EXPECT_EQ(StoredRootName(), "x");  // the flush before it still wrote
}

TEST_F(WorkspaceSessionTest, DailyTimerTakesOneVersionPerDayAndRetriesHourly) {
  Open();
  ASSERT_THAT(VersionReasons(), ElementsAre("daily"));
  // Twenty-four hourly runs cross exactly one change of the local date.
  Advance(24 * kHourMs, kHourMs);
  EXPECT_THAT(VersionReasons(), ElementsAre("daily", "daily"));

  // Two failing day lookups in two hourly runs are logged twice and leave the status clear.
  bridge_->FailStatements("FROM versions WHERE day", DatabaseError("disk full"), 2);
  Advance(2 * kHourMs, kHourMs);
  EXPECT_EQ(CountLogged("Saving the daily version failed"), 2u);
  EXPECT_EQ(session_->status().error, std::nullopt);
}

}  // namespace
}  // namespace orvane
