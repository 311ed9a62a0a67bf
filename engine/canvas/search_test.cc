#include "engine/canvas/search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/event_loop.h"

namespace orvane {
namespace {

// Home: a note, a sticky, a link, the folder Work (a note, and the study canvas of a PDF there
// holding an excerpt), an arrow.
constexpr char kRoot[] = R"({"id":"root","name":"Home","kind":"canvas","edges":[],"items":[
  {"id":"n1","name":"Ideas","kind":"node","xynode":{"type":"blockNote","data":{}}},
  {"id":"s1","name":"","kind":"node","xynode":{"type":"sticky",
    "data":{"text":"Buy milk #errands #2024 #todo-","createdAt":50}}},
  {"id":"l1","name":"","kind":"node","xynode":{"type":"link","data":{"url":"https://x.org/a",
    "title":"Example","description":"A page about gardens","siteName":"X"}}},
  {"id":"f1","name":"Work","kind":"canvas","edges":[],"items":[
    {"id":"n2","name":"","kind":"node","xynode":{"type":"blockNote","data":{}}},
    {"id":"pdf","name":"","kind":"node","xynode":{"type":"file","data":{"fileName":"paper.pdf"}}},
    {"id":"study","name":"paper.pdf","kind":"canvas","studyForFileId":"pdf","edges":[],"items":[
      {"id":"e1","name":"","kind":"node","xynode":{"type":"excerpt",
        "data":{"text":"Roots grow deep","note":"","tags":["botany"]}}}]}]},
  {"id":"a1","name":"","kind":"node","xynode":{"type":"arrow","data":{}}}]})";

class SearchTest : public testing::Test {
 protected:
  SearchTest() : loop_(&clock_), index_(&loop_) {
    root_ = ParseJson(kRoot).value();
    index_.Set("n1", Json::Object(
                         {{"plainText", "Plant tomatoes in spring. #garden"}, {"updatedAt", 100}}));
    index_.Set("n2",
               Json::Object({{"plainText", "Quarterly plan\nwith goals"}, {"updatedAt", 300}}));
  }
  std::vector<SearchEntry> Entries(bool with_cards) {
    return BuildSearchEntries(root_, index_.Snapshot(), with_cards);
  }
  static std::vector<std::string> Ids(const std::vector<SearchEntry>& entries) {
    std::vector<std::string> ids;
    for (const SearchEntry& e : entries) ids.push_back(e.id);
    return ids;
  }

  ManualClock clock_;
  EventLoop loop_;
  NotesIndex index_;
  Json root_;
};

TEST_F(SearchTest, EntriesWalkTheTreeRootFirst) {
  EXPECT_EQ(Ids(Entries(false)), (std::vector<std::string>{"root", "n1", "f1", "n2"}));
  std::vector<SearchEntry> all = Entries(true);
  // Arrows make none, nor does the study canvas; its excerpt has the path of Work.
  EXPECT_EQ(Ids(all),
            (std::vector<std::string>{"root", "n1", "s1", "l1", "f1", "n2", "pdf", "e1"}));
  const SearchEntry& excerpt = all.back();
  EXPECT_EQ(excerpt.canvas_id, "study");
  EXPECT_EQ(excerpt.ancestor_ids, (std::vector<std::string>{"root", "f1", "study"}));
  EXPECT_EQ(excerpt.path, (std::vector<std::string>{"Home", "Work"}));
  EXPECT_EQ(excerpt.tags, (std::vector<std::string>{"botany"}));
  EXPECT_EQ(all[0].ToJson().Dump(),
            R"({"id":"root","kind":"canvas","title":"Home","canvasId":null,"ancestorIds":[],)"
            R"("path":[],"tags":[],"updatedAt":0})");
  EXPECT_EQ(all[5].title, "Quarterly plan");  // a note's title falls back to its first line
  EXPECT_EQ(all[5].updated_at, 300);
  EXPECT_EQ(all[2].tags, (std::vector<std::string>{"errands", "todo"}));
  EXPECT_EQ(all[2].updated_at, 50);
  EXPECT_EQ(all[3].text, "Example\nA page about gardens\nX\nhttps://x.org/a");
}

TEST(SearchHashtags, FindsTagsWhereTheyStart) {
  struct Case {
    std::string text;
    std::vector<std::string> tags;
  };
  for (const Case& c : std::vector<Case>{
           {"#Plan and #plan again", {"plan"}},
           {"(#a) [#b] {#c} x,#d ;#e", {"a", "b", "c", "d", "e"}},
           {"a#b c.#d", {}},
           {"#2024 #2024x #_", {"2024x"}},  // digits alone are not a tag
           {"#todo- #a/b/ #x-y", {"todo", "a/b", "x-y"}},
           {"#Über #日本", {"über", "日本"}},
           {"# space #", {}},
       }) {
    EXPECT_EQ(Hashtags(c.text), c.tags) << c.text;
  }
}

TEST_F(SearchTest, TagCountsRankByCountThenName) {
  std::vector<SearchEntry> entries(3);
  entries[0].tags = {"b", "a"};
  entries[1].tags = {"b"};
  entries[2].tags = {"c", "a"};
  EXPECT_EQ(TagCounts(entries), (std::vector<TagCount>{{"a", 2}, {"b", 2}, {"c", 1}}));
}

TEST_F(SearchTest, SearchRanksTitleBeforeTextAndCutsSnippets) {
  const std::vector<SearchEntry> all = Entries(true);
  struct Case {
    std::string query;
    SearchOptions options;
    std::vector<std::string> ids;
  };
  for (const Case& c : std::vector<Case>{
           // No words: the newest notes only; with a filter, that filter's entries in walk order.
           {"", {}, {"n2", "n1"}},
           {"", {50, {"link"}, ""}, {"l1"}},
           {"  ", {1, {}, ""}, {"n2"}},
           // Title start 3, title inside 2, text 1; every word must be found somewhere.
           {"Ide", {}, {"n1"}},
           {"plan", {}, {"n2", "n1"}},  // n2's title starts with it; n1's text holds it
           {"gardens example", {}, {"l1"}},
           {"plan nowhere", {}, {}},
           // Tags and scope.
           {"#gard", {}, {"n1"}},
           // A lone "#" is a word, not a tag filter: the sticky's title (its first line) holds it.
           {"#", {}, {"s1", "n1"}},
           {"#botany roots", {}, {"e1"}},
           {"", {50, {}, "f1"}, {"n2", "pdf", "e1"}},
           {"plan", {50, {}, "f1"}, {"n2"}},
       }) {
    EXPECT_EQ(Ids(SearchEntries(all, c.query, c.options)), c.ids) << "query: " << c.query;
  }
  std::vector<SearchEntry> hits = SearchEntries(all, "plan", {});
  EXPECT_FALSE(hits[0].snippet.has_value());  // found in the title
  EXPECT_EQ(hits[1].snippet, "Plant tomatoes in spring. #garden");
  // A long text is cut 48 characters either side of the word.
  std::vector<SearchEntry> one(1);
  one[0].title = "x";
  one[0].text = std::string(100, 'a') + " needle\n\n" + std::string(100, 'b');
  std::vector<SearchEntry> cut = SearchEntries(one, "NEEDLE", {});
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].snippet, "…" + std::string(47, 'a') + " needle " + std::string(47, 'b') + "…");
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

TEST_F(SearchTest, CachedEntriesFollowTheTreeAndTheNotesButNotEveryCall) {
  SearchEntryCache cache;
  const std::vector<SearchEntry>* first = &cache.Get(root_, index_.Snapshot(), false);
  EXPECT_EQ(Ids(*first), (std::vector<std::string>{"root", "n1", "f1", "n2"}));
  // The same tree and snapshot: the very same entries, not made again.
  const std::vector<SearchEntry>* again = &cache.Get(root_, index_.Snapshot(), false);
  EXPECT_EQ(again, first);
  EXPECT_EQ(&(*again)[0], &(*first)[0]);
  // With cards is its own set.
  EXPECT_EQ(cache.Get(root_, index_.Snapshot(), true).size(), 8u);
  // A note's new text shows at once.
  index_.Set("n1", Json::Object({{"plainText", "Sow beans"}, {"updatedAt", 400}}));
  EXPECT_EQ(cache.Get(root_, index_.Snapshot(), false)[1].text, "Sow beans");
  // So does an edited tree (a copy-on-write edit makes a new root node).
  Json renamed = root_;
  renamed.Set("name", "Start");
  EXPECT_EQ(cache.Get(renamed, index_.Snapshot(), false)[0].title, "Start");
}

TEST_F(SearchTest, FoldedEntriesMatchAsTheQueryIsFolded) {
  // Titles and texts folded once at build time (ASCII fast, the rest through ICU) find what
  // the query folds to, whatever the case, and invalid bytes read as U+FFFD on both sides.
  Json root = ParseJson(R"({"id":"root","name":"Home","kind":"canvas","edges":[],"items":[
      {"id":"a","name":"","kind":"node","xynode":{"id":"a","type":"sticky","position":{"x":0,"y":0},
       "data":{"text":"ÉCOLE d'ÉTÉ in ISTANBUL"}}}]})")
                  .value();
  std::vector<SearchEntry> entries = BuildSearchEntries(root, index_.Snapshot(), true);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].folded_text, "école d'été in istanbul");
  for (std::string_view query : {"école", "ÉTÉ", "istanbul", "d'été in"}) {
    EXPECT_EQ(Ids(SearchEntries(entries, query, {})), (std::vector<std::string>{"a"})) << query;
  }
  SearchEntry odd;
  odd.id = "odd";
  odd.title = "x";
  odd.text = "bad \xff byte";
  EXPECT_EQ(Ids(SearchEntries({odd}, "\xEF\xBF\xBD", {})), (std::vector<std::string>{"odd"}));
}

TEST_F(SearchTest, SearchCanLeaveOutOneEntry) {
  SearchOptions options;
  options.skip_id = "n2";
  EXPECT_EQ(Ids(SearchEntries(Entries(false), "", options)), (std::vector<std::string>{"n1"}));
}

}  // namespace
}  // namespace orvane
