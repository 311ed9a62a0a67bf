/*
 * Tests section behaviour on a canvas: which items a section holds, which section is smallest at a
 * point, how sections fit their members, and how wrapping, moving and arranging cards keep
 * sections and cards in step. The first tests read their cases from a shared JSON table. ItemOf
 * turns each row into an item record, and a failure prints the row's why text. The later tests
 * build small canvases with CanvasOf, run one operation and check positions and frames worked out
 * by hand. The last test checks that one reused SectionIndex gives the same section positions as a
 * plain scan after each edit in a chain of edits.
 */
#include "engine/canvas/sections.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "engine/canvas/items.h"
#include "engine/core/random.h"
#include "engine/storage/document.h"

namespace orvane {
namespace {

// The shared table of membership and fit cases (also read by the interface's tests).
const Json& Table() {
  // Parsed once, on first use. A missing or unparsable file gives an empty Json instead of failing
  // here.
  static const Json table = [] {
    // ORVANE_CANVAS_TESTDATA is a macro that gives the directory holding the table file.
    std::ifstream in(std::string(ORVANE_CANVAS_TESTDATA) + "/sections_and_folders.json");
    std::stringstream text;
    text << in.rdbuf();
    Result<Json> parsed = ParseJson(text.str());
    return parsed.ok() ? *parsed : Json();
  }();
  return table;
}

// An item record from a table row {id, type, x, y, width, height, locked?, fit?, collapsed?}.
Json ItemOf(const Json& row) {
  const std::string id(row["id"].AsString());
  // Folders become nested canvases: both the kind and the xynode type are canvas, and they get the
  // empty items and edges lists set below.
  const bool folder = row["type"].AsString() == "folder";
  // The measured size repeats width and height, so the declared size and the measured size agree.
  Json size = Json::Object({{"width", row["width"]}, {"height", row["height"]}});
  Json data = Json::Object();
  // fit, locked and collapsed are written only when true, so a row without them gives a record
  // that lacks those keys rather than one that holds false.
  if (row["fit"].AsBool()) data.Set("fit", true);
  Json xynode = Json::Object({{"id", id},
                              {"type", folder ? "canvas" : row["type"].AsString()},
                              {"position", Json::Object({{"x", row["x"]}, {"y", row["y"]}})},
                              {"width", row["width"]},
                              {"height", row["height"]},
                              {"measured", size},
                              {"data", data}});
  Json item = Json::Object(
      {{"id", id}, {"name", ""}, {"kind", folder ? "canvas" : "node"}, {"xynode", xynode}});
  if (folder) {
    item.Set("items", Json::Array());
    item.Set("edges", Json::Array());
  }
  if (row["locked"].AsBool()) item.Set("locked", true);
  if (row["collapsed"].AsBool()) item.Set("collapsed", true);
  return item;
}

// Builds a canvas items list from table rows and keeps their order.
Json ItemsOf(const Json& rows) {
  Json out = Json::Array();
  for (const Json& row : rows.items()) out.PushBack(ItemOf(row));
  return out;
}

// Reads a JSON array of strings into a vector so it can be compared with the id lists the
// functions return.
std::vector<std::string> Strings(const Json& list) {
  std::vector<std::string> out;
  for (const Json& v : list.items()) out.emplace_back(v.AsString());
  return out;
}

// Boxes are compared as [x, y, width, height] arrays, the shape the table uses for frames.
Json BoxJson(const Box& b) { return Json::Array({b.x, b.y, b.width, b.height}); }

// Makes a canvas with id c and replaces its items list with the given items.
Json Canvas(Json items) {
  CanvasOptions options;
  options.id = "c";
  Json canvas = CreateCanvas(options, nullptr);
  canvas.Set("items", std::move(items));
  return canvas;
}

// Linear search by id. Returns a pointer into canvas, or null when no item has that id.
const Json* Find(const Json& canvas, std::string_view id) {
  for (const Json& item : canvas["items"].items()) {
    if (item["id"].AsString() == id) return &item;
  }
  return nullptr;
}

// Dereferences the result of Find without a check, so the id must be on the canvas.
Point At(const Json& canvas, std::string_view id) {
  const Json& p = (*Find(canvas, id))["xynode"]["position"];
  return Point{p["x"].AsDouble(), p["y"].AsDouble()};
}

TEST(SectionsTableTest, Contains) {
  // With an empty table the loops below would run no cases, so this check is what reports a
  // missing or broken data file.
  ASSERT_TRUE(Table()["contains"].size() > 0);
  for (const Json& c : Table()["contains"].items()) {
    EXPECT_EQ(SectionContains(ItemOf(c["section"]), ItemOf(c["item"])), c["contains"].AsBool())
        << c["why"].AsString();
  }
}

TEST(SectionsTableTest, SmallestSection) {
  for (const Json& c : Table()["smallest"].items()) {
    // Each case checks two lookups, one by point and one by item. Both compare only the id of the
    // returned record with the table's expected value.
    const Json items = ItemsOf(c["items"]);
    const Json at =
        SmallestSectionAt(items, Point{c["point"][0].AsDouble(), c["point"][1].AsDouble()});
    EXPECT_EQ(at["id"], c["at"]) << c["why"].AsString();
    const Json* item = Find(Canvas(items), c["item"].AsString());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(SmallestSectionOf(items, *item)["id"], c["of"]) << c["why"].AsString();
  }
}

TEST(SectionsTableTest, MembersAndArrangeable) {
  for (const Json& c : Table()["members"].items()) {
    EXPECT_EQ(SectionMembers(ItemsOf(c["items"]), c["section"].AsString()), Strings(c["members"]))
        << c["why"].AsString();
  }
  for (const Json& c : Table()["arrangeable"].items()) {
    EXPECT_EQ(Arrangeable(ItemsOf(c["items"]), Strings(c["ids"])), Strings(c["arrangeable"]))
        << c["why"].AsString();
  }
}

TEST(SectionsTableTest, MemberOffsetsAndSectionsInside) {
  for (const Json& c : Table()["memberOffsets"].items()) {
    Json got = Json::Array();
    // Offsets become JSON objects so the whole list, order included, is compared with the table in
    // one check.
    for (const MemberOffset& o : MemberOffsets(ItemsOf(c["items"]), Strings(c["moved"]))) {
      got.PushBack(
          Json::Object({{"section", o.section}, {"member", o.member}, {"dx", o.dx}, {"dy", o.dy}}));
    }
    EXPECT_EQ(got, c["offsets"]) << c["why"].AsString();
  }
  for (const Json& c : Table()["sectionsInside"].items()) {
    const Json& a = c["area"];
    // The first field of Box is a string id, left empty for a bare area.
    const Box area{"", a[0].AsDouble(), a[1].AsDouble(), a[2].AsDouble(), a[3].AsDouble()};
    EXPECT_EQ(SectionsInside(ItemsOf(c["items"]), area), Strings(c["sections"]))
        << c["why"].AsString();
  }
}

TEST(SectionsTableTest, FitBox) {
  for (const Json& c : Table()["fitBox"].items()) {
    std::vector<Box> boxes;
    for (const Json& b : c["boxes"].items()) {
      boxes.push_back(Box{"", b[0].AsDouble(), b[1].AsDouble(), b[2].AsDouble(), b[3].AsDouble()});
    }
    EXPECT_EQ(BoxJson(FitBox(boxes)), c["box"]) << c["why"].AsString();
  }
}

TEST(SectionsTableTest, UpdateFitSections) {
  for (const Json& c : Table()["updateFit"].items()) {
    const std::string why(c["why"].AsString());
    Json canvas = Canvas(ItemsOf(c["items"]));
    // A copy taken before the update. When the case expects no change, the canvas must still be
    // SameAs this copy.
    const Json before = canvas;
    // std::less<> makes the set transparent, so it can be searched with string_view keys.
    std::set<std::string, std::less<>> skip;
    for (const std::string& id : Strings(c["skip"])) skip.insert(id);
    EXPECT_EQ(UpdateFitSections(&canvas, skip), c["changed"].AsBool()) << why;
    if (!c["changed"].AsBool()) {
      EXPECT_TRUE(canvas.SameAs(before)) << why;
    }
    // frames lists expected bounds only for the ids a case cares about. Each one is read back
    // through ItemBounds.
    for (const auto& [id, frame] : c["frames"].members()) {
      const std::optional<Box> box = ItemBounds(*Find(canvas, id));
      ASSERT_TRUE(box) << why;
      EXPECT_EQ(BoxJson(*box), frame) << why << ": " << id;
    }
    const std::vector<std::string> fit = Strings(c["fit"]);
    // Each section's fit flag must match whether it is in the fit list, so a flag set or cleared
    // on the wrong section fails.
    for (const Json& item : canvas["items"].items()) {
      if (!IsSection(item)) continue;
      const bool want = std::find(fit.begin(), fit.end(), item["id"].AsString()) != fit.end();
      EXPECT_EQ(item["xynode"]["data"]["fit"].AsBool(), want) << why << ": " << item["id"].Dump();
    }
  }
}

// A canvas from compact rows: id, type, x, y, width, height, locked.
struct Row {
  // The field order matches the brace rows in the tests below. locked defaults to false, so most
  // rows leave it out.
  std::string id;
  std::string type;
  double x, y, width, height;
  bool locked = false;
};
Json CanvasOf(const std::vector<Row>& rows) {
  Json items = Json::Array();
  for (const Row& r : rows) {
    // locked is always passed here, but ItemOf writes it only when true.
    Json row = Json::Object({{"id", r.id},
                             {"type", r.type},
                             {"x", r.x},
                             {"y", r.y},
                             {"width", r.width},
                             {"height", r.height},
                             {"locked", r.locked}});
    items.PushBack(ItemOf(row));
  }
  return Canvas(std::move(items));
}

TEST(WrapInSectionTest, FramesTheCardsAndGoesBeneathEverything) {
  Json canvas = Canvas(Json::Array());
  SeededRandom random(1);
  AddOptions note;
  // The note is placed at (0, 0) with exact set, so the expected frame below is measured from the
  // origin.
  note.position = Point{0, 0};
  note.exact = true;
  const std::string note_id(AddNoteCard(&canvas, note, &random)["id"].AsString());
  // The missing id adds nothing, and a name made only of spaces falls back to the default Section.
  Json section =
      WrapInSection(&canvas, {{note_id, "missing"}, std::nullopt, "  ", "Section"}, &random);
  // The frame starts 40 to the left of the card at the origin and 56 above it. These are the same
  // margins as the inner area in the later tests.
  EXPECT_EQ(BoxJson(*ItemBounds(section)), Json::Array({-40, -56, 240, 322}));
  EXPECT_EQ(section["name"].AsString(), "Section");
  EXPECT_EQ(section["xynode"]["data"], Json::Object());
  // The new section is inserted first in the items list, so it lies beneath the card. Only one
  // item was added.
  EXPECT_EQ(canvas["items"][0]["id"], section["id"]);
  EXPECT_EQ(canvas["items"].size(), 2u);
  EXPECT_TRUE(SectionContains(section, canvas["items"][1]));

  // Nothing with a box to wrap: the default frame at the given corner, named as asked.
  Json empty =
      WrapInSection(&canvas, {{"missing"}, Point{500, 600}, " Ideas ", "Section"}, &random);
  EXPECT_EQ(BoxJson(*ItemBounds(empty)), Json::Array({500, 600, 720, 480}));
  EXPECT_EQ(empty["name"].AsString(), "Ideas");
  EXPECT_EQ(canvas["items"][0]["id"], empty["id"]);
}

TEST(SectionMovesTest, MembersFollowTheirSectionAndCardsMovedThemselvesKeepTheirPlace) {
  // s holds inner, a, locked and moved-too. inner, nested in s, holds b. out lies outside every
  // section.
  const Json canvas = CanvasOf({{"s", "section", 0, 0, 600, 400},
                                {"inner", "section", 300, 100, 300, 300},
                                {"a", "sticky", 40, 56, 100, 100},
                                {"b", "sticky", 400, 200, 100, 100},
                                {"locked", "sticky", 200, 56, 100, 100, true},
                                {"moved-too", "sticky", 40, 200, 100, 100},
                                {"out", "sticky", 900, 0, 100, 100}});
  const Json& items = canvas["items"];
  const std::vector<std::string> moved = {"s", "moved-too"};
  const std::vector<MemberOffset> offsets = MemberOffsets(items, moved);
  // s is moved by (1000, 500). moved-too was given its own new position.
  std::map<std::string, Point, std::less<>> positions = {{"s", {1000, 500}}, {"moved-too", {0, 0}}};
  FollowSections(offsets, &positions);
  // The nested section and the card inside both follow the outer one; a card moved itself keeps
  // its own position.
  const std::map<std::string, std::pair<double, double>> want = {{"s", {1000, 500}},
                                                                 {"inner", {1300, 600}},
                                                                 {"a", {1040, 556}},
                                                                 {"b", {1400, 700}},
                                                                 {"moved-too", {0, 0}}};
  // A size of 5 means neither the locked card nor the card outside gets an entry: neither follows
  // s.
  ASSERT_EQ(positions.size(), want.size());
  for (const auto& [id, p] : want) {
    EXPECT_EQ(positions[id].x, p.first) << id;
    EXPECT_EQ(positions[id].y, p.second) << id;
  }
  // The given ids come first in their own order, then the members of s in item order. b is not
  // repeated and the locked card is left out.
  EXPECT_EQ(WithSectionMembers(items, std::vector<std::string>{"b", "s"}),
            (std::vector<std::string>{"b", "s", "inner", "a", "moved-too"}));
}

TEST(ArrangeInSectionsTest, KeepInSectionsShiftsTheGroupAndGrowsTheSection) {
  struct Case {
    std::string why;
    Point planned_a;  // card a is 100 x 100, card b 100 x 100 at a + (200, 0)
    Point want_a;
    Size want_section;
  };
  // The section is at (0, 0), 400 x 300: inner area x 40..360, y 56..260.
  const Case cases[] = {
      {"inside already", {50, 60}, {50, 60}, {400, 300}},
      {"past the left edge: shifted right", {0, 100}, {40, 100}, {400, 300}},
      {"past the right edge: shifted left", {150, 100}, {60, 100}, {400, 300}},
      {"past the bottom: shifted up", {40, 250}, {40, 160}, {400, 300}},
      {"far to the left: shifted right all the way", {-500, 60}, {40, 60}, {400, 300}},
  };
  // Worked case: planning a at (150, 100) puts b's right edge at 450, which is 90 past the inner
  // limit of 360. Both cards shift left by 90, so a lands at 60. In the bottom case a's group ends
  // at 350, 90 past 260, so a moves up to 160.
  for (const Case& c : cases) {
    Json canvas = CanvasOf({{"s", "section", 0, 0, 400, 300},
                            {"a", "sticky", 0, 0, 100, 100},
                            {"b", "sticky", 0, 0, 100, 100}});
    // b is planned 200 to the right of a, so the pair moves as one group and keeps that gap.
    std::map<std::string, Point, std::less<>> positions = {
        {"a", c.planned_a}, {"b", {c.planned_a.x + 200, c.planned_a.y}}};
    KeepInSections(&canvas, {{"a", "s"}, {"b", "s"}}, &positions);
    EXPECT_EQ(positions["a"].x, c.want_a.x) << c.why;
    EXPECT_EQ(positions["a"].y, c.want_a.y) << c.why;
    EXPECT_EQ(positions["b"].x, c.want_a.x + 200) << c.why;
    const std::optional<Box> s = ItemBounds(*Find(canvas, "s"));
    EXPECT_EQ(s->width, c.want_section.width) << c.why;
    EXPECT_EQ(s->height, c.want_section.height) << c.why;
  }
  // A group too large for the section: it grows to hold the group with the margin.
  Json canvas = CanvasOf({{"s", "section", 0, 0, 400, 300},
                          {"a", "sticky", 0, 0, 500, 400},
                          {"locked", "section", 1000, 0, 400, 300, true},
                          {"b", "sticky", 0, 0, 500, 400}});
  // a goes to the inner corner (40, 56). s grows to 40 + 500 + 40 = 580 wide and 56 + 400 + 40 =
  // 496 high.
  std::map<std::string, Point, std::less<>> positions = {{"a", {100, 100}}, {"b", {2000, 0}}};
  EXPECT_TRUE(KeepInSections(&canvas, {{"a", "s"}, {"b", "locked"}}, &positions));
  EXPECT_EQ(positions["a"].x, 40);
  EXPECT_EQ(positions["a"].y, 56);
  EXPECT_EQ(BoxJson(*ItemBounds(*Find(canvas, "s"))), Json::Array({0, 0, 580, 496}));
  // A locked section is not grown, though its cards are shifted in.
  EXPECT_EQ(BoxJson(*ItemBounds(*Find(canvas, "locked"))), Json::Array({1000, 0, 400, 300}));
  // b is shifted to the inner left edge of the locked section, 1000 + 40.
  EXPECT_EQ(positions["b"].x, 1040);
}

TEST(ArrangeInSectionsTest, KeepingSectionsIsTheSmallestSectionNotArrangedItself) {
  const Json items = CanvasOf({{"outer", "section", 0, 0, 1000, 1000},
                               {"inner", "section", 100, 100, 400, 400},
                               {"a", "sticky", 200, 200, 100, 100},
                               {"b", "sticky", 700, 700, 100, 100},
                               {"c", "sticky", 2000, 0, 100, 100}})["items"];
  using Map = std::map<std::string, std::string, std::less<>>;
  // a lies in both sections and is kept by inner, the smallest one. b lies only in outer. c lies
  // in neither and gets no entry.
  EXPECT_EQ(KeepingSections(items, std::vector<std::string>{"a", "b", "c"}),
            (Map{{"a", "inner"}, {"b", "outer"}}));
  // The inner section arranged with the cards: a card in it stays in the outer one, and so
  // does the inner section itself.
  EXPECT_EQ(KeepingSections(items, std::vector<std::string>{"inner", "a"}),
            (Map{{"a", "outer"}, {"inner", "outer"}}));
}

TEST(ArrangeInSectionsTest, PushOutOfSectionsMovesTheGroupLeftOrDown) {
  const Json items = CanvasOf({{"s", "section", 500, 0, 400, 300},
                               {"arranged", "section", 0, 1000, 400, 300},
                               {"a", "sticky", 0, 0, 100, 100},
                               {"b", "sticky", 0, 0, 100, 100}})["items"];
  const std::vector<std::string> arranged = {"arranged", "a", "b"};
  const std::vector<std::string> cards = {"a", "b"};
  // The obstacle starts right of the group's left edge: left, 24 clear of it.
  std::map<std::string, Point, std::less<>> left = {{"a", {300, 100}}, {"b", {450, 100}}};
  // The group spans x 300..550 and overlaps s at 500..900. It moves left until its right edge is
  // 24 short of 500, a shift of 74, so a goes from 300 to 226.
  PushOutOfSections(items, arranged, cards, &left);
  EXPECT_EQ(left["b"].x + 100, 500 - 24);
  EXPECT_EQ(left["a"].x, 226);
  EXPECT_EQ(left["a"].y, 100);
  // The group starts inside the obstacle: down, 24 below it.
  std::map<std::string, Point, std::less<>> down = {{"a", {600, 100}}, {"b", {750, 250}}};
  // a at x 600 is already past the left edge of s, so the group moves down instead. a's top goes
  // to 300 + 24 = 324, a shift of 224 that takes b from 250 to 474.
  PushOutOfSections(items, arranged, cards, &down);
  EXPECT_EQ(down["a"].y, 324);
  EXPECT_EQ(down["b"].y, 474);
  EXPECT_EQ(down["a"].x, 600);
  // Arranged sections are no obstacles; touching is no overlap.
  std::map<std::string, Point, std::less<>> clear = {{"a", {0, 1000}}, {"b", {400, 0}}};
  // a sits inside the arranged section, which is not an obstacle. b spans 400..500 and meets the
  // left edge of s at 500 without overlapping it.
  PushOutOfSections(items, arranged, cards, &clear);
  EXPECT_EQ(clear["a"].x, 0);
  EXPECT_EQ(clear["b"].x, 400);
}

TEST(ArrangeInSectionsTest, LayoutPerSectionStacksSectionsThatNowOverlap) {
  Json canvas = CanvasOf({{"top", "section", 0, 0, 400, 300},
                          {"a", "sticky", 40, 56, 100, 100},
                          {"b", "sticky", 200, 56, 100, 100},
                          {"d", "sticky", 40, 200, 100, 100},
                          {"below", "section", 0, 400, 400, 300},
                          {"c", "sticky", 40, 456, 100, 100}});
  // A column layout: the cards one under the other from the first one's corner, 48 apart.
  const BoxLayout column = [](std::span<const Box> boxes) {
    // Reads boxes[0], so it needs at least one box.
    std::vector<Point> out;
    double y = boxes[0].y;
    for (const Box& b : boxes) {
      out.push_back(Point{boxes[0].x, y});
      y += b.height + 48;
    }
    return out;
  };
  // Worked layout: a stays at (40, 56), b goes to (40, 204) and d to (40, 352). The section is
  // reframed to 40 + 100 + 40 = 180 wide and 352 + 100 + 40 = 492 high.
  const std::vector<std::string> moved =
      LayoutPerSection(&canvas, {{"top", {"a", "b", "d"}}}, column);
  // The top section was framed around its column and now reaches below y = 400: the lower
  // section moves down 48 below it, with its card.
  EXPECT_EQ(BoxJson(*ItemBounds(*Find(canvas, "top"))), Json::Array({0, 0, 180, 492}));
  EXPECT_EQ(At(canvas, "b").x, 40);
  EXPECT_EQ(At(canvas, "d").y, 352);
  // below moves from 400 to 492 + 48 = 540. That shift of 140 carries c from 456 to 596.
  EXPECT_EQ(At(canvas, "below").y, 540);
  EXPECT_EQ(At(canvas, "c").y, 596);
  std::set<std::string> got(moved.begin(), moved.end());
  // a kept its position and is not reported. top is reported because its frame changed.
  EXPECT_EQ(got, (std::set<std::string>{"top", "b", "d", "below", "c"}));
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// The edits apply in sequence to the same canvas. Each case starts from the result of the one
// before, so the index must keep up with every kind of change.
TEST(SectionIndexTest, AnswersAsAWalkOverEveryItemWouldAfterEachKindOfEdit) {
  Json canvas = CanvasOf({{"a", "sticky", 0, 0, 100, 100},
                          {"s", "section", 0, 0, 400, 400},
                          {"b", "sticky", 500, 0, 100, 100}});
  SectionIndex index;
  // The reference answer: the position of every section item, found by scanning the whole list.
  auto walk = [](const Json& c) {
    std::vector<size_t> out;
    for (size_t i = 0; i < c["items"].size(); ++i) {
      if (IsSection(c["items"][i])) out.push_back(i);
    }
    return out;
  };
  SeededRandom random(3);
  const std::vector<std::pair<std::string, std::function<void(Json*)>>> edits = {
      {"nothing", [](Json*) {}},
      {"a card moved in place",
       [](Json* c) {
         ApplyPositions(c, {{"a", Point{10, 10}}});
       }},
      {"a section wrapped in front",
       [&](Json* c) {
         // The new section is inserted at the front, which shifts every other item's position by
         // one.
         WrapInSection(c, {{"b"}, std::nullopt, "", "Section"}, &random);
       }},
      {"a card in the middle replaced by a section",
       [](Json* c) {
         // After the wrap the items are the new section, a, s and b, so position 3 is card b,
         // which now becomes a section.
         Json& item = c->MutableFind("items")->MutableAt(3);
         item.MutableFind("xynode")->Set("type", "section");
       }},
      {"a section removed", [](Json* c) { RemoveItems(c, {"s"}); }},
      {"a card appended",
       [](Json* c) {
         Json row = Json::Object(
             {{"id", "z"}, {"type", "sticky"}, {"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}});
         c->MutableFind("items")->PushBack(ItemOf(row));
       }},
  };
  for (const auto& [why, edit] : edits) {
    const Json held = canvas;  // the previous snapshot stays shared, as the store's does
    edit(&canvas);
    // The two are compared as position lists, so an index that keeps stale positions after an
    // insertion or removal fails.
    EXPECT_EQ(index.Sections(canvas), walk(canvas)) << why;
  }
}

}  // namespace
}  // namespace orvane
