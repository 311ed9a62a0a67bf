/*
 * Exercises the task helpers against literal inputs: how DueDate and ExtractTasks read text,
 * blocks and Markdown; the index-entry form and reading it back; due and badge states; today's
 * date under two time zones; CollectTasks over a small workspace; sorting; toggling; and appending
 * blocks. Most tests are tables of cases looped with the input streamed into the failure message.
 * The CollectTasks fixture fills its NotesIndex through NoteTasks, so the walk is checked against
 * the same entry form the index stores.
 */
#include "engine/canvas/tasks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <utility>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/event_loop.h"

namespace orvane {
namespace {

// Every JSON literal in this file is meant to parse; value() is read without checking.
Json J(std::string_view text) { return ParseJson(text).value(); }

// Fields in NoteTask order; `due` defaults to none, as for a text without a date.
NoteTask T(int64_t index, std::string text, bool checked,
           std::optional<std::string> due = std::nullopt) {
  return NoteTask{index, std::move(text), checked, std::move(due)};
}

TEST(DueDate, FirstWholeWordRealDateOnly) {
  struct Case {
    std::string_view text;
    std::optional<std::string> due;
  };
  // The groups test the first-match rule, calendar limits (month 0 and 13, day 0, day 31 of a
  // 30-day month), the three leap-year rules, word boundaries and wrong shapes. The "é" case
  // expects a non-ASCII letter not to count as touching, and "-extra" passes because a hyphen is
  // not a word character.
  const Case cases[] = {
      {"Pay rent 2026-03-01", "2026-03-01"},
      {"2026-03-01 and later 2026-03-05", "2026-03-01"},
      // Only the first match counts, even when it is not a real date.
      {"2026-02-30 then 2026-03-01", std::nullopt},
      {"2026-02-30", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-00-10", std::nullopt},
      {"2026-04-00", std::nullopt},
      {"2026-04-31", std::nullopt},
      {"2026-12-31", "2026-12-31"},
      // Leap years: every 4th, not every 100th, every 400th.
      {"2028-02-29", "2028-02-29"},
      {"2100-02-29", std::nullopt},
      {"2000-02-29", "2000-02-29"},
      // Whole words: letters, digits and "_" touching either end disqualify that run.
      {"x2026-03-01", std::nullopt},
      {"2026-03-01x", std::nullopt},
      {"12026-03-01", std::nullopt},
      {"2026-03-011", std::nullopt},
      {"_2026-03-01", std::nullopt},
      {"id2026-03-01 due 2026-03-02", "2026-03-02"},
      {"(2026-03-01)", "2026-03-01"},
      {"2026-03-01-extra", "2026-03-01"},
      {"é2026-03-01", "2026-03-01"},
      // Wrong shapes.
      {"2026-3-01", std::nullopt},
      {"2026/03/01", std::nullopt},
      {"26-03-01", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DueDate(c.text), c.due) << c.text;
}

TEST(ExtractTasks, BlocksDepthFirstWithChildrenAfterTheirParent) {
  // Expected: a's runs "  Call " + label "Ann" + " by …  " join and trim to one text; b, a child
  // of a, comes right after it; the heading is walked for its children but is no task; the
  // paragraph's Markdown-looking text is ignored; c's `checked` is the string "true", so it stays
  // unchecked; d has no props or content and gives an empty open task; the "stray" string is
  // skipped.
  const Json blocks = J(R"([
    {"id":"h","type":"heading","content":[{"type":"text","text":"Plan","styles":{}}],
     "children":[
       {"id":"a","type":"checkListItem","props":{"checked":true},
        "content":[{"type":"text","text":"  Call ","styles":{}},
                   {"type":"wikiLink","props":{"targetId":"n9","label":"Ann"}},
                   {"type":"text","text":" by 2026-05-04  ","styles":{}}],
        "children":[
          {"id":"b","type":"checkListItem","props":{"checked":false},
           "content":[{"type":"link","href":"https://x.org",
                       "content":[{"type":"text","text":"read","styles":{}}]}]}]}]},
    {"id":"p","type":"paragraph","content":[{"type":"text","text":"- [ ] not a task"}]},
    {"id":"c","type":"checkListItem","props":{"checked":"true"},"content":[]},
    {"id":"d","type":"checkListItem"},
    "stray"
  ])");
  // The Markdown is ignored when there are blocks.
  EXPECT_EQ(ExtractTasks(blocks, "- [ ] from markdown"),
            (std::vector<NoteTask>{T(0, "Call Ann by 2026-05-04", true, "2026-05-04"),
                                   T(1, "read", false), T(2, "", false), T(3, "", false)}));
}

TEST(ExtractTasks, MarkdownLines) {
  struct Case {
    std::string_view markdown;
    std::vector<NoteTask> tasks;
  };
  // The second case ends in "\r\n", and the carriage return must not reach the text; "- [ ]" with
  // nothing after it still makes a task with empty text; "- [] e" lacks the one mark inside the
  // bracket.
  const Case cases[] = {
      {"- [ ] open\n* [x] done\n+ [X] Done too",
       {T(0, "open", false), T(1, "done", true), T(2, "Done too", true)}},
      {"  \t- [ ]   padded 2026-01-02  \r\n", {T(0, "padded 2026-01-02", false, "2026-01-02")}},
      {"- [ ]no space\n- [ ]", {T(0, "no space", false), T(1, "", false)}},
      // Not items: no space after the bullet, another mark in the bracket, a numbered list,
      // text before the bullet.
      {"-[ ] a\n- [-] b\n1. [ ] c\nsee - [ ] d\n- [] e\n", {}},
      {"# Title\n\nprose\n- [x] last", {T(0, "last", true)}},
      {"", {}},
  };
  for (const Case& c : cases) {
    // A default Json is null, not an array, so the Markdown branch is taken.
    EXPECT_EQ(ExtractTasks(Json(), c.markdown), c.tasks) << c.markdown;
  }
}

TEST(NoteTasks, IndexEntryForm) {
  EXPECT_TRUE(NoteTasks(J(R"({"blocks":null,"markdown":"no tasks"})")).is_null());
  // An empty block list is the note's content: its Markdown is not read.
  EXPECT_TRUE(NoteTasks(J(R"({"blocks":[],"markdown":"- [ ] a"})")).is_null());
  // The entry form leaves out `due` entirely for a task without a date, as b shows.
  EXPECT_EQ(NoteTasks(J(R"({"markdown":"- [ ] a 2026-01-31\n- [x] b"})")),
            J(R"([{"index":0,"text":"a 2026-01-31","checked":false,"due":"2026-01-31"},
                  {"index":1,"text":"b","checked":true}])"));
}

TEST(NoteTask, FromJsonRejectsOtherShapes) {
  EXPECT_EQ(NoteTask::FromJson(J(R"({"index":2,"text":"a","checked":true,"due":"2026-01-01"})")),
            T(2, "a", true, "2026-01-01"));
  // In turn: a string index, a numeric text, a numeric checked, a fractional index, a `due` that
  // is null rather than absent, and a value that is no object.
  for (std::string_view bad :
       {R"({"index":"2","text":"a","checked":true})", R"({"index":2,"text":1,"checked":true})",
        R"({"index":2,"text":"a","checked":1})", R"({"index":2.5,"text":"a","checked":true})",
        R"({"index":2,"text":"a","checked":true,"due":null})", R"([1])"}) {
    EXPECT_EQ(NoteTask::FromJson(J(bad)), std::nullopt) << bad;
  }
}

TEST(DueState, ComparesWithToday) {
  struct Case {
    std::string_view date;
    TaskDue state;
  };
  // The overdue case in the previous year holds only because whole "YYYY-MM-DD" texts compare year
  // first.
  const Case cases[] = {{"2026-03-04", TaskDue::kOverdue},
                        {"2025-12-31", TaskDue::kOverdue},
                        {"2026-03-05", TaskDue::kToday},
                        {"2026-03-06", TaskDue::kUpcoming},
                        {"2027-01-01", TaskDue::kUpcoming}};
  for (const Case& c : cases) {
    EXPECT_EQ(DueState(c.date, "2026-03-05"), c.state) << c.date;
  }
}

TEST(DueState, BadgeOnlyForOpenTasksWithADate) {
  struct Case {
    NoteTask task;
    TaskDue badge;
  };
  // A checked task with a past date gets no badge at all, not overdue.
  const Case cases[] = {{T(0, "a", false, "2026-03-01"), TaskDue::kOverdue},
                        {T(0, "a", false, "2026-03-05"), TaskDue::kToday},
                        {T(0, "a", false, "2026-04-01"), TaskDue::kUpcoming},
                        {T(0, "a", true, "2026-03-01"), TaskDue::kNone},
                        {T(0, "a", false), TaskDue::kNone}};
  for (const Case& c : cases) {
    // `note` stays null, so BadgeState must read only the task.
    ListedTask listed;
    listed.task = c.task;
    EXPECT_EQ(BadgeState(listed, "2026-03-05"), c.badge) << c.task.ToJson().Dump();
  }
}

TEST(DueState, TodayIsTheInjectedClocksLocalDate) {
  // 2026-03-05T23:30:00Z is already 2026-03-06 in Tokyo.
  ManualClock clock(1'772'753'400'000);
  // TZ is saved so other tests in the same process see the zone they started with.
  const char* old = std::getenv("TZ");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  // POSIX TZ strings: "JST-9" is nine hours ahead of UTC (the sign is reversed), which pushes
  // 23:30 UTC into the next day.
  for (auto [tz, day] : {std::pair{"UTC0", "2026-03-05"}, std::pair{"JST-9", "2026-03-06"}}) {
    setenv("TZ", tz, 1);
    // The C library reads TZ only on tzset, so each zone must be applied before TodayKey converts
    // the time.
    tzset();
    EXPECT_EQ(TodayKey(&clock), day) << tz;
  }
  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // Re-applied after restoring, or the test's last zone would stay in effect.
  tzset();
}

// Home holds note n1 and the folder Work; Work holds note n2 (titled by its text) and the
// study canvas of a PDF holding note n3; Home's note n4 comes after the folder in the list but
// is listed before it (a canvas's cards come before its folders). n5 has no index entry, n6 an
// entry without tasks.
constexpr char kRoot[] = R"({"id":"root","name":"Home","kind":"canvas","edges":[],"items":[
  {"id":"n1","name":" Groceries ","kind":"node","xynode":{"type":"blockNote","data":{}}},
  {"id":"f1","name":"Work","kind":"canvas","edges":[],"items":[
    {"id":"n2","name":"","kind":"node","xynode":{"type":"blockNote","data":{}}},
    {"id":"pdf","name":"","kind":"node","xynode":{"type":"file","data":{"fileName":"p.pdf"}}},
    {"id":"study","name":"p.pdf","kind":"canvas","studyForFileId":"pdf","edges":[],"items":[
      {"id":"n3","name":"Reading","kind":"node","xynode":{"type":"blockNote","data":{}}}]}]},
  {"id":"n4","name":"Later","kind":"node","xynode":{"type":"blockNote","data":{}}},
  {"id":"n5","name":"Lost","kind":"node","xynode":{"type":"blockNote","data":{}}},
  {"id":"n6","name":"Plain","kind":"node","xynode":{"type":"blockNote","data":{}}},
  {"id":"s1","name":"","kind":"node","xynode":{"type":"sticky","data":{"text":"- [ ] no"}}}]})";

class CollectTasksTest : public testing::Test {
 protected:
  // clock_, loop_ and index_ are declared in that order, so each pointer passed here is to an
  // already constructed member.
  CollectTasksTest() : loop_(&clock_), index_(&loop_) {
    // n5 gets no entry and n6 an entry without tasks, the two cases CollectTasks must pass over.
    Entry("n1", "", "- [ ] milk\n- [x] eggs 2026-01-02");
    Entry("n2", "Quarterly plan\nmore", "- [ ] draft 2026-02-01");
    Entry("n3", "", "* [ ] chapter 2");
    Entry("n4", "", "- [ ] someday");
    Entry("n6", "just prose", "just prose");
    // A malformed element from another program is skipped, the rest kept.
    Json bad = index_.Find("n4")->Get("tasks");
    // Put in front of n4's one task; since the index comes from the element, "someday" must still
    // be listed as index 0.
    bad.Insert(0, J(R"({"index":"x"})"));
    Json n4 = *index_.Find("n4");
    n4.Set("tasks", bad);
    index_.Set("n4", n4);
  }
  // Mirrors an index entry: `plainText` for the title, `tasks` only when NoteTasks found any.
  void Entry(std::string_view id, std::string_view plain, std::string_view markdown) {
    Json entry = Json::Object({{"plainText", plain}});
    Json tasks = NoteTasks(Json::Object({{"markdown", markdown}}));
    if (!tasks.is_null()) entry.Set("tasks", tasks);
    index_.Set(id, entry);
  }

  ManualClock clock_;
  EventLoop loop_;
  NotesIndex index_;
};

TEST_F(CollectTasksTest, ListsEveryNotesTasksWithItsPlace) {
  using V = std::vector<std::string>;
  // n1's expected title is its card name with the spaces trimmed.
  auto n1 = std::make_shared<TaskNote>(TaskNote{"n1", "Groceries", "root", V{"root"}, V{"Home"}});
  // Order: Home's cards (n1, then n4 although it follows the folder), then Work's card n2, then
  // the study canvas's n3. n5, n6 and the sticky note add nothing, and n2's empty name leaves the
  // first line of its plain text as the expected title.
  const std::vector<ListedTask> want = {
      {T(0, "milk", false), n1},
      {T(1, "eggs 2026-01-02", true, "2026-01-02"), n1},
      {T(0, "someday", false),
       std::make_shared<TaskNote>(TaskNote{"n4", "Later", "root", V{"root"}, V{"Home"}})},
      {T(0, "draft 2026-02-01", false, "2026-02-01"),
       std::make_shared<TaskNote>(
           TaskNote{"n2", "Quarterly plan", "f1", V{"root", "f1"}, V{"Home", "Work"}})},
      // The study canvas is an ancestor but adds no name to the path.
      {T(0, "chapter 2", false),
       std::make_shared<TaskNote>(
           TaskNote{"n3", "Reading", "study", V{"root", "f1", "study"}, V{"Home", "Work"}})},
  };
  const std::vector<ListedTask> got = CollectTasks(J(kRoot), index_.Snapshot());
  // Compares places by content; sharing is checked below.
  EXPECT_EQ(got, want);
  // Stops before indexing got[0] and got[1] when the list is short.
  ASSERT_EQ(got.size(), want.size());
  // The tasks of one note share its place.
  EXPECT_EQ(got[0].note.get(), got[1].note.get());
}

TEST_F(CollectTasksTest, ListedTaskJson) {
  const std::vector<ListedTask> tasks = CollectTasks(J(kRoot), index_.Snapshot());
  ASSERT_GE(tasks.size(), 4u);
  // Index 3 is n2's task by the collection order above; the place's fields follow the task's own.
  EXPECT_EQ(tasks[3].ToJson(), J(R"({"index":0,"text":"draft 2026-02-01","checked":false,
      "due":"2026-02-01","noteId":"n2","noteTitle":"Quarterly plan","canvasId":"f1",
      "ancestorIds":["root","f1"],"path":["Home","Work"]})"));
}

TEST(SortTasks, OpenFirstThenByDueDateThenCollectionOrder) {
  auto listed = [](std::string id, bool checked, std::optional<std::string> due) {
    return ListedTask{T(0, "t", checked, std::move(due)),
                      std::make_shared<TaskNote>(TaskNote{.note_id = std::move(id)})};
  };
  // Pairs with equal due dates (open-late and open-late-2) and with no date (open-none-1,
  // open-none-2) check that ties keep input order.
  const std::vector<ListedTask> in = {
      listed("done-early", true, "2026-01-01"),   listed("open-none-1", false, std::nullopt),
      listed("open-late", false, "2026-06-01"),   listed("done-none", true, std::nullopt),
      listed("open-early", false, "2026-01-01"),  listed("open-none-2", false, std::nullopt),
      listed("open-late-2", false, "2026-06-01"), listed("done-late", true, "2026-02-01")};
  std::vector<std::string> ids;
  for (const ListedTask& t : SortTasks(in)) ids.push_back(t.note->note_id);
  // Open ones first, dated before undated, then the checked ones sorted the same way.
  EXPECT_EQ(ids, (std::vector<std::string>{"open-early", "open-late", "open-late-2", "open-none-1",
                                           "open-none-2", "done-early", "done-late", "done-none"}));
}

TEST(ToggleTaskInBlocks, FlipsTheListedItemOnlyWhileItIsUnchanged) {
  // Items in walk order: a (top), b (child of a paragraph), c (child of b).
  const Json blocks = J(R"([
    {"id":"a","type":"checkListItem","props":{"checked":false},
     "content":[{"type":"text","text":"a","styles":{}}]},
    {"id":"p","type":"paragraph","content":[],"children":[
      {"id":"b","type":"checkListItem","props":{"checked":true},
       "content":[{"type":"text","text":" b ","styles":{}}],"children":[
         {"id":"c","type":"checkListItem","content":[{"type":"text","text":"c","styles":{}}]}]}]}
  ])");
  struct Case {
    int64_t index;
    std::string_view text;
    bool checked;
    std::string_view id;  // the block that flips; empty: refused
  };
  // Case 1 matches because " b " trims to "b", and being listed as checked it becomes unchecked.
  // Refused: index 1 listed as "a" (text changed), index 3 (only three items) and -1.
  const Case cases[] = {
      {0, "a", false, "a"},
      {1, "b", true, "b"},
      // No `props` yet: made.
      {2, "c", false, "c"},
      {1, "a", true, ""},
      {3, "d", false, ""},
      {-1, "a", false, ""},
  };
  for (const Case& c : cases) {
    // `blocks` is copied into each call, so every case starts from the same tree.
    Result<Json> got = ToggleTaskInBlocks(blocks, c.index, c.text, c.checked);
    if (c.id.empty()) {
      ASSERT_FALSE(got.ok()) << c.index;
      // The listed text, not the text now in the note, fills the message between curly quotes.
      EXPECT_EQ(got.status().message(),
                "\u201c" + std::string(c.text) +
                    "\u201d changed in its note since it was listed. Try again.");
      continue;
    }
    ASSERT_TRUE(got.ok()) << c.index << ": " << got.status().message();
    // Exactly one item changed: the listed one, to the opposite of its listed state.
    const std::vector<NoteTask> before = ExtractTasks(blocks, "");
    const std::vector<NoteTask> after = ExtractTasks(*got, "");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].checked,
                static_cast<int64_t>(i) == c.index ? !c.checked : before[i].checked)
          << c.index << " item " << i;
    }
  }
}

TEST(AppendTaskBlocks, DropsOnlyAFinalEmptyParagraph) {
  struct Case {
    std::string_view blocks, appended;
  };
  const Json task = J(R"([{"type":"checkListItem"}])");
  // The first two cases show that an empty `content` array and a missing one both count as empty;
  // the last, that null blocks read as none.
  const Case cases[] = {
      {R"([{"type":"heading"},{"type":"paragraph","content":[]}])",
       R"([{"type":"heading"},{"type":"checkListItem"}])"},
      {R"([{"type":"paragraph"}])", R"([{"type":"checkListItem"}])"},
      // Kept: a paragraph with text or children, an empty paragraph that is not last,
      // another kind of empty block.
      {R"([{"type":"paragraph","content":[{"type":"text","text":"x"}]}])",
       R"([{"type":"paragraph","content":[{"type":"text","text":"x"}]},{"type":"checkListItem"}])"},
      {R"([{"type":"paragraph","children":[{"type":"paragraph"}]}])",
       R"([{"type":"paragraph","children":[{"type":"paragraph"}]},{"type":"checkListItem"}])"},
      {R"([{"type":"paragraph"},{"type":"heading"}])",
       R"([{"type":"paragraph"},{"type":"heading"},{"type":"checkListItem"}])"},
      {R"([{"type":"bulletListItem"}])", R"([{"type":"bulletListItem"},{"type":"checkListItem"}])"},
      {"null", R"([{"type":"checkListItem"}])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AppendTaskBlocks(J(c.blocks), task), J(c.appended)) << c.blocks;
  }
}

}  // namespace
}  // namespace orvane
