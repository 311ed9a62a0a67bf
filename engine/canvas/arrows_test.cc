#include "engine/canvas/arrows.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/canvas/geometry.h"
#include "engine/canvas/testing_arrows_table.h"
#include "engine/core/random.h"
#include "engine/core/test_json.h"

namespace orvane {
namespace {

const Json& Table() { return ArrowsAndConnectionsTable(); }

Point P(const Json& pair) { return Point{pair[0].AsDouble(), pair[1].AsDouble()}; }

std::string Why(const Json& c) { return c.Dump(); }

void ExpectNear(Point got, const Json& want, const std::string& why) {
  EXPECT_NEAR(got.x, want[0].AsDouble(), 1e-9) << why;
  EXPECT_NEAR(got.y, want[1].AsDouble(), 1e-9) << why;
}

TEST(ArrowGeometryTest, ThePartsOwnNumbersComeOutExactly) {
  const ArrowGeometry g = ArrowBox({0, 0}, {100, 0}, 0);
  EXPECT_EQ(g.position.x, -20);
  EXPECT_EQ(g.position.y, -20);
  EXPECT_EQ(g.width, 140);
  EXPECT_EQ(g.height, 40);
  EXPECT_EQ(g.start.x, 20);
  EXPECT_EQ(g.start.y, 20);
  EXPECT_EQ(g.end.x, 120);
  EXPECT_EQ(g.end.y, 20);

  const double bend = BendFromPoint({0, 0}, {100, 0}, {50, 30});
  EXPECT_EQ(bend, 30);
  const Point middle = CurveMidpoint({0, 0}, {100, 0}, bend);
  EXPECT_EQ(middle.x, 50);
  EXPECT_EQ(middle.y, 30);
}

TEST(ArrowGeometryTest, FollowsTheSharedTable) {
  ASSERT_TRUE(Table().is_object()) << "missing or unreadable arrows_and_connections.json";
  for (const Json& c : Table()["curve"].items()) {
    const Point s = P(c["start"]), e = P(c["end"]);
    ExpectNear(CurveControl(s, e, c["bend"].AsDouble()), c["control"], Why(c));
    ExpectNear(CurveMidpoint(s, e, c["bend"].AsDouble()), c["midpoint"], Why(c));
  }
  for (const Json& c : Table()["bendFromPoint"].items()) {
    const Point s = P(c["start"]), e = P(c["end"]), p = P(c["point"]);
    const double bend = BendFromPoint(s, e, p);
    EXPECT_NEAR(bend, c["bend"].AsDouble(), 1e-9) << Why(c);
  }
  for (const Json& c : Table()["handleBend"].items()) {
    EXPECT_EQ(HandleBend(P(c["start"]), P(c["end"]), P(c["pointer"])), c["bend"].AsDouble())
        << Why(c);
  }
  for (const Json& c : Table()["curvedBend"].items()) {
    EXPECT_EQ(CurvedBend(P(c["start"]), P(c["end"])), c["bend"].AsDouble()) << Why(c);
  }
  for (const Json& c : Table()["arrowBox"].items()) {
    const ArrowGeometry g = ArrowBox(P(c["start"]), P(c["end"]), c["bend"].AsDouble());
    ExpectNear(g.position, c["position"], Why(c));
    EXPECT_NEAR(g.width, c["width"].AsDouble(), 1e-9) << Why(c);
    EXPECT_NEAR(g.height, c["height"].AsDouble(), 1e-9) << Why(c);
    ExpectNear(g.start, c["relStart"], Why(c));
    ExpectNear(g.end, c["relEnd"], Why(c));
  }
}

TEST(ArrowGeometryTest, TheBendHandlePassesThroughTheCurvesMiddle) {
  // Wherever the handle is dropped (off the line), the curve's middle lands on the point's
  // projection onto the normal through the middle: dropped on the normal, exactly there.
  const Point s{-40, 10}, e{260, 170};
  for (double along : {-80.0, -7.0, 13.0, 150.0}) {
    const double bend = BendFromPoint(s, e, CurveMidpoint(s, e, along));
    EXPECT_NEAR(bend, along, 1e-9);
  }
}

TEST(ArrowGeometryTest, JsRoundRoundsHalvesUp) {
  struct Case {
    double in;
    double out;
  };
  const Case cases[] = {{0.5, 1},  {-0.5, 0},     {2.5, 3}, {-2.5, -2},
                        {1.4, 1},  {-1.6, -2},    {7, 7},   {0.49999999999999994, 0},
                        {-0.0, 0}, {1e300, 1e300}};
  for (const Case& c : cases) EXPECT_EQ(JsRound(c.in), c.out) << c.in;
}

TEST(BindingAtTest, FollowsTheSharedTable) {
  const Json& table = Table()["bindingAt"];
  ASSERT_TRUE(table.is_object());
  for (const Json& c : table["cases"].items()) {
    std::optional<ArrowBinding> got = BindingAt(table["canvas"], P(c["point"]));
    const Json& want = c["binding"];
    if (want.is_null()) {
      EXPECT_FALSE(got.has_value()) << Why(c) << " bound to " << (got ? got->id : "");
      continue;
    }
    ASSERT_TRUE(got.has_value()) << Why(c);
    EXPECT_EQ(got->id, want["id"].AsString()) << Why(c);
    EXPECT_EQ(got->x, want["x"].AsDouble()) << Why(c);
    EXPECT_EQ(got->y, want["y"].AsDouble()) << Why(c);
  }
}

TEST(BindingAtTest, CollapsedCardsAndFoldersBindByTheBoxTheyShow) {
  const Json canvas = J(R"({"items":[
    {"id":"f","name":"F","kind":"canvas","items":[],"edges":[],
     "xynode":{"id":"f","type":"canvas","position":{"x":0,"y":0},"data":{}}},
    {"id":"c","name":"","kind":"node","collapsed":true,"xynode":{"id":"c","type":"sticky",
     "position":{"x":1000,"y":0},"width":200,"height":200,"data":{}}}],"edges":[]})");
  std::optional<ArrowBinding> folder = BindingAt(canvas, {120, 100});
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->id, "f");
  EXPECT_EQ(folder->x, 0.5);  // 240 x 200
  EXPECT_EQ(folder->y, 0.5);
  // A collapsed card is 268 x 64: a point below that is not on it.
  EXPECT_FALSE(BindingAt(canvas, {1100, 150}));
  EXPECT_EQ(BindingAt(canvas, {1134, 32})->x, 0.5);
}

// A canvas with two stickies, an arrow between them and a loose arrow far away.
//   a: (0, 0) 200 x 200; b: (600, 0) 200 x 200
//   ab: from a's centre to b's centre, bound at both ends, bent by 20
Json BoundCanvas() {
  Json canvas = J(R"({"id":"root","name":"Home","kind":"canvas","edges":[],"items":[
    {"id":"a","name":"","kind":"node","xynode":{"id":"a","type":"sticky",
     "position":{"x":0,"y":0},"width":200,"height":200,"data":{}}},
    {"id":"b","name":"","kind":"node","xynode":{"id":"b","type":"sticky",
     "position":{"x":600,"y":0},"width":200,"height":200,"data":{}}}]})");
  SeededRandom random(3);
  ArrowStyle style;
  style.bend = 20;
  AddArrow(&canvas, {100, 100}, {700, 100}, style, "ab", &random);
  AddArrow(&canvas, {5000, 5000}, {5100, 5000}, ArrowStyle{}, "far", &random);
  return canvas;
}

const Json& ItemOf(const Json& canvas, std::string_view id) {
  for (const Json& item : canvas["items"].items()) {
    if (item["id"].AsString() == id) return item;
  }
  static const Json none;
  ADD_FAILURE() << "no item " << id;
  return none;
}

Json* MutableItemOf(Json* canvas, std::string_view id) {
  Json* items = canvas->MutableFind("items");
  for (size_t i = 0; i < items->size(); ++i) {
    if ((*items)[i]["id"].AsString() == id) return &items->MutableAt(i);
  }
  return nullptr;
}

void MoveCard(Json* canvas, std::string_view id, Point to) {
  Json* item = MutableItemOf(canvas, id);
  item->MutableFind("xynode")->Set("position", Json::Object({{"x", to.x}, {"y", to.y}}));
}

void ExpectPoint(Point got, Point want) {
  EXPECT_DOUBLE_EQ(got.x, want.x);
  EXPECT_DOUBLE_EQ(got.y, want.y);
}

TEST(AddArrowTest, MakesTheItemWhereItWasDrawnAndBindsItsEnds) {
  const Json canvas = BoundCanvas();
  const Json& ab = ItemOf(canvas, "ab");
  EXPECT_EQ(ab["kind"].AsString(), "node");
  EXPECT_EQ(ab["xynode"]["type"].AsString(), "arrow");
  const ArrowGeometry g = ArrowBox({100, 100}, {700, 100}, 20);
  EXPECT_EQ(ab["xynode"]["position"].Dump(), R"({"x":80,"y":80})");
  EXPECT_EQ(ab["xynode"]["width"].AsDouble(), g.width);
  EXPECT_EQ(ab["xynode"]["height"].AsDouble(), g.height);
  EXPECT_EQ(
      ab["xynode"]["data"].Dump(),
      R"({"color":"#1e1e1e","stroke":"bold","dash":"solid","heads":"end",)"
      R"("start":{"x":20,"y":20},"end":{"x":620,"y":20},"bend":20,)"
      R"("startBinding":{"id":"a","x":0.5,"y":0.5},"endBinding":{"id":"b","x":0.5,"y":0.5}})");
  // Nothing under the far arrow: no bindings, and a straight arrow stores no bend.
  EXPECT_EQ(ItemOf(canvas, "far")["xynode"]["data"].Dump(),
            R"({"color":"#1e1e1e","stroke":"bold","dash":"solid","heads":"end",)"
            R"("start":{"x":20,"y":20},"end":{"x":120,"y":20}})");

  // An arrow drawn from a card's corner stays there: arrows do not cascade like new cards.
  Json more = canvas;
  SeededRandom random(4);
  const Json corner = AddArrow(&more, {20, 20}, {20, 400}, ArrowStyle{}, std::nullopt, &random);
  EXPECT_EQ(corner["xynode"]["position"].Dump(), R"({"x":0,"y":0})");
  EXPECT_TRUE(IsCanonicalUuid(corner["id"].AsString()));
  EXPECT_EQ(corner["xynode"]["data"]["startBinding"].Dump(), R"({"id":"a","x":0.1,"y":0.1})");
  EXPECT_FALSE(corner["xynode"]["data"].Has("endBinding"));
}

TEST(MoveArrowTest, RecomputesTheBoxAndReportsNoChangeWhenNothingChanged) {
  Json canvas = BoundCanvas();
  Json* ab = MutableItemOf(&canvas, "ab");
  const Json before = *ab;
  // The same ends and bend: nothing written, the node kept.
  EXPECT_FALSE(MoveArrow(ab, {100, 100}, {700, 100}, 20));
  EXPECT_TRUE(ab->SameAs(before));

  // Straightened: the bend goes, the box shrinks; bindings are not MoveArrow's business.
  EXPECT_TRUE(MoveArrow(ab, {100, 100}, {700, 100}, 0));
  EXPECT_FALSE((*ab)["xynode"]["data"].Has("bend"));
  EXPECT_EQ((*ab)["xynode"]["height"].AsDouble(), 40);
  EXPECT_TRUE((*ab)["xynode"]["data"].Has("startBinding"));
  EXPECT_FALSE(MoveArrow(ab, {100, 100}, {700, 100}, 0));

  // New ends, bent the other way.
  EXPECT_TRUE(MoveArrow(ab, {0, 0}, {100, 0}, -30));
  EXPECT_EQ((*ab)["xynode"]["position"].Dump(), R"({"x":-20,"y":-50})");
  EXPECT_EQ((*ab)["xynode"]["data"]["start"].Dump(), R"({"x":20,"y":50})");
  EXPECT_EQ((*ab)["xynode"]["data"]["bend"].AsDouble(), -30);
  const ArrowPoints points = ArrowPointsOf(*ab);
  ExpectPoint(points.start, {0, 0});
  ExpectPoint(points.end, {100, 0});
  EXPECT_EQ(points.bend, -30);

  Json sticky = ItemOf(canvas, "a");
  EXPECT_FALSE(MoveArrow(&sticky, {0, 0}, {1, 1}, 0));  // not an arrow
}

TEST(RebindArrowTest, ReEvaluatesTheListedEndsOnly) {
  Json canvas = BoundCanvas();
  // The arrow's end dragged off b into empty space.
  const ArrowPoints was = ArrowPointsOf(ItemOf(canvas, "ab"));
  MoveArrow(MutableItemOf(&canvas, "ab"), was.start, {700, 900}, was.bend);
  // Only the start re-bound: it is where it was, so nothing changes.
  EXPECT_FALSE(RebindArrow(&canvas, "ab", ArrowEnds{true, false}));
  EXPECT_EQ(ItemOf(canvas, "ab")["xynode"]["data"]["endBinding"]["id"].AsString(), "b");
  // The end re-bound: nothing under it, the binding goes.
  EXPECT_TRUE(RebindArrow(&canvas, "ab", ArrowEnds{false, true}));
  EXPECT_FALSE(ItemOf(canvas, "ab")["xynode"]["data"].Has("endBinding"));
  EXPECT_EQ(ItemOf(canvas, "ab")["xynode"]["data"]["startBinding"]["id"].AsString(), "a");

  // Dropped on b's corner: bound there.
  MoveArrow(MutableItemOf(&canvas, "ab"), was.start, {790, 190}, was.bend);
  EXPECT_TRUE(RebindArrow(&canvas, "ab"));
  EXPECT_EQ(ItemOf(canvas, "ab")["xynode"]["data"]["endBinding"].Dump(),
            R"({"id":"b","x":0.95,"y":0.95})");
  EXPECT_FALSE(RebindArrow(&canvas, "ab"));  // an equal binding is no change

  // An end bound to a card in the skip list is left, even when it no longer lies on it.
  MoveCard(&canvas, "a", {0, 3000});
  const std::vector<std::string> skip = {"a"};
  EXPECT_FALSE(RebindArrow(&canvas, "ab", ArrowEnds{}, skip));
  EXPECT_TRUE(RebindArrow(&canvas, "ab"));
  EXPECT_FALSE(ItemOf(canvas, "ab")["xynode"]["data"].Has("startBinding"));

  EXPECT_FALSE(RebindArrow(&canvas, "a"));        // not an arrow
  EXPECT_FALSE(RebindArrow(&canvas, "missing"));  // not there
}

TEST(RebindArrowTest, LeavesLockedArrowsAlone) {
  Json canvas = BoundCanvas();
  MutableItemOf(&canvas, "ab")->Set("locked", true);
  MoveCard(&canvas, "b", {600, 3000});
  const Json before = canvas;
  EXPECT_FALSE(RebindArrow(&canvas, "ab"));
  const std::vector<std::string> moved = {"b"};
  EXPECT_TRUE(RerouteArrows(&canvas, moved).empty());
  EXPECT_FALSE(BindLooseArrows(&canvas));
  EXPECT_TRUE(canvas.SameAs(before));
}

TEST(RerouteArrowsTest, BoundEndsFollowTheirCardsAndNothingElseChanges) {
  Json canvas = BoundCanvas();
  const Json far_before = ItemOf(canvas, "far");
  MoveCard(&canvas, "b", {600, 400});
  const std::vector<std::string> moved = {"b"};
  EXPECT_EQ(RerouteArrows(&canvas, moved), std::vector<std::string>{"ab"});
  const ArrowPoints points = ArrowPointsOf(ItemOf(canvas, "ab"));
  ExpectPoint(points.start, {100, 100});  // a did not move
  ExpectPoint(points.end, {700, 500});    // b's centre, where the binding says
  EXPECT_EQ(points.bend, 20);             // the bend is kept
  EXPECT_TRUE(ItemOf(canvas, "far").SameAs(far_before));
  // Once there, rerouting again changes nothing.
  EXPECT_TRUE(RerouteArrows(&canvas, moved).empty());

  // Resized: the end keeps its fractions of the new box.
  Json* b = MutableItemOf(&canvas, "b");
  b->MutableFind("xynode")->Set("width", 400);
  EXPECT_EQ(RerouteArrows(&canvas, moved).size(), 1u);
  ExpectPoint(ArrowPointsOf(ItemOf(canvas, "ab")).end, {800, 500});

  // Collapsed: 268 x 64.
  MutableItemOf(&canvas, "b")->Set("collapsed", true);
  EXPECT_EQ(RerouteArrows(&canvas, moved).size(), 1u);
  ExpectPoint(ArrowPointsOf(ItemOf(canvas, "ab")).end, {734, 432});
}

TEST(RerouteArrowsTest, EndsOfGoneCardsStayAndMovedArrowsAreNotRerouted) {
  Json canvas = BoundCanvas();
  const Json before = canvas;
  // b is gone: its binding is kept and the end stays where it was.
  Json items = Json::Array();
  for (const Json& item : canvas["items"].items()) {
    if (item["id"].AsString() != "b") items.PushBack(item);
  }
  canvas.Set("items", items);
  const std::vector<std::string> gone = {"b"};
  EXPECT_TRUE(RerouteArrows(&canvas, gone).empty());
  EXPECT_EQ(ItemOf(canvas, "ab")["xynode"]["data"]["endBinding"]["id"].AsString(), "b");

  // The arrow moved with its cards (all three dragged): the arrow is not re-placed.
  canvas = before;
  MoveCard(&canvas, "a", {0, 100});
  MoveCard(&canvas, "b", {600, 100});
  MoveCard(&canvas, "ab", {80, 180});
  const std::vector<std::string> all = {"a", "b", "ab"};
  EXPECT_TRUE(RerouteArrows(&canvas, all).empty());
  ExpectPoint(ArrowPointsOf(ItemOf(canvas, "ab")).end, {700, 200});
}

TEST(BindLooseArrowsTest, AttachesArrowsWithoutAnyBinding) {
  Json canvas = BoundCanvas();
  // A card appears under the far arrow's start; a half-bound arrow is not loose.
  Json card = ItemOf(canvas, "a");
  card.Set("id", "c");
  card.MutableFind("xynode")->Set("id", "c");
  card.MutableFind("xynode")->Set("position", Json::Object({{"x", 4850}, {"y", 4900}}));
  Json* items = canvas.MutableFind("items");
  items->Insert(0, card);
  Json* ab = MutableItemOf(&canvas, "ab");
  ab->MutableFind("xynode")->MutableFind("data")->Erase("endBinding");
  const Json ab_before = ItemOf(canvas, "ab");

  EXPECT_TRUE(BindLooseArrows(&canvas));
  EXPECT_EQ(ItemOf(canvas, "far")["xynode"]["data"]["startBinding"].Dump(),
            R"({"id":"c","x":0.75,"y":0.5})");
  EXPECT_FALSE(ItemOf(canvas, "far")["xynode"]["data"].Has("endBinding"));
  EXPECT_TRUE(ItemOf(canvas, "ab").SameAs(ab_before));
  EXPECT_FALSE(BindLooseArrows(&canvas));
}

TEST(ArrowQueriesTest, TouchingAndBoundPairs) {
  Json canvas = BoundCanvas();
  SeededRandom random(5);
  // Bound at both ends to the same card: not a pair.
  AddArrow(&canvas, {10, 10}, {150, 150}, ArrowStyle{}, "self", &random);
  // Bound at one end only.
  AddArrow(&canvas, {750, 50}, {2000, 50}, ArrowStyle{}, "half", &random);
  const std::vector<std::string> b = {"b"};
  EXPECT_EQ(ArrowsTouching(canvas, b), (std::vector<std::string>{"ab", "half"}));
  const std::vector<std::string> none = {"far"};
  EXPECT_TRUE(ArrowsTouching(canvas, none).empty());
  EXPECT_EQ(BoundPairs(canvas), (std::vector<std::pair<std::string, std::string>>{{"a", "b"}}));
}

// The arrows a full walk finds.
std::vector<size_t> WalkArrows(const Json& canvas) {
  std::vector<size_t> out;
  for (size_t i = 0; i < canvas["items"].size(); ++i) {
    if (IsArrow(canvas["items"][i])) out.push_back(i);
  }
  return out;
}

TEST(ArrowIndexTest, AgreesWithAFullWalkThroughEveryKindOfEdit) {
  std::mt19937 rng(11);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  int next_id = 0;
  auto make = [&](bool arrow) {
    const std::string id = "i" + std::to_string(next_id++);
    return J(R"({"id":")" + id + R"(","name":"","kind":"node","xynode":{"id":")" + id +
             R"(","type":")" + (arrow ? "arrow" : "sticky") +
             R"(","position":{"x":0,"y":0},"width":10,"height":10,"data":{}}})");
  };
  Json canvas = J(R"({"id":"root","name":"Home","kind":"canvas","items":[],"edges":[]})");
  for (int i = 0; i < 40; ++i) canvas.MutableFind("items")->PushBack(make(i % 3 == 0));
  ArrowIndex index;
  Json held;  // a snapshot, as the store and the undo history keep them
  for (int step = 0; step < 2000; ++step) {
    if (pick(3) == 0) held = canvas;
    Json* items = canvas.MutableFind("items");
    const size_t n = items->size();
    switch (pick(7)) {
      case 0:  // a new card or arrow, on top or anywhere
        items->Insert(pick(2) == 0 ? n : pick(n + 1), make(pick(2) == 0));
        break;
      case 1:  // removed
        if (n > 0) items->EraseAt(pick(n));
        break;
      case 2:  // a card turned into an arrow or back, in place
        if (n > 0) {
          Json& item = items->MutableAt(pick(n));
          const bool arrow = IsArrow(item);
          item.MutableFind("xynode")->Set("type", arrow ? "sticky" : "arrow");
        }
        break;
      case 3:  // restacked
        if (n > 1) {
          const size_t from = pick(n);
          Json moving = (*items)[from];
          items->EraseAt(from);
          items->Insert(pick(n), moving);
        }
        break;
      case 4:  // moved, its kind unchanged
        if (n > 0) {
          items->MutableAt(pick(n)).MutableFind("xynode")->Set(
              "position", Json::Object({{"x", static_cast<double>(step)}, {"y", 0}}));
        }
        break;
      case 5:  // the same content in new nodes (an undo merged from a copy, a reload)
        canvas = *DeepCopy(canvas);
        break;
      default:  // nothing
        break;
    }
    ASSERT_EQ(index.Arrows(canvas), WalkArrows(canvas)) << "step " << step;
  }
  // Another document's canvas with the same id shares no nodes: found afresh.
  Json other = J(R"({"id":"root","name":"Home","kind":"canvas","items":[],"edges":[]})");
  other.MutableFind("items")->PushBack(make(true));
  EXPECT_EQ(index.Arrows(other), std::vector<size_t>{0});
}

TEST(ArrowIndexTest, ReroutingWithTheIndexGivesWhatAFullWalkGives) {
  Json plain = BoundCanvas();
  ArrowIndex index;
  Json indexed = plain;
  const std::vector<std::string> moved = {"b"};
  for (double y : {400.0, 0.0, 250.0}) {
    MoveCard(&plain, "b", {600, y});
    MoveCard(&indexed, "b", {600, y});
    EXPECT_EQ(RerouteArrows(&indexed, moved, &index), RerouteArrows(&plain, moved));
    EXPECT_EQ(indexed, plain);
  }
  MutableItemOf(&plain, "ab")->MutableFind("xynode")->MutableFind("data")->Erase("endBinding");
  MutableItemOf(&plain, "ab")->MutableFind("xynode")->MutableFind("data")->Erase("startBinding");
  indexed = plain;
  EXPECT_EQ(BindLooseArrows(&indexed, &index), BindLooseArrows(&plain));
  EXPECT_EQ(indexed, plain);
  EXPECT_TRUE(ItemOf(indexed, "ab")["xynode"]["data"].Has("endBinding"));
}

}  // namespace
}  // namespace orvane
