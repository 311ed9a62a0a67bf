#include "engine/canvas/items.h"

#include <gtest/gtest.h>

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

std::vector<std::string> Ids(const Json& list) {
  std::vector<std::string> ids;
  for (const Json& v : list.items()) ids.emplace_back(v["id"].AsString());
  return ids;
}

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

TEST(AddItemsTest, NewCardsGoOnTopWhereThePlacementRulesSay) {
  SeededRandom random(7);
  Json canvas = Canvas();
  // No position: right of the content (the locked sticky reaches furthest, to 800).
  Json note = AddNoteCard(&canvas, AddOptions{}, &random);
  EXPECT_EQ(note["xynode"]["type"].AsString(), "blockNote");
  EXPECT_TRUE(IsCanonicalUuid(note["id"].AsString()));
  EXPECT_EQ(Ids(canvas["items"]).back(), note["id"].AsString());
  EXPECT_EQ(PositionOf(canvas, note["id"].AsString()).x, 848);

  // A position on top of a card's corner cascades away from it.
  AddOptions at;
  at.position = Point{305, 5};
  at.id = "t1";
  Result<Json> text = AddCard(&canvas, kTypeText, J(R"({"text":"","size":"md"})"), at, &random);
  ASSERT_TRUE(text.ok()) << text.status().ToString();
  EXPECT_EQ(PositionOf(canvas, "t1").x, 337);
  EXPECT_EQ(PositionOf(canvas, "t1").y, 37);
  EXPECT_EQ((*text)["xynode"]["data"], J(R"({"text":"","size":"md"})"));
  EXPECT_FALSE((*text)["xynode"].Has("height"));  // text cards never store a height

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
    if (!c.changed) {
      EXPECT_TRUE(item.SameAs(before));
    }
  }
}

TEST(RemoveItemsTest, TakesStudyCanvasesAndConnectionsAlongAndLeavesLockedCards) {
  Json canvas = Canvas();
  std::vector<Json> removed = RemoveItems(&canvas, {"f1", "s2", "missing"});
  EXPECT_EQ(Ids(Json::Array(removed)), (std::vector<std::string>{"f1", "study"}));
  EXPECT_EQ(Ids(canvas["items"]), (std::vector<std::string>{"n1", "s1", "s2"}));
  EXPECT_EQ(Ids(canvas["edges"]), (std::vector<std::string>{"e1"}));

  const Json before = canvas;
  EXPECT_TRUE(RemoveItems(&canvas, {"s2", "nothing"}).empty());
  EXPECT_TRUE(canvas.SameAs(before));
}

TEST(ApplyPositionsTest, MovesUnlockedItemsAndRestacksOnlyWhenTheOrderChanges) {
  Json canvas = Canvas();
  const Json n1_before = canvas["items"][0];
  EXPECT_TRUE(ApplyPositions(&canvas, {{"s1", {1, 2}}, {"s2", {9, 9}}}));
  EXPECT_EQ(PositionOf(canvas, "s1").x, 1);
  EXPECT_EQ(PositionOf(canvas, "s2").x, 600);         // locked
  EXPECT_TRUE(canvas["items"][0].SameAs(n1_before));  // untouched cards keep their nodes

  const Json before = canvas;
  EXPECT_FALSE(ApplyPositions(&canvas, {{"s1", {1, 2}}}));                       // already there
  EXPECT_FALSE(ApplyPositions(&canvas, {}, std::vector<std::string>{"study"}));  // already last
  EXPECT_TRUE(canvas.SameAs(before));

  EXPECT_TRUE(ApplyPositions(&canvas, {}, std::vector<std::string>{"s1", "n1"}));
  EXPECT_EQ(Ids(canvas["items"]), (std::vector<std::string>{"s2", "f1", "study", "s1", "n1"}));
}

}  // namespace
}  // namespace orvane
