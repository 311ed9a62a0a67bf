#include "engine/api/workspace_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/api/canvas_commands.h"
#include "engine/storage/document_patch.h"
#include "engine/storage/testing_sql_space.h"

namespace orvane {
namespace {

// The commands over a real database, driven on one manual-clock loop (the storage thread is
// the same loop, so every step is deterministic).
class WorkspaceCommandsTest : public SqlSpaceTest {
 protected:
  WorkspaceCommandsTest() { Start(); }

  void Start() {
    table_ = std::make_unique<CommandTable>();
    space_ = std::make_unique<SpaceController>(
        &loop_, &loop_, [this](const std::optional<std::string>&) { return bridge_; }, &events_,
        SpaceControllerOptions{});
    EXPECT_TRUE(RegisterWorkspaceCommands(table_.get(), space_.get()).ok());
    EXPECT_TRUE(RegisterCanvasCommands(table_.get(), space_.get()).ok());
  }

  // A new controller on the same database, as the next run of the program.
  void Restart() {
    bool closed = false;
    space_->Shutdown([&](Status outcome) {
      EXPECT_TRUE(outcome.ok()) << outcome.message();
      closed = true;
    });
    loop_.RunUntilIdle();
    ASSERT_TRUE(closed);
    Start();
  }

  Result<Json> Call(std::string_view cmd, const char* args = "{}") {
    std::optional<Result<Json>> out;
    table_->Dispatch(cmd, *ParseJson(args), [&](Result<Json> r) { out.emplace(std::move(r)); });
    loop_.RunUntilIdle();
    EXPECT_TRUE(out.has_value()) << cmd << " did not answer";
    if (!out) return InternalError("no answer");
    return *out;
  }

  Json Ok(std::string_view cmd, const char* args = "{}") {
    Result<Json> r = Call(cmd, args);
    EXPECT_TRUE(r.ok()) << cmd << ": " << r.status().message();
    return r.ok() ? *r : Json();
  }

  void Rename(const std::string& name) {
    space_->session()->store().Update(
        [&](Json& doc) { doc.MutableFind("root")->Set("name", name); });
    loop_.RunUntilIdle();
  }

  EventBus events_;
  std::vector<std::pair<std::string, Json>> heard_;
  uint64_t subscription_ = events_.Subscribe(
      [this](std::string_view e, const Json& d) { heard_.emplace_back(std::string(e), d); });
  std::unique_ptr<CommandTable> table_;
  std::unique_ptr<SpaceController> space_;
};

TEST_F(WorkspaceCommandsTest, OpeningSendsTheDocumentAndItsStatus) {
  Json opened = Ok("space.open");
  EXPECT_TRUE(IsCanonicalUuid(opened["documentId"].AsString()));
  EXPECT_EQ(opened["status"].Dump(), R"({"error":null})");
  Json snapshot = Ok("document.snapshot");
  EXPECT_EQ(snapshot["root"]["name"].AsString(), "Home");

  // The mirror built from the events alone equals the engine's document; the patches are
  // numbered 1, 2, ... and the snapshot says which one it includes last.
  Json mirror = Json::Object({{"documentId", ""}, {"version", 1}});
  int64_t seq = 0;
  for (const auto& [event, data] : heard_) {
    if (event != "document.patch") continue;
    EXPECT_EQ(data["seq"].AsInt(), ++seq);
    mirror = ApplyDocumentPatch(mirror, data);
  }
  auto without_seq = [](Json doc) {
    EXPECT_TRUE(doc["seq"].is_number());
    doc.Erase("seq");
    return doc.Dump();
  };
  EXPECT_EQ(snapshot["seq"].AsInt(), seq);
  EXPECT_EQ(mirror.Dump(), without_seq(snapshot));

  // A change still waiting for its burst to end goes out as a patch before the snapshot that
  // includes it, so the snapshot never runs ahead of the numbered patches.
  space_->session()->store().Update([](Json& doc) { doc.MutableFind("root")->Set("name", "Now"); });
  Json now = Ok("document.snapshot");
  ASSERT_EQ(heard_.back().first, "document.patch");
  EXPECT_EQ(heard_.back().second["seq"].AsInt(), seq + 1);
  EXPECT_EQ(now["seq"].AsInt(), seq + 1);
  mirror = ApplyDocumentPatch(mirror, heard_.back().second);
  EXPECT_EQ(mirror.Dump(), without_seq(now));

  Rename("Renamed");
  ASSERT_EQ(heard_.back().first, "document.patch");
  EXPECT_EQ(heard_.back().second["seq"].AsInt(), seq + 2);
  mirror = ApplyDocumentPatch(mirror, heard_.back().second);
  EXPECT_EQ(mirror.Dump(), without_seq(Ok("document.snapshot")));
  EXPECT_EQ(mirror["root"]["name"].AsString(), "Renamed");
}

TEST_F(WorkspaceCommandsTest, NotesAreSavedDerivedAndRead) {
  // The Markdown is the engine's own, written from the blocks: a Markdown sent along (as an
  // older interface did) is not what gets stored.
  Json saved = Ok("notes.save", R"({"id":"n1","markdown":"something else","blocks":[
      {"id":"b","type":"paragraph","props":{},"children":[],"content":[
        {"type":"text","text":"Hello ","styles":{}},
        {"type":"wikiLink","props":{"targetId":"x","label":"x"}}]}]})");
  EXPECT_TRUE(saved.is_null());
  Json note = Ok("notes.get", R"({"id":"n1"})");
  EXPECT_EQ(note["plainText"].AsString(), "Hello x");
  EXPECT_EQ(note["links"].Dump(), R"(["x"])");
  EXPECT_EQ(note["markdown"].AsString(), "Hello [x](#wiki/x)\n");
  Json index = Ok("notes.index");
  EXPECT_EQ(index["n1"]["preview"].AsString(), "Hello [x](#wiki/x)");
  EXPECT_EQ(Ok("notes.blocksToMarkdown", R"({"blocks":[{"type":"heading","props":{"level":2},
                "content":[{"type":"text","text":"Plan","styles":{"bold":true}}]}]})")
                .Dump(),
            R"({"markdown":"## **Plan**\n"})");
  // Every view follows the index without reading it again: the new entry went out as an event.
  auto last_notes_event = [this] {
    for (auto it = heard_.rbegin(); it != heard_.rend(); ++it) {
      if (it->first == "notes.changed") return it->second;
    }
    return Json();
  };
  EXPECT_EQ(last_notes_event()["changed"]["n1"].Dump(), index["n1"].Dump());
  EXPECT_EQ(last_notes_event()["removed"].Dump(), "[]");
  EXPECT_TRUE(Ok("notes.get", R"({"id":"missing"})").is_null());

  // Blocks that are not a block list are refused and the stored note stays as it was.
  Result<Json> malformed = Call("notes.save", R"({"id":"n1","blocks":[{"content":[]}]})");
  ASSERT_FALSE(malformed.ok());
  EXPECT_EQ(malformed.status().message(), "The note's blocks are malformed: block 1 has no type.");
  EXPECT_EQ(Ok("notes.get", R"({"id":"n1"})")["plainText"].AsString(), "Hello x");

  EXPECT_FALSE(Call("notes.blocksToMarkdown", R"({"blocks":[7]})").ok());
  // Both ways: what the writer wrote reads back to the same blocks.
  Json blocks =
      Ok("notes.markdownToBlocks", R"({"markdown":"## **Plan**\n\n* [x] a \\<b>\n"})")["blocks"];
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]["props"]["level"].AsInt(), 2);
  EXPECT_EQ(blocks[1]["type"].AsString(), "checkListItem");
  EXPECT_EQ(blocks[1]["content"][0]["text"].AsString(), "a <b>");
  EXPECT_EQ(
      Ok("notes.blocksToMarkdown", Json::Object({{"blocks", blocks}}).Dump().c_str())["markdown"]
          .AsString(),
      "## **Plan**\n\n* [x] a \\<b>\n");

  Restart();  // what was saved is read back by the next run
  EXPECT_EQ(Ok("notes.get", R"({"id":"n1"})")["plainText"].AsString(), "Hello x");
}

TEST_F(WorkspaceCommandsTest, NoteIndexEntriesCarryTheNotesTasks) {
  Ok("notes.save", R"({"id":"n1","blocks":[
      {"id":"a","type":"checkListItem","props":{"checked":true},"children":[],
       "content":[{"type":"text","text":"Pay 2026-03-01 ","styles":{}}]},
      {"id":"b","type":"checkListItem","props":{"checked":false},"children":[],"content":[]}]})");
  Ok("notes.save", R"({"id":"n2","blocks":[{"id":"p","type":"paragraph","props":{},
      "children":[],"content":[{"type":"text","text":"prose","styles":{}}]}]})");
  const Json index = Ok("notes.index");
  EXPECT_EQ(index["n1"]["tasks"].Dump(),
            R"([{"index":0,"text":"Pay 2026-03-01","checked":true,"due":"2026-03-01"},)"
            R"({"index":1,"text":"","checked":false}])");
  EXPECT_FALSE(index["n2"].Has("tasks"));
}

TEST_F(WorkspaceCommandsTest, VersionsAreTakenListedAndRestored) {
  Ok("space.open");
  Rename("Before");
  Json v = Ok("versions.take", R"({"name":"  First  "})");
  EXPECT_EQ(v["name"].AsString(), "First");
  EXPECT_EQ(v["reason"].AsString(), "manual");
  Result<Json> too_long =
      Call("versions.take", ("{\"name\":\"" + std::string(121, 'x') + "\"}").c_str());
  EXPECT_FALSE(too_long.ok());

  Rename("After");
  std::string document_id(Ok("document.snapshot")["documentId"].AsString());
  std::string restore_args = "{\"id\":" + std::to_string(v["id"].AsInt()) + "}";
  heard_.clear();
  EXPECT_TRUE(Ok("versions.restore", restore_args.c_str()).is_null());
  Json doc = Ok("document.snapshot");
  EXPECT_EQ(doc["root"]["name"].AsString(), "Before");
  EXPECT_EQ(doc["documentId"].AsString(), document_id);
  // The interfaces heard the restored document as a patch.
  bool patched = false;
  for (const auto& [event, data] : heard_) {
    if (event == "document.patch" && data["canvases"].size() > 0 &&
        data["canvases"][0]["name"].AsString() == "Before") {
      patched = true;
    }
  }
  EXPECT_TRUE(patched);

  std::vector<std::string> reasons;
  Json list = Ok("versions.list");
  for (const Json& version : list.items()) {
    reasons.emplace_back(version["reason"].AsString());
  }
  ASSERT_GE(reasons.size(), 3u);
  EXPECT_EQ(reasons[0], "restore");
  EXPECT_EQ(reasons[1], "before-restore");

  // A version that does not exist: the error, and the space stays open and usable.
  Result<Json> gone = Call("versions.restore", R"({"id":999})");
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.status().message(), "That version no longer exists.");
  EXPECT_EQ(Ok("document.snapshot")["root"]["name"].AsString(), "Before");
}

// A command that arrives between closing the old session and opening the restored space opens
// nothing stale: the store's queue runs the restore before any new load, so the command sees
// the restored document, and nothing writes the old one back.
TEST_F(WorkspaceCommandsTest, CommandsDuringARestoreWaitForIt) {
  Ok("space.open");
  Rename("Before");
  Json v = Ok("versions.take");
  Rename("After");
  std::optional<Result<Json>> restored, snapshot;
  table_->Dispatch("versions.restore", Json::Object({{"id", v["id"]}}),
                   [&](Result<Json> r) { restored.emplace(std::move(r)); });
  // Ask for the document in the moment the old session is closed and the restored one not
  // yet open: a task that looks after every other task until it sees that moment.
  bool asked = false;
  std::function<void()> poll = [&] {
    if (restored) return;
    if (space_->session() == nullptr) {
      asked = true;
      table_->Dispatch("document.snapshot", Json::Object(),
                       [&](Result<Json> r) { snapshot.emplace(std::move(r)); });
      return;
    }
    loop_.Post(poll);
  };
  loop_.Post(poll);
  loop_.RunUntilIdle();
  ASSERT_TRUE(asked);
  ASSERT_TRUE(restored && restored->ok());
  ASSERT_TRUE(snapshot && snapshot->ok());
  EXPECT_EQ((**snapshot)["root"]["name"].AsString(), "Before");
  Restart();
  EXPECT_EQ(Ok("document.snapshot")["root"]["name"].AsString(), "Before");
}

TEST_F(WorkspaceCommandsTest, ShutdownWritesWhatIsPending) {
  Ok("space.open");
  Rename("Unsaved so far");  // inside the save delay: nothing written yet
  Restart();
  EXPECT_EQ(Ok("document.snapshot")["root"]["name"].AsString(), "Unsaved so far");
  EXPECT_EQ(Ok("session.flush").Dump(), "null");
  EXPECT_EQ(Ok("session.status").Dump(), R"({"error":null})");
}

// While the workspace cannot be written, nothing may claim the edits are kept: a named or
// automatic version would miss them, and a restore would throw them away.
TEST_F(WorkspaceCommandsTest, FailedSavesFailVersionsAndRestores) {
  Ok("space.open");
  Json v = Ok("versions.take");
  std::string restore_args = "{\"id\":" + std::to_string(v["id"].AsInt()) + "}";
  size_t versions = Ok("versions.list").size();
  bridge_->FailStatements("INTO workspace", DatabaseError("disk full"));
  Rename("Not yet stored");
  for (const char* cmd :
       {"versions.take", "session.checkpoint", "session.retrySaves", "versions.restore"}) {
    Result<Json> r =
        Call(cmd, std::string_view(cmd) == "versions.restore" ? restore_args.c_str() : "{}");
    ASSERT_FALSE(r.ok()) << cmd << " claimed success";
    EXPECT_EQ(r.status().message(), "disk full") << cmd;
  }
  EXPECT_EQ(Ok("document.snapshot")["root"]["name"].AsString(), "Not yet stored");
  EXPECT_EQ(Ok("versions.list").size(), versions);  // no version without the edit
}

// A restore closes the session that commands in flight were using: each of them still gets
// exactly one answer, and an edit made while the "before-restore" version was being written
// is kept in a version rather than lost.
TEST_F(WorkspaceCommandsTest, RestoreWithCommandsInFlightAnswersEachOnce) {
  Ok("space.open");
  Json note = Ok("canvas.addNote", R"({"at":{"x":0,"y":0}})");
  std::string note_id(note["id"].AsString());
  Json v = Ok("versions.take");
  Rename("Edited before the restore");

  std::vector<int> answers(5, 0);
  auto count = [&](int i) { return [&answers, i](Result<Json>) { ++answers[i]; }; };
  table_->Dispatch("versions.restore", Json::Object({{"id", v["id"]}}), count(0));
  table_->Dispatch("session.flush", Json::Object(), count(1));
  table_->Dispatch("notes.save",
                   *ParseJson(R"({"id":")" + note_id + R"(","blocks":[],"markdown":"x"})"),
                   count(2));
  table_->Dispatch("canvas.duplicate", *ParseJson(R"({"ids":[")" + note_id + R"("]})"), count(3));
  table_->Dispatch("versions.take", Json::Object(), count(4));
  loop_.RunUntilIdle();
  EXPECT_EQ(answers, std::vector<int>(5, 1));

  int before_restore = 0;
  Json versions = Ok("versions.list");
  for (const Json& version : versions.items()) {
    if (version["reason"].AsString() == "before-restore") ++before_restore;
  }
  EXPECT_GE(before_restore, 1);
  EXPECT_NE(Ok("document.snapshot")["root"]["name"].AsString(), "Edited before the restore");
}

}  // namespace
}  // namespace orvane
