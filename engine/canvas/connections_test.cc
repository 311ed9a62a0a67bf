/*
 * Checks the connection operations against two fixture canvases and a shared table of expected
 * results. Canvas() gives three cards and a folder joined by one connection a -> b. HangCanvas()
 * sets up a target with an existing child and cards of several kinds to hang off it. Tests that
 * expect a refusal compare the canvas with a copy taken beforehand, and the EdgeIds, EdgeOf and
 * ItemOf helpers read edges and items back by id.
 */
#include "engine/canvas/connections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/canvas/testing_arrows_table.h"
#include "engine/core/random.h"
#include "engine/core/test_json.h"

namespace orvane {
namespace {

// The shared table of connection-side and dependency cases. Each test asserts that its section
// exists before using it.
const Json& Table() { return ArrowsAndConnectionsTable(); }

// Reads a four-number array as x, y, width and height, leaving the Box's first member empty.
Box B(const Json& v) {
  return Box{"", v[0].AsDouble(), v[1].AsDouble(), v[2].AsDouble(), v[3].AsDouble()};
}

// Three cards a, b, c and a folder f; a -> b joined.
Json Canvas() {
  // The folder f is a canvas record with its own items and edges, and c has no stored width.
  return J(R"({"id":"root","name":"Home","kind":"canvas","items":[
    {"id":"a","name":"","kind":"node","xynode":{"id":"a","type":"sticky",
     "position":{"x":0,"y":0},"width":200,"height":200,"data":{}}},
    {"id":"b","name":"","kind":"node","xynode":{"id":"b","type":"text",
     "position":{"x":400,"y":0},"width":260,"data":{"text":"b"}}},
    {"id":"c","name":"","kind":"node","xynode":{"id":"c","type":"blockNote",
     "position":{"x":800,"y":0},"data":{}}},
    {"id":"f","name":"F","kind":"canvas","items":[],"edges":[],
     "xynode":{"id":"f","type":"canvas","position":{"x":0,"y":400},"data":{}}}],
   "edges":[{"id":"ab","source":"a","target":"b","sourceHandle":null,"targetHandle":null}]})");
}

// Edge ids in stored order, used to compare whole edge lists.
std::vector<std::string> EdgeIds(const Json& canvas) {
  std::vector<std::string> out;
  for (const Json& e : canvas["edges"].items()) out.emplace_back(e["id"].AsString());
  return out;
}

// On a missing id it records a failure and returns a static null Json, so the test can carry on.
const Json& EdgeOf(const Json& canvas, std::string_view id) {
  for (const Json& e : canvas["edges"].items()) {
    if (e["id"].AsString() == id) return e;
  }
  static const Json none;
  ADD_FAILURE() << "no edge " << id;
  return none;
}

TEST(ConnectTest, RefusesSelfUnknownAndDuplicateConnections) {
  struct Case {
    std::string why;
    std::string source;
    std::string target;
  };
  // Each case gets a fresh canvas and must leave it as it was.
  const Case refused[] = {
      {"a card to itself", "a", "a"},
      {"an unknown source", "gone", "b"},
      {"an unknown target", "a", "gone"},
      {"the same pair again", "a", "b"},
      {"the same pair the other way", "b", "a"},
  };
  SeededRandom random(1);
  for (const Case& c : refused) {
    Json canvas = Canvas();
    const Json before = canvas;
    EXPECT_FALSE(Connect(&canvas, {c.source, c.target, std::nullopt, std::nullopt}, &random))
        << c.why;
    EXPECT_TRUE(canvas.SameAs(before)) << c.why;
  }

  Json canvas = Canvas();
  // A folder can be a target. Only the source handle is given.
  std::optional<Json> made = Connect(&canvas, {"c", "f", "right", std::nullopt}, &random);
  ASSERT_TRUE(made);
  EXPECT_TRUE(IsCanonicalUuid((*made)["id"].AsString()));
  EXPECT_EQ((*made)["source"].AsString(), "c");
  EXPECT_EQ((*made)["target"].AsString(), "f");  // folders are items of the canvas too
  EXPECT_EQ((*made)["sourceHandle"].AsString(), "right");
  // The absent target handle is stored as an explicit null rather than omitted.
  EXPECT_TRUE((*made)["targetHandle"].is_null());
  EXPECT_TRUE((*made).Has("targetHandle"));
  // The new edge is appended after the fixture's ab edge.
  EXPECT_EQ(canvas["edges"][1], *made);
  // The reverse of an existing connection is refused as a duplicate.
  EXPECT_FALSE(Connect(&canvas, {"f", "c", std::nullopt, std::nullopt}, &random));
}

TEST(UpdateConnectionTest, LabelsAreTrimmedAndArrowsSetOnlyWhenTheyDiffer) {
  Json canvas = Canvas();
  // Returns whether the update changed anything. An error is reported first and then counted as no
  // change.
  auto update = [&](std::optional<std::string> label, std::optional<std::string> arrow) {
    Result<bool> r = UpdateConnection(&canvas, "ab", ConnectionUpdate{label, arrow});
    EXPECT_TRUE(r.ok()) << r.status().message();
    return r.ok() && *r;
  };
  EXPECT_TRUE(update("  depends on \n", std::nullopt));
  EXPECT_EQ(EdgeOf(canvas, "ab")["label"].AsString(), "depends on");
  // The same label again, already trimmed, changes nothing.
  EXPECT_FALSE(update("depends on", std::nullopt));
  // A label of only spaces removes it.
  EXPECT_TRUE(update("   ", std::nullopt));
  EXPECT_FALSE(EdgeOf(canvas, "ab").Has("label"));
  // Removing a label that is already gone changes nothing.
  EXPECT_FALSE(update("", std::nullopt));

  // Absent means `end`: setting `end` changes nothing.
  const Json before = canvas;
  EXPECT_FALSE(update(std::nullopt, "end"));
  EXPECT_TRUE(canvas.SameAs(before));
  // Other data fields are kept.
  canvas.MutableFind("edges")->MutableAt(0).Set("data", J(R"({"kept":1})"));
  EXPECT_TRUE(update(std::nullopt, "both"));
  // The existing member comes first, with arrow added after it.
  EXPECT_EQ(EdgeOf(canvas, "ab")["data"].Dump(), R"({"kept":1,"arrow":"both"})");
  // A single call can change both the label and the arrow, and it reports one change.
  EXPECT_TRUE(update("x", "none"));
  EXPECT_EQ(EdgeOf(canvas, "ab")["data"]["arrow"].AsString(), "none");
  EXPECT_EQ(EdgeOf(canvas, "ab")["label"].AsString(), "x");

  // An unknown id is reported as kNotFound, not as false.
  EXPECT_EQ(UpdateConnection(&canvas, "gone", ConnectionUpdate{"x", std::nullopt}).status().kind(),
            ErrorKind::kNotFound);
}

TEST(RemoveConnectionsTest, RemovesTheNamedOnes) {
  Json canvas = Canvas();
  SeededRandom random(2);
  // Adds a second edge b -> c and keeps its generated id for the final check.
  const std::string bc(
      (*Connect(&canvas, {"b", "c", std::nullopt, std::nullopt}, &random))["id"].AsString());
  const std::vector<std::string> unknown = {"gone"};
  // A list of only unknown ids removes nothing and returns false.
  EXPECT_FALSE(RemoveConnections(&canvas, unknown));
  const std::vector<std::string> ids = {"ab", "gone"};
  // A mix of known and unknown ids removes the known one and returns true.
  EXPECT_TRUE(RemoveConnections(&canvas, ids));
  EXPECT_EQ(EdgeIds(canvas), std::vector<std::string>{bc});
}

// Each table row gives source and target boxes, the sideways flag, and the expected attach points
// and side names. The points are compared for exact equality.
TEST(ConnectionSidesTest, FollowsTheSharedTable) {
  ASSERT_TRUE(Table()["connectionSides"].is_array()) << "missing arrows_and_connections.json";
  for (const Json& c : Table()["connectionSides"].items()) {
    const ConnectionEnds ends =
        ConnectionSides(B(c["source"]), B(c["target"]), c["sideways"].AsBool());
    EXPECT_EQ(ends.source.x, c["from"][0].AsDouble()) << c.Dump();
    EXPECT_EQ(ends.source.y, c["from"][1].AsDouble()) << c.Dump();
    EXPECT_EQ(ends.target.x, c["to"][0].AsDouble()) << c.Dump();
    EXPECT_EQ(ends.target.y, c["to"][1].AsDouble()) << c.Dump();
    EXPECT_EQ(SideName(ends.source_side), c["fromSide"].AsString()) << c.Dump();
    EXPECT_EQ(SideName(ends.target_side), c["toSide"].AsString()) << c.Dump();
  }
}

// HiddenByDependencies returns a sorted set, so the table's hidden list is expected in sorted
// order.
TEST(DependenciesTest, HiddenSetAndCanDependOnFollowTheSharedTable) {
  const Json& table = Table()["dependencies"];
  ASSERT_TRUE(table.is_object());
  std::vector<std::string> want;
  for (const Json& id : table["hidden"].items()) want.emplace_back(id.AsString());
  const auto hidden = HiddenByDependencies(table["canvas"]);
  EXPECT_EQ(std::vector<std::string>(hidden.begin(), hidden.end()), want);
  // Each canDependOn row names a target, a dragged card and whether hanging is allowed.
  for (const Json& c : table["canDependOn"].items()) {
    EXPECT_EQ(CanDependOn(table["canvas"], c["target"].AsString(), c["dragged"].AsString()),
              c["allowed"].AsBool())
        << c.Dump();
  }
}

TEST(DependenciesTest, FoldingHidesTheWholeTreeAndUnfoldingShowsItUnchanged) {
  // The table's canvas starts with x1 folded. The first toggle therefore reports it unfolded and
  // creates nothing, because x1 already has connections.
  Json canvas = Table()["dependencies"]["canvas"];
  SeededRandom random(3);
  // Unfold x1: nothing is hidden.
  Result<DependencyToggle> open = ToggleDependencies(&canvas, "x1", "Dependency", &random);
  ASSERT_TRUE(open.ok());
  EXPECT_FALSE(open->collapsed);
  EXPECT_FALSE(open->created);
  EXPECT_TRUE(HiddenByDependencies(canvas).empty());
  const Json unfolded = canvas;
  // Fold again: its tree, through the sticky, is hidden; the cards themselves are untouched.
  Result<DependencyToggle> fold = ToggleDependencies(&canvas, "x1", "Dependency", &random);
  ASSERT_TRUE(fold.ok());
  EXPECT_TRUE(fold->collapsed);
  EXPECT_EQ(HiddenByDependencies(canvas).size(), 3u);
  // Every item except the first is compared, so only that item may differ after folding.
  for (size_t i = 1; i < canvas["items"].size(); ++i) {
    EXPECT_TRUE(canvas["items"][i].SameAs(unfolded["items"][i]));
  }
  EXPECT_TRUE(canvas["edges"].SameAs(unfolded["edges"]));
  // A third toggle unfolds x1 again and must restore the canvas value exactly.
  EXPECT_TRUE(ToggleDependencies(&canvas, "x1", "Dependency", &random).ok());
  EXPECT_EQ(canvas, unfolded);

  // A folded excerpt reached through a cycle is hidden too.
  Json cycle = Table()["dependencies"]["canvas"];
  // A back edge t1 -> x1 makes x1 reachable from the fold it starts.
  cycle.MutableFind("edges")->PushBack(
      J(R"({"id":"back","source":"t1","target":"x1","sourceHandle":null,"targetHandle":null})"));
  EXPECT_EQ(HiddenByDependencies(cycle).count("x1"), 1u);

  // s1 is not an excerpt and gone is not on the canvas, so the two calls fail with different
  // kinds.
  EXPECT_EQ(ToggleDependencies(&canvas, "s1", "Dependency", &random).status().kind(),
            ErrorKind::kInvalidArgument);
  EXPECT_EQ(ToggleDependencies(&canvas, "gone", "Dependency", &random).status().kind(),
            ErrorKind::kNotFound);
}

TEST(DependenciesTest, AFirstDependencyIsATextCardRightOfTheExcerpt) {
  Json canvas = Table()["dependencies"]["canvas"];
  SeededRandom random(4);
  // x5 is folded but has no connection: the fold is cleared and a card made.
  Result<DependencyToggle> made = ToggleDependencies(&canvas, "x5", "Abhängigkeit", &random);
  // Non-ASCII text must reach the card's data unchanged, as the Dump below shows.
  ASSERT_TRUE(made.ok());
  ASSERT_TRUE(made->created);
  EXPECT_FALSE(made->collapsed);
  const Json& items = canvas["items"];
  // x5 keeps its place at index 6; the new card does not shift existing items.
  const Json& x5 = items[6];
  EXPECT_EQ(x5["id"].AsString(), "x5");
  EXPECT_FALSE(x5["xynode"]["data"].Has("dependenciesCollapsed"));
  // The new card is appended last, and its connection is the last edge.
  const Json& card = items[items.size() - 1];
  EXPECT_EQ(card["id"].AsString(), *made->created);
  EXPECT_EQ(card["xynode"]["type"].AsString(), "text");
  EXPECT_EQ(card["xynode"]["data"].Dump(),
            R"({"text":"Abhängigkeit","size":"md","surface":"card"})");
  // At (0 + 260 + 72, 800), cascaded off the file card that sits exactly there.
  EXPECT_EQ(card["xynode"]["position"].Dump(), R"({"x":364,"y":832})");
  const Json& edge = canvas["edges"][canvas["edges"].size() - 1];
  EXPECT_EQ(edge["source"].AsString(), "x5");
  EXPECT_EQ(edge["target"].AsString(), *made->created);

  // The width: stored, else measured, else 260.
  Json measured = J(R"({"items":[{"id":"x","name":"","kind":"node","xynode":{"id":"x",
    "type":"excerpt","position":{"x":10,"y":20},"measured":{"width":300,"height":90},
    "data":{"text":""}}}],"edges":[]})");
  // This excerpt has only a measured width, so the card goes to 10 + 300 + 72 = 382 at the same y
  // of 20. It is the canvas's second item.
  made = ToggleDependencies(&measured, "x", "Dependency", &random);
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(measured["items"][1]["xynode"]["position"].Dump(), R"({"x":382,"y":20})");
}

// An excerpt t with a child k already right of it, and cards to hang: e (excerpt), s
// (sticky, held by another excerpt o and by a note n), q (an excerpt t is reached from), l
// (locked file).
Json HangCanvas() {
  // t is folded and 260 wide, putting its centre at x 130, so k at x 332 counts as a child right
  // of it. Here s is held by both o and n, and q -> t makes t reachable from q.
  return J(R"({"items":[
    {"id":"t","name":"","kind":"node","xynode":{"id":"t","type":"excerpt",
     "position":{"x":0,"y":0},"width":260,"data":{"text":"","dependenciesCollapsed":true}}},
    {"id":"k","name":"","kind":"node","xynode":{"id":"k","type":"sticky",
     "position":{"x":332,"y":0},"width":200,"height":200,"data":{}}},
    {"id":"e","name":"","kind":"node","xynode":{"id":"e","type":"excerpt",
     "position":{"x":0,"y":900},"width":260,"data":{"text":""}}},
    {"id":"s","name":"","kind":"node","xynode":{"id":"s","type":"sticky",
     "position":{"x":400,"y":900},"width":200,"height":120,"data":{}}},
    {"id":"o","name":"","kind":"node","xynode":{"id":"o","type":"excerpt",
     "position":{"x":800,"y":900},"width":260,"data":{"text":""}}},
    {"id":"n","name":"","kind":"node","xynode":{"id":"n","type":"blockNote",
     "position":{"x":1200,"y":900},"data":{}}},
    {"id":"q","name":"","kind":"node","xynode":{"id":"q","type":"excerpt",
     "position":{"x":1600,"y":900},"width":260,"data":{"text":""}}},
    {"id":"l","name":"","kind":"node","locked":true,"xynode":{"id":"l","type":"file",
     "position":{"x":2000,"y":900},"width":240,"height":88,"data":{}}}],
   "edges":[
    {"id":"tk","source":"t","target":"k","sourceHandle":null,"targetHandle":null},
    {"id":"os","source":"o","target":"s","sourceHandle":null,"targetHandle":null},
    {"id":"ns","source":"n","target":"s","sourceHandle":null,"targetHandle":null},
    {"id":"qt","source":"q","target":"t","sourceHandle":null,"targetHandle":null}]})");
}

// Looks up an item by id in the same way EdgeOf looks up an edge.
const Json& ItemOf(const Json& canvas, std::string_view id) {
  for (const Json& item : canvas["items"].items()) {
    if (item["id"].AsString() == id) return item;
  }
  static const Json none;
  ADD_FAILURE() << "no item " << id;
  return none;
}

TEST(HangCardsTest, AttachesTheAllowedCardsBelowTheExistingChildren) {
  Json canvas = HangCanvas();
  SeededRandom random(5);
  // q is refused because t is reachable from it, l is locked, and the second s is a repeat. That
  // leaves s then e, in dragged order.
  const std::vector<std::string> dragged = {"q", "s", "e", "l", "s"};
  EXPECT_EQ(HangCards(&canvas, "t", dragged, &random), (std::vector<std::string>{"s", "e"}));
  // Stacked right of t (0 + 260 + 72), from below k (0 + 200 + 16), 16 apart.
  EXPECT_EQ(ItemOf(canvas, "s")["xynode"]["position"].Dump(), R"({"x":332,"y":216})");
  EXPECT_EQ(ItemOf(canvas, "e")["xynode"]["position"].Dump(), R"({"x":332,"y":352})");
  // q (t is reached from it) and the locked file stay where they were.
  EXPECT_EQ(ItemOf(canvas, "q")["xynode"]["position"].Dump(), R"({"x":1600,"y":900})");
  EXPECT_EQ(ItemOf(canvas, "l")["xynode"]["position"].Dump(), R"({"x":2000,"y":900})");
  // s left the excerpt o, not the note n; t was unfolded.
  std::vector<std::string> joined;
  for (const Json& e : canvas["edges"].items()) {
    joined.push_back(std::string(e["source"].AsString()) + ">" +
                     std::string(e["target"].AsString()));
  }
  EXPECT_EQ(joined, (std::vector<std::string>{"t>k", "n>s", "q>t", "t>s", "t>e"}));
  // The target's fold flag is erased rather than set to false.
  EXPECT_FALSE(ItemOf(canvas, "t")["xynode"]["data"].Has("dependenciesCollapsed"));
}

TEST(HangCardsTest, NothingWhenNoCardQualifies) {
  SeededRandom random(6);
  const std::vector<std::string> q = {"q"};
  const std::vector<std::string> e = {"e"};
  struct Case {
    std::string why;
    std::string target;
    const std::vector<std::string>* dragged;
  };
  // Each case attaches nothing, so the canvas must stay unchanged. q -> t makes t reachable from
  // q, n is a note, and gone is not on the canvas.
  const Case cases[] = {{"a cycle", "t", &q},
                        {"a note cannot take dependencies", "n", &e},
                        {"unknown target", "gone", &e}};
  for (const Case& c : cases) {
    Json canvas = HangCanvas();
    const Json before = canvas;
    EXPECT_TRUE(HangCards(&canvas, c.target, *c.dragged, &random).empty()) << c.why;
    EXPECT_TRUE(canvas.SameAs(before)) << c.why;
  }
}

}  // namespace
}  // namespace orvane
