/*
 * Tests the canvas item operations against small hand-built canvases, and each test starts from a
 * fresh copy. Besides results, the tests check node identity with SameAs: a call that reports no
 * change must leave the canvas as the very same nodes, because a no-op must not make an undo step.
 * Ids and PositionOf read lists and positions back out. Row builds rows of overlapping boxes for
 * the layer tests.
 */
#include "engine/canvas/items.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/test_json.h"
#include "engine/storage/document.h"

namespace orvane {
namespace {

// A canvas with a note n1 at (0, 0), a sticky s1 at (300, 0) joined to n1, a locked sticky
// s2, a file f1 with its study canvas and an edge from s1 to f1.
Json Canvas() {
  // Shared fixture: s2 is the only locked item, and the folder "study" is tied to f1 through
  // studyForFileId. This matters to RemoveItems: removing f1 removes "study" too, and it drops e2
  // but not e1.
  return J(R"({"id":"root","name":"Home","kind":"canvas","items":[
    {"id":"n1","name":"","kind":"node","xynode":{"id":"n1","type":"blockNote",
      "position":{"x":0,"y":0},"width":160,"height":226,"data":{}}},
    {"id":"s1","name":"","kind":"node","xynode":{"id":"s1","type":"sticky",
      "position":{"x":300,"y":0},"width":200,"height":200,"data":{"text":"a"}}},
    {"id":"s2","name":"","kind":"node","locked":true,"xynode":{"id":"s2","type":"sticky",
      "position":{"x":600,"y":0},"width":200,"height":200,"data":{"text":"b"}}},
    {"id":"f1","name":"doc.pdf","kind":"node","xynode":{"id":"f1","type":"file",
      "position":{"x":0,"y":400},"width":240,"height":88,"data":{}}},
    {"id":"study","name":"","kind":"canvas","studyForFileId":"f1","items":[],"edges":[],
      "xynode":{"id":"study","type":"canvas","position":{"x":0,"y":0},"data":{}}}
  ],"edges":[
    {"id":"e1","source":"n1","target":"s1"},
    {"id":"e2","source":"s1","target":"f1"}
  ]})");
}

// Works on any list whose members carry "id" (items, edges, or a removed vector wrapped in
// Json::Array), keeping list order so tests can compare orders.
std::vector<std::string> Ids(const Json& list) {
  std::vector<std::string> ids;
  for (const Json& v : list.items()) ids.emplace_back(v["id"].AsString());
  return ids;
}

// Looks only at top-level items. A missing id records a non-fatal failure and returns a default
// Point, so the test goes on and reports its other expectations.
Point PositionOf(const Json& canvas, std::string_view id) {
  for (const Json& item : canvas["items"].items()) {
    if (item["id"].AsString() == id) {
      return {item["xynode"]["position"]["x"].AsDouble(),
              item["xynode"]["position"]["y"].AsDouble()};
    }
  }
  ADD_FAILURE() << "no item " << id;
  return {};
}

// The seeded Random makes the generated UUIDs repeat from run to run; the test checks only their
// form.
TEST(AddItemsTest, NewCardsGoOnTopWhereThePlacementRulesSay) {
  SeededRandom random(7);
  Json canvas = Canvas();
  // No position: right of the content (the locked sticky reaches furthest, to 800).
  Json note = AddNoteCard(&canvas, AddOptions{}, &random);
  EXPECT_EQ(note["xynode"]["type"].AsString(), "blockNote");
  EXPECT_TRUE(IsCanonicalUuid(note["id"].AsString()));
  EXPECT_EQ(Ids(canvas["items"]).back(), note["id"].AsString());
  // The content reaches furthest right through s2 (x 600 plus width 200 = 800), and the new note
  // lands at 848, 48 past that edge.
  EXPECT_EQ(PositionOf(canvas, note["id"].AsString()).x, 848);

  // A position on top of a card's corner cascades away from it.
  AddOptions at;
  // The point sits just inside s1's top-left corner (300, 0). The expected result (337, 37) is one
  // cascade step of 32 on each axis from the requested point.
  at.position = Point{305, 5};
  at.id = "t1";
  Result<Json> text = AddCard(&canvas, kTypeText, J(R"({"text":"","size":"md"})"), at, &random);
  ASSERT_TRUE(text.ok()) << text.status().ToString();
  EXPECT_EQ(PositionOf(canvas, "t1").x, 337);
  EXPECT_EQ(PositionOf(canvas, "t1").y, 37);
  EXPECT_EQ((*text)["xynode"]["data"], J(R"({"text":"","size":"md"})"));
  EXPECT_FALSE((*text)["xynode"].Has("height"));  // text cards never store a height

  // Kept to check identity, not just equality: a refused type must not rebuild any node of the
  // canvas.
  const Json before = canvas;
  EXPECT_EQ(AddCard(&canvas, "spaceship", Json::Object(), AddOptions{}, &random).status().kind(),
            ErrorKind::kInvalidArgument);
  EXPECT_TRUE(canvas.SameAs(before));
}

TEST(RenameItemTest, TrimsAndRefusesBlankFolderNames) {
  struct Case {
    std::string name;
    std::string item;
    std::string new_name;
    bool changed;
    std::string stored;
  };
  // Each row gives the stored item, the requested name, whether a change is reported, and the name
  // stored afterwards.
  const Case cases[] = {
      {"trimmed", R"({"id":"a","name":"old","kind":"node"})", "  new  ", true, "new"},
      {"same name is no change", R"({"id":"a","name":"same","kind":"node"})", " same ", false,
       "same"},
      {"blank card name stored empty", R"({"id":"a","name":"old","kind":"node"})", "   ", true, ""},
      {"blank folder name refused",
       R"({"id":"f","name":"Folder","kind":"canvas","items":[],"edges":[]})", "   ", false,
       "Folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json item = J(c.item);
    const Json before = item;
    EXPECT_EQ(RenameItem(&item, c.new_name), c.changed);
    EXPECT_EQ(item["name"].AsString(), c.stored);
    // Reporting no change must also mean the item keeps its node, not just its value.
    if (!c.changed) {
      EXPECT_TRUE(item.SameAs(before));
    }
  }
}

TEST(RemoveItemsTest, TakesStudyCanvasesAndConnectionsAlongAndLeavesLockedCards) {
  Json canvas = Canvas();
  // f1 brings its study canvas along. s2 is locked and stays, and the unknown id is ignored. e2
  // goes because f1 is one of its ends, while e1 joins two items that remain.
  std::vector<Json> removed = RemoveItems(&canvas, {"f1", "s2", "missing"});
  EXPECT_EQ(Ids(Json::Array(removed)), (std::vector<std::string>{"f1", "study"}));
  EXPECT_EQ(Ids(canvas["items"]), (std::vector<std::string>{"n1", "s1", "s2"}));
  EXPECT_EQ(Ids(canvas["edges"]), (std::vector<std::string>{"e1"}));

  const Json before = canvas;
  // Only a locked id and an unknown id remain, so nothing is removed; the empty vector is the
  // no-change signal.
  EXPECT_TRUE(RemoveItems(&canvas, {"s2", "nothing"}).empty());
  EXPECT_TRUE(canvas.SameAs(before));
}

TEST(ApplyPositionsTest, MovesUnlockedItemsAndRestacksOnlyWhenTheOrderChanges) {
  Json canvas = Canvas();
  // Held so the test can show that an item whose position already matches keeps its node.
  const Json n1_before = canvas["items"][0];
  std::vector<std::string> moved;
  // The {} argument leaves `order` unset, so only positions are applied. n1 already sits at (0,
  // 0), and s2 is locked.
  EXPECT_TRUE(
      ApplyPositions(&canvas, {{"s1", {1, 2}}, {"s2", {9, 9}}, {"n1", {0, 0}}}, {}, &moved));
  EXPECT_EQ(moved, std::vector<std::string>{"s1"});  // n1 is already there, s2 locked
  EXPECT_EQ(PositionOf(canvas, "s1").x, 1);
  EXPECT_EQ(PositionOf(canvas, "s2").x, 600);         // locked
  EXPECT_TRUE(canvas["items"][0].SameAs(n1_before));  // untouched cards keep their nodes

  const Json before = canvas;
  EXPECT_FALSE(ApplyPositions(&canvas, {{"s1", {1, 2}}}));                       // already there
  // "study" is already the last item, so naming it alone yields the same order and the list is not
  // replaced.
  EXPECT_FALSE(ApplyPositions(&canvas, {}, std::vector<std::string>{"study"}));  // already last
  EXPECT_TRUE(canvas.SameAs(before));

  // The unnamed items s2, f1 and study keep their relative order, then s1 and n1 follow in the
  // order given.
  EXPECT_TRUE(ApplyPositions(&canvas, {}, std::vector<std::string>{"s1", "n1"}));
  EXPECT_EQ(Ids(canvas["items"]), (std::vector<std::string>{"s2", "f1", "study", "s1", "n1"}));
}

TEST(CardChangesTest, DataCollapseLockAndColour) {
  Json canvas = Canvas();
  // A reference into the canvas, so the updates below change s1 in place.
  Json& sticky = canvas.MutableFind("items")->MutableAt(1);
  EXPECT_FALSE(UpdateCardData(&sticky, "text", J(R"({"text":"x"})")));  // wrong kind
  // text is already "a" and bold is absent, so removing bold is also a no-op and nothing changes.
  EXPECT_FALSE(UpdateCardData(&sticky, "sticky", J(R"({"text":"a","bold":null})")));
  EXPECT_TRUE(UpdateCardData(&sticky, "sticky", J(R"({"text":"b","bold":false})")));
  // A null member deletes the key; this leaves data as it was before bold was added, apart from
  // the new text.
  EXPECT_TRUE(UpdateCardData(&sticky, "sticky", J(R"({"bold":null})")));
  EXPECT_EQ(sticky["xynode"]["data"].Dump(), R"({"text":"b"})");

  // "study" is a folder, not a collapsible kind, so it is skipped without failing.
  EXPECT_EQ(SetCollapsed(&canvas, {"n1", "s1", "study"}, true),
            (std::vector<std::string>{"n1", "s1"}));  // folders never collapse
  EXPECT_TRUE(SetCollapsed(&canvas, {"n1"}, true).empty());
  EXPECT_EQ(SetCollapsed(&canvas, {"n1"}, false), std::vector<std::string>{"n1"});
  EXPECT_FALSE(canvas["items"][0].Has("collapsed"));

  // The returned ids follow canvas order (n1 comes before study) rather than the order of `ids`.
  EXPECT_EQ(SetLocked(&canvas, {"s2", "study", "n1"}, true),
            (std::vector<std::string>{"n1", "study"}));  // s2 was locked already
  EXPECT_EQ(SetLocked(&canvas, {"n1"}, false), std::vector<std::string>{"n1"});
  EXPECT_FALSE(canvas["items"][0].Has("locked"));

  // Stickies and files have no card colour: only the note changes.
  EXPECT_EQ(SetCardColor(&canvas, {"n1", "s1", "f1"}, "#ffd9b8"), 1u);
  EXPECT_EQ(canvas["items"][0]["xynode"]["data"]["color"].AsString(), "#ffd9b8");
  EXPECT_EQ(SetCardColor(&canvas, {"s1", "f1"}, "#ffd9b8"), 0u);
  // Clearing the colour counts as a change and removes the key rather than storing null.
  EXPECT_EQ(SetCardColor(&canvas, {"n1"}, std::nullopt), 1u);
  EXPECT_FALSE(canvas["items"][0]["xynode"]["data"].Has("color"));
}

// Boxes 100 x 100 at the given x (y 0), ids in stacking order.
Json Row(const std::vector<std::pair<std::string, double>>& cards) {
  // The items carry only a type, a position and a size. With width 100 the boxes span a 0–100, b
  // 50–150, c 120–220 and d 500–600.
  Json items = Json::Array();
  for (const auto& [id, x] : cards) {
    items.PushBack(J(R"({"id":")" + id + R"(","name":"","kind":"node","xynode":{"type":"sticky",
        "position":{"x":)" +
                     std::to_string(x) + R"(,"y":0},"width":100,"height":100}})"));
  }
  return Json::Object({{"items", items}, {"edges", Json::Array()}});
}

TEST(MoveInLayersTest, RestacksByOverlap) {
  struct Case {
    std::string name;
    std::string id;
    LayerMove direction;
    std::vector<std::string> want;  // empty: unchanged
  };
  // a and b overlap, c overlaps b only, d stands alone.
  const auto row = [] { return Row({{"a", 0}, {"b", 50}, {"c", 120}, {"d", 500}}); };
  // Traces: forward a lands just above b, the first overlapping box above it. Forward c finds only
  // d above it, which does not overlap, so c goes last. Backward c lands just below b, its nearest
  // overlapping box below. Backward d overlaps nothing, so it goes first.
  const Case cases[] = {
      {"front", "a", LayerMove::kFront, {"b", "c", "d", "a"}},
      {"back", "d", LayerMove::kBack, {"d", "a", "b", "c"}},
      {"already at the back", "a", LayerMove::kBack, {}},
      {"forward above the first overlapping card", "a", LayerMove::kForward, {"b", "a", "c", "d"}},
      {"forward with nothing overlapping above goes on top",
       "c",
       LayerMove::kForward,
       {"a", "b", "d", "c"}},
      {"forward on the topmost card", "d", LayerMove::kForward, {}},
      {"backward below the nearest overlapping card",
       "c",
       LayerMove::kBackward,
       {"a", "c", "b", "d"}},
      {"backward with nothing overlapping below goes to the back",
       "d",
       LayerMove::kBackward,
       {"d", "a", "b", "c"}},
      {"unknown id", "zzz", LayerMove::kFront, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json canvas = row();
    const Json before = canvas;
    // An empty want means the move must report false and leave the canvas as the same nodes.
    EXPECT_EQ(MoveInLayers(&canvas, c.id, c.direction), !c.want.empty());
    if (c.want.empty()) {
      EXPECT_TRUE(canvas.SameAs(before));
    } else {
      EXPECT_EQ(Ids(canvas["items"]), c.want);
    }
  }
}

TEST(ApplyNodeChangesTest, PositionsAndSizesAsTheViewReportsThem) {
  Json canvas = Canvas();
  AddOptions t;
  t.id = "t";
  // The text card "t" is appended last, at index 5, which the reads below rely on.
  ASSERT_TRUE(AddCard(&canvas, kTypeText, J(R"({"text":"x"})"), t, nullptr).ok());
  const Json before = canvas;
  // A size report equal to what is stored is no change.
  NodeChange same{"n1", Point{0, 0}};
  EXPECT_FALSE(ApplyNodeChanges(&canvas, {same}));
  EXPECT_TRUE(canvas.SameAs(before));

  // measured reports a size only, with no attribute flags. resized comes from a handle and sets
  // neither flag, so width is written but a text card never takes a height. locked sets both
  // flags, but s2 is locked, so it is neither moved nor resized.
  NodeChange measured{"s1", std::nullopt, Size{210, 190}};
  NodeChange resized{"t", std::nullopt, Size{300, 80}, false, false, true};
  NodeChange locked{"s2", Point{1, 1}, Size{10, 10}, true, true};
  EXPECT_TRUE(ApplyNodeChanges(&canvas, {measured, resized, locked}));
  const Json& s1 = canvas["items"][1]["xynode"];
  EXPECT_EQ(s1["measured"].Dump(), R"({"width":210,"height":190})");
  // Without set_width or resizing, the report lands only in `measured`.
  EXPECT_EQ(s1["width"].AsDouble(), 200);  // a plain measurement does not resize
  const Json& text = canvas["items"][5]["xynode"];
  EXPECT_EQ(text["width"].AsDouble(), 300);
  EXPECT_FALSE(text.Has("height"));  // text height follows its content
  const Json& s2 = canvas["items"][2]["xynode"];
  EXPECT_EQ(s2["position"]["x"].AsDouble(), 600);  // locked: not moved or resized
  EXPECT_EQ(s2["width"].AsDouble(), 200);
}

TEST(MinResizeSizeTest, EachKindHasItsSmallestBoxAndSomeCannotBeResized) {
  struct Case {
    std::string item;
    std::optional<Size> want;
  };
  // Audio is recognised by file extension regardless of case (Talk.MP3) or by an audio mimeType.
  // Either way the minimum grows to 220 x 88 to leave room for the player.
  const Case cases[] = {
      {R"({"kind":"node","xynode":{"type":"sticky","data":{}}})", Size{120, 120}},
      {R"({"kind":"node","xynode":{"type":"text","data":{}}})", Size{80, 32}},
      {R"({"kind":"node","xynode":{"type":"file","data":{"fileName":"a.pdf"}}})", Size{160, 64}},
      {R"({"kind":"node","xynode":{"type":"file","data":{"fileName":"Talk.MP3"}}})", Size{220, 88}},
      {R"({"kind":"node","xynode":{"type":"file","data":{"mimeType":"audio/ogg"}}})",
       Size{220, 88}},
      {R"({"kind":"node","xynode":{"type":"blockNote","data":{}}})", std::nullopt},
      {R"({"kind":"node","xynode":{"type":"arrow","data":{}}})", std::nullopt},
      {R"({"kind":"node","collapsed":true,"xynode":{"type":"sticky","data":{}}})", std::nullopt},
      {R"({"kind":"canvas","xynode":{"type":"canvas","data":{}}})", std::nullopt},
      {R"({"kind":"node","xynode":{"type":"section","data":{}}})", Size{200, 120}},
      // A fit section sizes itself around its cards.
      {R"({"kind":"node","xynode":{"type":"section","data":{"fit":true}}})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // The item is parsed and passed in directly, with no canvas around it; MinResizeSize looks at
    // the item alone.
    const std::optional<Size> got = MinResizeSize(*ParseJson(c.item));
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(got->width, c.want->width);
      EXPECT_EQ(got->height, c.want->height);
    }
  }
}

TEST(DuplicateItemsTest, CopiesWithNewIdsAndRepointsReferences) {
  // The fixture exercises each re-pointing rule. The excerpt inside the study canvas points at f,
  // the folder holds an inner edge, and the arrow is bound to f and to an item that is not copied.
  // Edge g points at x, which is not an item.
  Json canvas = J(R"({"id":"root","kind":"canvas","items":[
    {"id":"f","name":"a.pdf","kind":"node","xynode":{"id":"f","type":"file",
      "position":{"x":0,"y":0},"width":240,"height":88,"data":{}}},
    {"id":"study","name":"","kind":"canvas","studyForFileId":"f","edges":[],
      "xynode":{"id":"study","type":"canvas","position":{"x":0,"y":0},"data":{}},
      "items":[{"id":"ex","name":"","kind":"node","xynode":{"id":"ex","type":"excerpt",
        "position":{"x":0,"y":0},"width":260,"data":{"text":"t","source":{"fileId":"f",
        "highlightId":"h","page":1}}}}]},
    {"id":"folder","name":"F","kind":"canvas","xynode":{"id":"folder","type":"canvas",
      "position":{"x":300,"y":0},"data":{}},
      "items":[{"id":"n","name":"","kind":"node","xynode":{"id":"n","type":"blockNote",
        "position":{"x":0,"y":0},"data":{}}},
        {"id":"m","name":"","kind":"node","xynode":{"id":"m","type":"blockNote",
        "position":{"x":9,"y":9},"data":{}}}],
      "edges":[{"id":"inner","source":"n","target":"m"}]},
    {"id":"arrow","name":"","kind":"node","xynode":{"id":"arrow","type":"arrow",
      "position":{"x":5,"y":5},"width":160,"height":40,"data":{"start":{"x":0,"y":0},
      "end":{"x":1,"y":1},"startBinding":{"id":"f","x":0.5,"y":0.5},
      "endBinding":{"id":"elsewhere","x":0,"y":0}}}}
  ],"edges":[{"id":"e","source":"f","target":"folder"},{"id":"g","source":"f","target":"x"}]})");
  SeededRandom random(3);
  std::map<std::string, std::string> ids =
      DuplicateItems(&canvas, {"f", "study", "folder", "arrow"}, Point{32, 32}, &random);
  // Every copied id at any depth, each to a fresh UUID.
  for (const std::string id : {"f", "study", "ex", "folder", "n", "m", "arrow"}) {
    ASSERT_EQ(ids.count(id), 1u) << id;
    EXPECT_TRUE(IsCanonicalUuid(ids[id]));
  }
  const Json& items = canvas["items"];
  // Four originals plus four copies. The copies are appended in canvas order at indexes 4 to 7.
  ASSERT_EQ(items.size(), 8u);
  const Json& file = items[4];
  EXPECT_EQ(file["id"].AsString(), ids["f"]);
  EXPECT_EQ(file["xynode"]["id"].AsString(), ids["f"]);
  // The offset applies to the top-level copy: f at (0, 0) moved by (32, 32).
  EXPECT_EQ(file["xynode"]["position"].Dump(), R"({"x":32,"y":32})");
  const Json& study = items[5];
  EXPECT_EQ(study["studyForFileId"].AsString(), ids["f"]);
  EXPECT_EQ(study["items"][0]["xynode"]["data"]["source"]["fileId"].AsString(), ids["f"]);
  const Json& folder = items[6];
  EXPECT_EQ(folder["edges"][0]["source"].AsString(), ids["n"]);
  EXPECT_EQ(folder["edges"][0]["target"].AsString(), ids["m"]);
  EXPECT_NE(folder["edges"][0]["id"].AsString(), "inner");
  // The arrow keeps its geometry, follows the copied file and drops the other binding.
  const Json& arrow = items[7]["xynode"]["data"];
  EXPECT_EQ(arrow["startBinding"]["id"].AsString(), ids["f"]);
  EXPECT_FALSE(arrow.Has("endBinding"));
  EXPECT_EQ(arrow["end"].Dump(), R"({"x":1,"y":1})");
  // Only the edge between two copied items is copied.
  ASSERT_EQ(canvas["edges"].size(), 3u);
  EXPECT_EQ(canvas["edges"][2]["source"].AsString(), ids["f"]);
  EXPECT_EQ(canvas["edges"][2]["target"].AsString(), ids["folder"]);
  // The originals are untouched.
  EXPECT_EQ(items[0]["id"].AsString(), "f");
  EXPECT_EQ(items[3]["xynode"]["data"]["endBinding"]["id"].AsString(), "elsewhere");
}

}  // namespace
}  // namespace orvane
