/*
 * Tests the comment-thread operations on a fixed canvas: two nested sections, a sticky, a note
 * card above it, an arrow and a study canvas. Ids come from a seeded generator. The fixture builds
 * threads only through AddThread and ReplyToThread. Table-driven cases cover deletion, moving and
 * re-anchoring, and merging, whose thread lists are written in a compact spec that Threads parses.
 * Migration of comments stored on items is also checked.
 */
#include "engine/canvas/comments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvane {
namespace {

// The texts here are expected to parse; value() is taken without checking the result.
Json J(std::string_view text) { return ParseJson(text).value(); }

// Sections big (-100,-100 1000x1000) and small (0,0 720x480) first, as sections sit; a sticky
// at (100,100) 200x200, a note card above it at (150,150) (160x226), an arrow across both, and
// a study canvas (no box) over everything.
constexpr char kCanvas[] = R"({"id":"c","name":"Work","kind":"canvas","edges":[],"items":[
  {"id":"big","name":"Big","kind":"node","xynode":{"type":"section",
    "position":{"x":-100,"y":-100},"width":1000,"height":1000,"data":{}}},
  {"id":"small","name":"Small","kind":"node","xynode":{"type":"section",
    "position":{"x":0,"y":0},"width":720,"height":480,"data":{}}},
  {"id":"s1","name":"","kind":"node","xynode":{"type":"sticky",
    "position":{"x":100,"y":100},"width":200,"height":200,"data":{"text":"hi"}}},
  {"id":"n1","name":"","kind":"node","xynode":{"type":"blockNote",
    "position":{"x":150,"y":150},"data":{}}},
  {"id":"a1","name":"","kind":"node","xynode":{"type":"arrow",
    "position":{"x":100,"y":100},"width":300,"height":300,"data":{}}},
  {"id":"study","name":"p.pdf","kind":"canvas","studyForFileId":"f","edges":[],"items":[],
    "xynode":{"position":{"x":-5000,"y":-5000}}}]})";

class CommentsTest : public testing::Test {
 protected:
  // With an empty user id the author is {"name": "Me"}, shared by every comment these tests write.
  CommentsTest() : canvas_(J(kCanvas)), random_(7), me_(CommentAuthor("", "", "")) {}

  // A thread of `texts` (the first opens it), written one second apart from `t0`.
  std::string Thread(std::vector<std::string> texts, int64_t t0 = 1000) {
    // Every fixture thread sits unanchored at (10, 20); only its comments differ.
    Json thread = AddThread(&canvas_, {10, 20}, texts[0], me_, std::nullopt, t0, &random_).value();
    const std::string id(thread["id"].AsString());
    for (size_t i = 1; i < texts.size(); ++i) {
      // Reply i is stamped t0 + 1000 * i, so createdAt grows with the comment's index.
      ReplyToThread(MutableThread(&canvas_, id), texts[i], me_, t0 + 1000 * i, &random_);
    }
    return id;
  }
  std::vector<std::string> Texts(std::string_view thread_id) const {
    std::vector<std::string> out;
    // Precondition: the thread exists.
    for (const Json& c : FindThread(canvas_, thread_id)->Get("comments").items()) {
      out.emplace_back(c["text"].AsString());
    }
    return out;
  }

  Json canvas_;
  SeededRandom random_;
  Json me_;
};

TEST(CommentAuthor, MeWithoutASignedInUser) {
  // Without a user id both the name and the avatar are dropped.
  EXPECT_EQ(CommentAuthor("", "Ann", "https://a/p.png"), J(R"({"name":"Me"})"));
  EXPECT_EQ(CommentAuthor("u1", "Ann", "https://a/p.png"),
            J(R"({"id":"u1","name":"Ann","avatarUrl":"https://a/p.png"})"));
  EXPECT_EQ(CommentAuthor("u1", "  ", ""), J(R"({"id":"u1","name":"Me"})"));
}

TEST_F(CommentsTest, AddThreadTrimsAnchorsAndRefusesBlankText) {
  // A blank text yields nothing and does not even create the "threads" key.
  EXPECT_EQ(AddThread(&canvas_, {1, 2}, " \n ", me_, "s1", 5, &random_), std::nullopt);
  EXPECT_FALSE(canvas_.Has("threads"));

  const Json anchored =
      AddThread(&canvas_, {130, 90}, "  Look here ", me_, "s1", 5, &random_).value();
  // The sticky s1 is at (100, 100): dx = 130 - 100 = 30 and dy = 90 - 100 = -10.
  EXPECT_EQ(anchored["anchor"], J(R"({"id":"s1","dx":30,"dy":-10})"));
  EXPECT_EQ(anchored["x"].AsDouble(), 130);
  EXPECT_FALSE(anchored.Has("resolved"));
  const Json& first = anchored["comments"][0];
  EXPECT_EQ(first["text"].AsString(), "Look here");
  EXPECT_EQ(first["author"], me_);
  EXPECT_EQ(first["createdAt"].AsInt(), 5);
  EXPECT_TRUE(IsCanonicalUuid(first["id"].AsString()));
  // The thread and its opening comment draw separate ids.
  EXPECT_NE(first["id"], anchored["id"]);

  // A missing card leaves the thread unanchored; threads are appended.
  const Json loose = AddThread(&canvas_, {1, 2}, "x", me_, "gone", 6, &random_).value();
  EXPECT_FALSE(loose.Has("anchor"));
  ASSERT_EQ(canvas_["threads"].size(), 2u);
  // New threads are appended, so they keep creation order.
  EXPECT_EQ(canvas_["threads"][0], anchored);
  EXPECT_EQ(canvas_["threads"][1], loose);
}

TEST_F(CommentsTest, ReplyingReopensAndBlankRepliesChangeNothing) {
  const std::string id = Thread({"open"});
  // The thread is resolved first, so that the reply's reopening can be seen.
  SetResolved(MutableThread(&canvas_, id), true);
  EXPECT_TRUE(FindThread(canvas_, id)->Get("resolved").AsBool());
  const Json before = canvas_;
  EXPECT_EQ(ReplyToThread(MutableThread(&canvas_, id), "   ", me_, 9, &random_), std::nullopt);
  // The whole canvas is compared, showing that the blank reply changed nothing.
  EXPECT_EQ(canvas_, before);

  const Json reply = ReplyToThread(MutableThread(&canvas_, id), " yes ", me_, 9, &random_).value();
  EXPECT_EQ(reply["text"].AsString(), "yes");
  EXPECT_FALSE(FindThread(canvas_, id)->Has("resolved"));
  EXPECT_EQ(Texts(id), (std::vector<std::string>{"open", "yes"}));
}

TEST_F(CommentsTest, DeleteComment) {
  struct Case {
    std::string_view name;
    size_t comments;
    int remove;  // index of the comment removed; -1: an unknown id
    bool removed;
    std::optional<std::vector<std::string>> left;  // none: the thread is gone
  };
  const Case cases[] = {
      {"opening comment of a thread with replies", 3, 0, true, std::nullopt},
      {"a later comment", 3, 1, true, std::vector<std::string>{"a", "c"}},
      {"the only comment", 1, 0, true, std::nullopt},
      {"an unknown comment", 2, -1, false, std::vector<std::string>{"a", "b"}},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh canvas, so threads from earlier cases do not carry over.
    canvas_ = J(kCanvas);
    const std::vector<std::string> all = {"a", "b", "c"};
    // A second thread shows that a deletion touches only its own thread.
    const std::string other = Thread({"other"});
    // The first c.comments of "a", "b", "c" make up the thread.
    const std::string id = Thread({all.begin(), all.begin() + c.comments});
    const std::string comment =
        c.remove < 0
            ? "nope"
            : std::string(FindThread(canvas_, id)->Get("comments")[c.remove]["id"].AsString());
    EXPECT_EQ(DeleteComment(&canvas_, id, comment), c.removed) << c.name;
    if (c.left) {
      EXPECT_EQ(Texts(id), *c.left) << c.name;
    } else {
      EXPECT_EQ(FindThread(canvas_, id), nullptr) << c.name;
    }
    EXPECT_NE(FindThread(canvas_, other), nullptr) << c.name;
  }
  // An unknown thread id reports that nothing was removed.
  EXPECT_FALSE(DeleteComment(&canvas_, "no-thread", "x"));
}

TEST_F(CommentsTest, DeletingTheLastThreadRemovesTheArray) {
  const std::string a = Thread({"a"});
  const std::string b = Thread({"b"});
  // The second delete of the same id finds nothing and returns false.
  EXPECT_TRUE(DeleteThread(&canvas_, a));
  EXPECT_FALSE(DeleteThread(&canvas_, a));
  EXPECT_EQ(canvas_["threads"].size(), 1u);
  EXPECT_TRUE(
      DeleteComment(&canvas_, b, FindThread(canvas_, b)->Get("comments")[0]["id"].AsString()));
  // Removing the only comment of the last thread also removes the "threads" key.
  EXPECT_FALSE(canvas_.Has("threads"));
}

TEST_F(CommentsTest, MoveThreadAnchorsToTheCardUnderThePoint) {
  struct Case {
    Point point;
    std::optional<std::string_view> anchor;  // {id, dx, dy} as JSON; none: no anchor
  };
  // (160, 170) lies in both the sticky and the note's 160x226 box at (150, 150); the note comes
  // later in the items, so it wins: dx 10, dy 20. (850, 850) lies only in the big section at
  // (-100, -100), giving dx 950, dy 950.
  const Case cases[] = {
      // The note card lies above the sticky (later in the list).
      {{160, 170}, R"({"id":"n1","dx":10,"dy":20})"},
      {{120, 110}, R"({"id":"s1","dx":20,"dy":10})"},
      // Only the arrow and the sections hold it: the smaller section.
      {{350, 380}, R"({"id":"small","dx":350,"dy":380})"},
      {{850, 850}, R"({"id":"big","dx":950,"dy":950})"},
      // Outside every card (the study canvas has no box there).
      {{-4990, -4990}, std::nullopt},
  };
  const std::string id = Thread({"pin"});
  for (const Case& c : cases) {
    // Start anchored elsewhere so a missing anchor shows it was removed.
    MutableThread(&canvas_, id)->Set("anchor", J(R"({"id":"s1","dx":0,"dy":0})"));
    EXPECT_TRUE(MoveThread(&canvas_, id, c.point));
    const Json& thread = *FindThread(canvas_, id);
    EXPECT_EQ(thread["x"].AsDouble(), c.point.x);
    EXPECT_EQ(thread["y"].AsDouble(), c.point.y);
    if (c.anchor) {
      EXPECT_EQ(thread["anchor"], J(*c.anchor)) << c.point.x << "," << c.point.y;
    } else {
      EXPECT_FALSE(thread.Has("anchor")) << c.point.x << "," << c.point.y;
    }
  }
  // Moving an unknown thread reports false.
  EXPECT_FALSE(MoveThread(&canvas_, "nope", {0, 0}));
}

TEST_F(CommentsTest, AnchoredPinFollowsItsCardAndStaysWhenTheCardIsDeleted) {
  const Json thread = AddThread(&canvas_, {130, 90}, "here", me_, "s1", 5, &random_).value();
  auto at = [&] {
    const Point p = ThreadPosition(canvas_, *FindThread(canvas_, thread["id"].AsString()));
    return std::pair{p.x, p.y};
  };
  // The sticky at (100, 100) plus the offset (30, -10) gives the point the thread was made at.
  EXPECT_EQ(at(), (std::pair{130.0, 90.0}));
  // Move the sticky by (+50, +60).
  Json* items = canvas_.MutableFind("items");
  Json* position = items->MutableAt(2).MutableFind("xynode")->MutableFind("position");
  position->Set("x", 150);
  position->Set("y", 160);
  // The sticky now at (150, 160) plus (30, -10) gives (180, 150).
  EXPECT_EQ(at(), (std::pair{180.0, 150.0}));
  items->EraseAt(2);
  // With the card erased, the pin falls back to the stored (130, 90).
  EXPECT_EQ(at(), (std::pair{130.0, 90.0}));
}

TEST(AllThreads, EveryCanvasNewestActivityFirst) {
  // Home has a thread anchored to its sticky; Work (a folder) one whose anchor card is gone;
  // the study canvas inside Work one; Home's second thread was answered last.
  const Json root = J(R"({"id":"root","name":"Home","kind":"canvas","edges":[],
    "threads":[
      {"id":"t1","x":0,"y":0,"anchor":{"id":"s1","dx":1,"dy":2},
       "comments":[{"id":"c1","text":"a","author":{"name":"Me"},"createdAt":100}]},
      {"id":"t2","x":0,"y":0,
       "comments":[{"id":"c2","text":"b","author":{"name":"Me"},"createdAt":50},
                   {"id":"c3","text":"c","author":{"name":"Me"},"createdAt":900}]}],
    "items":[
      {"id":"s1","name":"","kind":"node","xynode":{"type":"sticky",
        "position":{"x":100,"y":200},"data":{}}},
      {"id":"f1","name":"Work","kind":"canvas","edges":[],
       "threads":[{"id":"t3","x":7,"y":8,"anchor":{"id":"gone","dx":0,"dy":0},
         "comments":[{"id":"c4","text":"d","author":{"name":"Me"},"createdAt":300}]}],
       "items":[
         {"id":"study","name":"p.pdf","kind":"canvas","studyForFileId":"f","edges":[],"items":[],
          "threads":[{"id":"t4","x":0,"y":0,
            "comments":[{"id":"c5","text":"e","author":{"name":"Me"},"createdAt":100}]}]}]}]})");
  // The walk yields t1, t2 (Home), t3 (Work), t4 (study). Sorting by last_at gives t2 (max of 50
  // and 900), then t3 (300), then t1 and t4 tied at 100 in walk order. t1's pin is s1's (100, 200)
  // plus (1, 2).
  const std::vector<ThreadEntry> all = AllThreads(root);
  struct Want {
    std::string_view thread;
    std::string_view canvas;
    std::vector<std::string> path;
    std::string_view anchor_card;  // empty: none
    int64_t last_at;
    double x, y;  // where the pin shows
  };
  const std::vector<Want> want = {
      {"t2", "root", {"Home"}, "", 900, 0, 0},
      // The anchor card is gone: the stored point.
      {"t3", "f1", {"Home", "Work"}, "", 300, 7, 8},
      // Equal times keep walk order: Home's before the study canvas's.
      {"t1", "root", {"Home"}, "s1", 100, 101, 202},
      {"t4", "study", {"Home", "Work"}, "", 100, 0, 0},
  };
  ASSERT_EQ(all.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(all[i].thread["id"].AsString(), want[i].thread) << i;
    EXPECT_EQ(all[i].canvas_id, want[i].canvas) << i;
    EXPECT_EQ(all[i].path, want[i].path) << i;
    if (want[i].anchor_card.empty()) {
      EXPECT_TRUE(all[i].anchor_card.is_null()) << i;
    } else {
      EXPECT_EQ(all[i].anchor_card["id"].AsString(), want[i].anchor_card) << i;
    }
    EXPECT_EQ(all[i].last_at, want[i].last_at) << i;
    EXPECT_EQ(all[i].position.x, want[i].x) << i;
    EXPECT_EQ(all[i].position.y, want[i].y) << i;
  }
}

// Threads written compactly for merge cases: "id@x,y[!]:c1/10,c2/20" is a thread at (x, y)
// (resolved with "!") holding comments c1 created at 10 and c2 at 20. Texts are the comment
// ids, or "id=text" to tell two copies of one comment apart.
Json Threads(std::string_view spec) {
  // "-" stands for no list at all, the null that MergeThreads takes and returns.
  if (spec == "-") return Json();
  Json out = Json::Array();
  size_t start = 0;
  // Threads are separated by single spaces.
  while (start < spec.size()) {
    size_t end = spec.find(' ', start);
    if (end == std::string_view::npos) end = spec.size();
    const std::string_view t = spec.substr(start, end - start);
    start = end + 1;
    const size_t at = t.find('@');
    const size_t colon = t.find(':');
    // The text between '@' and ':' is "x,y", optionally ending in "!".
    std::string_view where = t.substr(at + 1, colon - at - 1);
    const bool resolved = where.ends_with('!');
    if (resolved) where.remove_suffix(1);
    const size_t comma = where.find(',');
    Json thread = Json::Object({{"id", t.substr(0, at)},
                                {"x", std::stod(std::string(where.substr(0, comma)))},
                                {"y", std::stod(std::string(where.substr(comma + 1)))}});
    Json comments = Json::Array();
    std::string_view list = t.substr(colon + 1);
    while (!list.empty()) {
      size_t next = list.find(',');
      const std::string_view c = list.substr(0, next);
      // Comments are separated by commas; the last one ends the list.
      list = next == std::string_view::npos ? std::string_view() : list.substr(next + 1);
      const size_t slash = c.find('/');
      std::string_view id = c.substr(0, slash);
      std::string_view text = id;
      // "a=mine" gives the id "a" with the text "mine".
      if (const size_t eq = id.find('='); eq != std::string_view::npos) {
        text = id.substr(eq + 1);
        id = id.substr(0, eq);
      }
      comments.PushBack(
          Json::Object({{"id", id},
                        {"text", text},
                        {"author", Json::Object({{"name", "Me"}})},
                        {"createdAt", std::stoll(std::string(c.substr(slash + 1)))}}));
    }
    thread.Set("comments", comments);
    // Where SetResolved puts it.
    if (resolved) thread.Set("resolved", true);
    out.PushBack(thread);
  }
  return out;
}

TEST(MergeThreads, Cases) {
  struct Case {
    std::string_view name, base, local, remote, merged;
  };
  // Example: base [a, b, c], local [a, c], remote [a, b, c]; b is in base but only on one side, so
  // it is dropped. Remote reopened: its missing "resolved" differs from base's true, so it is
  // erased, while x and y match base, so local's (5, 5) stays.
  const Case cases[] = {
      {"deleted locally, replied remotely: survives with every comment", "t@0,0:a/1", "-",
       "t@0,0:a/1,b/2", "t@0,0:a/1,b/2"},
      {"deleted locally, untouched remotely: stays deleted", "t@0,0:a/1", "-", "t@0,0:a/1", "-"},
      {"deleted remotely, replied locally: survives", "t@0,0:a/1", "t@0,0:a/1,b/2", "-",
       "t@0,0:a/1,b/2"},
      {"both moved: remote wins", "t@0,0:a/1", "t@5,5:a/1", "t@9,9:a/1", "t@9,9:a/1"},
      {"only local moved: local kept", "t@0,0:a/1", "t@5,5:a/1", "t@0,0:a/1", "t@5,5:a/1"},
      {"only remote resolved", "t@0,0:a/1", "t@0,0:a/1", "t@0,0!:a/1", "t@0,0!:a/1"},
      {"remote reopened, local moved", "t@0,0!:a/1", "t@5,5!:a/1", "t@0,0:a/1", "t@5,5:a/1"},
      {"replies on both sides interleave by time", "t@0,0:a/1", "t@0,0:a/1,l/30", "t@0,0:a/1,r/20",
       "t@0,0:a/1,r/20,l/30"},
      {"a comment deleted on one side stays deleted", "t@0,0:a/1,b/2,c/3", "t@0,0:a/1,c/3",
       "t@0,0:a/1,b/2,c/3", "t@0,0:a/1,c/3"},
      {"both sides have a comment: the local copy wins", "t@0,0:a/1", "t@0,0:a=mine/1",
       "t@0,0:a=theirs/1", "t@0,0:a=mine/1"},
      {"local threads first, then remote's new ones", "-", "l@0,0:a/1 t@0,0:b/2",
       "r@0,0:c/3 t@0,0:b/2", "l@0,0:a/1 t@0,0:b/2 r@0,0:c/3"},
      {"every comment deleted: the thread goes, and with it the list", "t@0,0:a/1,b/2", "t@0,0:b/2",
       "t@0,0:a/1", "-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MergeThreads(Threads(c.base), Threads(c.local), Threads(c.remote)), Threads(c.merged))
        << c.name;
  }
}

TEST(MigrateLegacyComments, CardCommentsBecomeAnchoredThreads) {
  // Items: s1 with a stored width that overrides its measured one, t1 with only a measured width,
  // i1 with no width, e1 with an empty list, r1 with only the flag, and plain with neither field.
  Json canvas = J(R"({"id":"c","kind":"canvas","edges":[],
    "threads":[{"id":"old","x":0,"y":0,"comments":[{"id":"k","text":"kept","createdAt":1}]}],
    "items":[
    {"id":"s1","kind":"node","xynode":{"type":"sticky","position":{"x":10,"y":20},"width":200,
      "measured":{"width":999},"data":{}},
     "comments":[{"id":"a","text":"first","createdAt":5},{"id":"b","text":"second","createdAt":6}],
     "commentsResolved":true},
    {"id":"t1","kind":"node","xynode":{"type":"text","position":{"x":-5,"y":7},
      "measured":{"width":120},"data":{}},"comments":[{"id":"c","text":"only","createdAt":7}]},
    {"id":"i1","kind":"node","xynode":{"type":"image","position":{"x":1,"y":2},"data":{}},
     "comments":[{"id":"d","text":"no width","createdAt":8}],"commentsResolved":false},
    {"id":"e1","kind":"node","xynode":{"type":"sticky","position":{"x":0,"y":0},"data":{}},
     "comments":[]},
    {"id":"r1","kind":"node","xynode":{"type":"sticky","position":{"x":0,"y":0},"data":{}},
     "commentsResolved":true},
    {"id":"plain","kind":"node","xynode":{"type":"sticky","position":{"x":0,"y":0},"data":{}}}]})");
  SeededRandom random(3);
  EXPECT_TRUE(MigrateLegacyComments(&canvas, &random));
  for (const Json& item : canvas["items"].items()) {
    EXPECT_FALSE(item.Has("comments")) << item["id"].AsString();
    EXPECT_FALSE(item.Has("commentsResolved")) << item["id"].AsString();
  }
  const Json& threads = canvas["threads"];
  // The existing thread "old" stays first, followed by one new thread each for s1, t1 and i1; e1,
  // r1 and plain get none.
  ASSERT_EQ(threads.size(), 4u);
  EXPECT_EQ(threads[0]["id"].AsString(), "old");
  struct Want {
    std::string_view json;  // the thread without its new id
  };
  const Want want[] = {
      {R"({"x":210,"y":20,"anchor":{"id":"s1","dx":200,"dy":0},
           "comments":[{"id":"a","text":"first","createdAt":5},
                       {"id":"b","text":"second","createdAt":6}],"resolved":true})"},
      {R"({"x":115,"y":7,"anchor":{"id":"t1","dx":120,"dy":0},
           "comments":[{"id":"c","text":"only","createdAt":7}]})"},
      {R"({"x":1,"y":2,"anchor":{"id":"i1","dx":0,"dy":0},
           "comments":[{"id":"d","text":"no width","createdAt":8}]})"},
  };
  for (size_t i = 0; i < 3; ++i) {
    Json got = threads[i + 1];
    EXPECT_TRUE(IsCanonicalUuid(got["id"].AsString()));
    // The new id comes from the generator, so it is checked for form and then erased before the
    // comparison.
    got.Erase("id");
    EXPECT_EQ(got, J(want[i].json)) << i << ": " << got.Dump();
  }
  // Nothing left to convert: no change the second time.
  const Json after = canvas;
  // Every item was already cleaned, so the second run reports no change and leaves the canvas
  // equal.
  EXPECT_FALSE(MigrateLegacyComments(&canvas, &random));
  EXPECT_EQ(canvas, after);
}

TEST(MigrateLegacyComments, StrayFieldsOnlyAreRemovedWithoutThreads) {
  Json canvas = J(R"({"id":"c","kind":"canvas","edges":[],"items":[
    {"id":"e1","kind":"node","xynode":{"type":"sticky","data":{}},"comments":[]},
    {"id":"r1","kind":"node","xynode":{"type":"sticky","data":{}},"commentsResolved":true}]})");
  // Uses the default generator argument; returns true because fields were removed even though no
  // thread was made.
  EXPECT_TRUE(MigrateLegacyComments(&canvas));
  EXPECT_FALSE(canvas.Has("threads"));
  EXPECT_EQ(canvas["items"], J(R"([{"id":"e1","kind":"node","xynode":{"type":"sticky","data":{}}},
    {"id":"r1","kind":"node","xynode":{"type":"sticky","data":{}}}])"));
}

}  // namespace
}  // namespace orvane
