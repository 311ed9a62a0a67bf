#include "engine/api/history_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/api/testing_commands.h"
#include "engine/history/testing_history.h"

namespace orvane {
namespace {

using testing_history::Card;
using testing_history::Folder;

// The three states of one space used throughout:
//  v1: sticky a, note b ("first"), folder f holding text c.
//  v2: a moved, b's note "second", c's text edited, link d added.
//  v3: a deleted, c moved from f to the root.
Json RootV1() {
  return testing_history::Root(
      {Card("a", "sticky", 0, 0, R"({"text":"hi","color":"yellow"})"),
       Card("b", "blockNote", 300, 0),
       Folder("f", "Sub", {Card("c", "text", 5, 5, R"({"text":"c1"})")}, 600, 0)});
}
Json RootV2() {
  return testing_history::Root(
      {Card("a", "sticky", 40, 0, R"({"text":"hi","color":"yellow"})"),
       Card("b", "blockNote", 300, 0),
       Folder("f", "Sub", {Card("c", "text", 5, 5, R"({"text":"c2"})")}, 600, 0),
       Card("d", "link", 0, 400, R"({"url":"https://example.com"})")});
}
Json RootV3() {
  return testing_history::Root({Card("b", "blockNote", 300, 0), Folder("f", "Sub", {}, 600, 0),
                                Card("d", "link", 0, 400, R"({"url":"https://example.com"})"),
                                Card("c", "text", 5, 5, R"({"text":"c2"})")});
}

// A worker whose tasks run when the test says so.
class HeldExecutor : public Executor {
 public:
  void Post(Task task) override { tasks_.push_back(std::move(task)); }
  size_t RunAll() {
    size_t ran = 0;
    while (!tasks_.empty()) {
      Task task = std::move(tasks_.front());
      tasks_.pop_front();
      task();
      ++ran;
    }
    return ran;
  }

 private:
  std::deque<Task> tasks_;
};

class HistoryCommandsTest : public CommandsTest {
 protected:
  HistoryCommandsTest() {
    EXPECT_TRUE(RegisterHistoryCommands(&table_, &space_, &loop_, &worker_).ok());
    Ok("space.open");
    ids_.push_back(Take(RootV1(), "first"));
    Advance(10 * 60'000, 60'000);
    ids_.push_back(Take(RootV2(), "second"));
    Advance(2 * 3'600'000, 60'000);
    ids_.push_back(Take(RootV3(), "second"));
    Advance(10 * 60'000, 60'000);
  }

  // Puts `root` and b's note in place and saves a named version of them; its id.
  int64_t Take(const Json& root, std::string_view note) {
    space_.session()->store().Update([&](Json& doc) { doc.Set("root", root); });
    Json save = Json::Object({{"id", "b"}, {"blocks", testing_history::ParagraphBlocks(note)}});
    Ok("notes.save", save.Dump());
    return Ok("versions.take", R"({"name":"v"})")["id"].AsInt();
  }

  // As the fixture's calls, running the worker and the loop until neither has anything left.
  Result<Json> Call(std::string_view cmd, std::string_view args = "{}") {
    std::optional<Result<Json>> out;
    table_.Dispatch(cmd, *ParseJson(args), [&](Result<Json> r) { out.emplace(std::move(r)); });
    while (worker_.RunAll() + loop_.RunUntilIdle() > 0) {
    }
    if (!out) return InternalError(std::string(cmd) + " did not answer");
    return *out;
  }
  Json Ok(std::string_view cmd, std::string_view args = "{}") {
    Result<Json> r = Call(cmd, args);
    EXPECT_TRUE(r.ok()) << cmd << ": " << r.status().message();
    return r.ok() ? *r : Json();
  }
  std::string Error(std::string_view cmd, std::string_view args) {
    Result<Json> r = Call(cmd, args);
    EXPECT_FALSE(r.ok()) << cmd << " " << args;
    return r.ok() ? "" : r.status().message();
  }

  std::string Pair(int64_t newer, int64_t older) {
    return "{\"newer\":" + std::to_string(newer) + ",\"older\":" + std::to_string(older) + "}";
  }

  HeldExecutor worker_;
  std::vector<int64_t> ids_;  // v1, v2, v3
};

TEST_F(HistoryCommandsTest, CountsAreComparedOffTheEngineLoop) {
  std::optional<Result<Json>> out;
  table_.Dispatch("history.counts", *ParseJson("{\"pairs\":[" + Pair(ids_[1], ids_[0]) + "]}"),
                  [&](Result<Json> r) { out.emplace(std::move(r)); });
  // The loop reads both versions, then waits for the worker's comparison.
  loop_.RunUntilIdle();
  EXPECT_FALSE(out.has_value());
  while (worker_.RunAll() + loop_.RunUntilIdle() > 0) {
  }
  ASSERT_TRUE(out.has_value() && out->ok());
  EXPECT_EQ((**out)[0]["counts"]["added"].AsInt(), 1);
}

TEST_F(HistoryCommandsTest, CountsBetweenVersionPairs) {
  const Json counts =
      Ok("history.counts", "{\"pairs\":[" + Pair(ids_[2], ids_[1]) + "," + Pair(ids_[1], ids_[0]) +
                               "," + Pair(ids_[2], 999) + "]}");
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[0]["counts"].Dump(), R"({"added":0,"edited":0,"moved":1,"removed":1})");
  EXPECT_EQ(counts[1]["counts"].Dump(), R"({"added":1,"edited":2,"moved":1,"removed":0})");
  EXPECT_EQ(counts[2]["error"].AsString(), "That version no longer exists.");
  // Asked again, the answer comes from the counts kept and reads no version content.
  const size_t reads = CountStatements("version_data");
  const Json again = Ok("history.counts", "{\"pairs\":[" + Pair(ids_[2], ids_[1]) + "]}");
  EXPECT_EQ(again[0]["counts"], counts[0]["counts"]);
  EXPECT_EQ(CountStatements("version_data"), reads);
}

TEST_F(HistoryCommandsTest, PreviewMarksTheChangesOfACanvas) {
  const Json v2 = Ok("history.preview", "{\"id\":" + std::to_string(ids_[1]) +
                                            ",\"olderId\":" + std::to_string(ids_[0]) + "}");
  EXPECT_TRUE(v2["exists"].AsBool());
  EXPECT_EQ(v2["marks"].Dump(), R"({"a":"moved","b":"edited","f":"edited","d":"added"})");
  EXPECT_EQ(v2["counts"].Dump(), R"({"added":1,"edited":2,"moved":1,"removed":0})");
  EXPECT_EQ(v2["titles"]["b"].AsString(), "second");
  EXPECT_EQ(v2["path"].Dump(), R"([{"id":"root","name":"Home"}])");

  const Json folder =
      Ok("history.preview", "{\"id\":" + std::to_string(ids_[2]) +
                                ",\"canvasId\":\"f\",\"olderId\":" + std::to_string(ids_[1]) + "}");
  EXPECT_EQ(folder["canvas"]["items"].size(), 0u);
  ASSERT_EQ(folder["removed"].size(), 1u);
  EXPECT_EQ(folder["removed"][0]["id"].AsString(), "c");
  EXPECT_EQ(folder["titles"]["c"].AsString(), "c2");
  EXPECT_EQ(folder["path"].Dump(), R"([{"id":"root","name":"Home"},{"id":"f","name":"Sub"}])");

  const Json missing =
      Ok("history.preview", "{\"id\":" + std::to_string(ids_[0]) + ",\"canvasId\":\"nope\"}");
  EXPECT_FALSE(missing["exists"].AsBool());
  EXPECT_TRUE(missing["canvas"].is_null());

  // The space now, against the newest version: nothing changed since.
  const Json now = Ok("history.preview", "{\"olderId\":" + std::to_string(ids_[2]) + "}");
  EXPECT_EQ(now["canvas"]["items"].size(), 4u);
  EXPECT_EQ(now["marks"].Dump(), "{}");
  EXPECT_EQ(Error("history.preview", "{\"id\":12345}"), "That version no longer exists.");
}

TEST_F(HistoryCommandsTest, VersionsAreGroupedBySession) {
  const Json listed = Ok("history.versions");
  std::vector<std::vector<int64_t>> sessions;
  for (const Json& day : listed["days"].items()) {
    for (const Json& session : day["sessions"].items()) {
      sessions.emplace_back();
      for (const Json& v : session["versions"].items()) sessions.back().push_back(v["id"].AsInt());
    }
  }
  // Ten minutes apart share a session; two hours apart do not. (The space also took its own
  // daily versions on opening and on the new day.)
  const auto session_of = [&](int64_t id) {
    for (size_t k = 0; k < sessions.size(); ++k) {
      if (std::find(sessions[k].begin(), sessions[k].end(), id) != sessions[k].end()) return k;
    }
    return sessions.size();
  };
  EXPECT_EQ(session_of(ids_[1]), session_of(ids_[0]));
  EXPECT_NE(session_of(ids_[2]), session_of(ids_[1]));
  EXPECT_LT(session_of(ids_[1]), sessions.size());
  EXPECT_TRUE(listed["foldable"].AsBool());
}

TEST_F(HistoryCommandsTest, ItemHistoriesDescribeEachChange) {
  struct Case {
    std::string id;
    std::vector<std::string> want;  // newest first: "label | label"
  };
  const std::vector<Case> cases = {
      // The daily version taken when the space opened holds none of them.
      {"b", {"Text changed", "Note created"}},
      {"c", {"Moved from “Sub” to “Home”", "Text changed", "Text created"}},
      {"a", {"Sticky note deleted", "Sticky note created"}},
      {"d", {"Link created"}},
      {"f", {"Removed text “c2”", "Edited “c2”", "Folder created"}},
  };
  for (const Case& c : cases) {
    const Json history = Ok("history.item", "{\"id\":\"" + c.id + "\"}");
    std::vector<std::string> got;
    for (const Json& r : history["revisions"].items()) {
      std::string line;
      for (const Json& change : r["changes"].items()) {
        line += (line.empty() ? "" : " | ") + std::string(change["label"].AsString());
      }
      got.push_back(line);
    }
    EXPECT_EQ(got, c.want) << c.id;
  }
  // The root canvas is in every version: its history starts at the oldest one.
  const Json root = Ok("history.item", R"({"id":"root"})");
  ASSERT_FALSE(root["revisions"].empty());
  EXPECT_EQ(root["kind"].AsString(), "Canvas");
  EXPECT_EQ(root["revisions"][root["revisions"].size() - 1]["changes"][0]["label"].AsString(),
            "Oldest saved version");

  const Json note = Ok("history.item", R"({"id":"b"})");
  EXPECT_EQ(note["kind"].AsString(), "Note");
  EXPECT_EQ(note["title"].AsString(), "second");
  EXPECT_TRUE(note["canRestore"].AsBool());
  EXPECT_EQ(note["revisions"][0]["version"]["id"].AsInt(), ids_[1]);
  EXPECT_EQ(note["revisions"][0]["note"]["plainText"].AsString(), "second");
  // An edit since the newest version heads the history as "now".
  space_.session()->store().Update([&](Json& doc) {
    Json* root = doc.MutableFind("root");
    root->MutableFind("items")->MutableAt(0).Set("name", "Renamed");
  });
  const Json renamed = Ok("history.item", R"({"id":"b"})");
  EXPECT_TRUE(renamed["revisions"][0]["version"].is_null());
  EXPECT_EQ(renamed["revisions"][0]["changes"][0]["label"].AsString(), "Named “Renamed”");
  EXPECT_TRUE(Ok("history.item", R"({"id":"never"})")["revisions"].empty());
}

TEST_F(HistoryCommandsTest, RestoresOneItemAsOneUndoStep) {
  // The deleted sticky comes back into the root.
  const Json restored = Ok("versions.restoreItem",
                           "{\"versionId\":" + std::to_string(ids_[0]) + ",\"itemId\":\"a\"}");
  EXPECT_TRUE(restored["changed"].AsBool());
  ASSERT_TRUE(FindItem(Root(), "a").has_value());
  const Json versions = Ok("versions.list");
  EXPECT_EQ(versions[0]["reason"].AsString(), "restore");
  EXPECT_EQ(versions[1]["reason"].AsString(), "before-restore");
  EXPECT_TRUE(Ok("history.undo")["changed"].AsBool());
  EXPECT_FALSE(FindItem(Root(), "a").has_value());

  // A note card gets its note back.
  Ok("versions.restoreItem", "{\"versionId\":" + std::to_string(ids_[0]) + ",\"itemId\":\"b\"}");
  EXPECT_EQ(Ok("notes.get", R"({"id":"b"})")["plainText"].AsString(), "first");

  EXPECT_EQ(Error("versions.restoreItem",
                  "{\"versionId\":" + std::to_string(ids_[0]) + ",\"itemId\":\"c\"}"),
            "Only notes, sticky notes and PDFs can be restored one by one.");
  EXPECT_EQ(Error("versions.restoreItem", R"({"versionId":4242,"itemId":"a"})"),
            "That version no longer exists.");
  EXPECT_EQ(Error("versions.restoreItem",
                  "{\"versionId\":" + std::to_string(ids_[0]) + ",\"itemId\":\"d\"}"),
            "That item is not in this version.");
}

TEST(GroupVersions, StartsNewDaysAndSessions) {
  const auto v = [](int id, std::string_view day, int64_t at) {
    return Json::Object({{"id", id}, {"day", day}, {"createdAt", at}});
  };
  const int64_t gap = kHistorySessionGapMs;
  // Newest first: 5 and 4 are exactly one gap apart (same session), 3 chains on from 4's time,
  // 2 is a gap and a millisecond before 3 (new session), 1 is on the previous day.
  const std::vector<Json> list = {v(5, "2026-01-02", 10 * gap), v(4, "2026-01-02", 9 * gap),
                                  v(3, "2026-01-02", 8 * gap), v(2, "2026-01-02", 7 * gap - 1),
                                  v(1, "2026-01-01", 7 * gap - 2)};
  const Json days = GroupVersions(list);
  std::string shape;
  for (const Json& day : days.items()) {
    shape += std::string(day["day"].AsString()) + ":";
    for (const Json& session : day["sessions"].items()) {
      shape += "[";
      for (const Json& x : session["versions"].items()) shape += std::to_string(x["id"].AsInt());
      shape += "]";
    }
    shape += " ";
  }
  EXPECT_EQ(shape, "2026-01-02:[543][2] 2026-01-01:[1] ");
  EXPECT_EQ(days[0]["sessions"][0]["first"].AsInt(), 8 * gap);
  EXPECT_EQ(days[0]["sessions"][0]["last"].AsInt(), 10 * gap);
}

}  // namespace
}  // namespace orvane
