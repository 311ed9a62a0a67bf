#include "engine/canvas/geometry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/test_json.h"

namespace orvane {
namespace {

Box B(double x, double y, double w, double h) { return Box{"b", x, y, w, h}; }

void ExpectPoint(Point got, Point want) {
  EXPECT_DOUBLE_EQ(got.x, want.x);
  EXPECT_DOUBLE_EQ(got.y, want.y);
}

TEST(ItemBoundsTest, FollowsEachKindsSizeRule) {
  struct Case {
    std::string name;
    std::string item;
    std::optional<Box> want;
  };
  const Case cases[] = {
      {"note card has a fixed size",
       R"({"id":"n","kind":"node","xynode":{"type":"blockNote","position":{"x":5,"y":6},
           "width":999,"height":999}})",
       Box{"n", 5, 6, 160, 226}},
      {"folder card",
       R"({"id":"f","kind":"canvas","items":[],"edges":[],
           "xynode":{"type":"canvas","position":{"x":1,"y":2}}})",
       Box{"f", 1, 2, 240, 200}},
      {"study canvas has none",
       R"({"id":"s","kind":"canvas","studyForFileId":"x","items":[],"edges":[],
           "xynode":{"type":"canvas","position":{"x":1,"y":2}}})",
       std::nullopt},
      {"collapsed card",
       R"({"id":"c","kind":"node","xynode":{"type":"sticky","position":{"x":0,"y":0},
           "width":200,"height":200},"collapsed":true})",
       Box{"c", 0, 0, 268, 64}},
      {"stored size wins over measured",
       R"({"id":"k","kind":"node","xynode":{"type":"sticky","position":{"x":0,"y":0},
           "width":210,"height":220,"measured":{"width":1,"height":1}}})",
       Box{"k", 0, 0, 210, 220}},
      {"measured size when none is stored",
       R"({"id":"k","kind":"node","xynode":{"type":"link","position":{"x":0,"y":0},
           "measured":{"width":300,"height":88}}})",
       Box{"k", 0, 0, 300, 88}},
      {"text ignores a stored height and falls back to 56",
       R"({"id":"t","kind":"node","xynode":{"type":"text","position":{"x":0,"y":0},
           "width":260,"height":500}})",
       Box{"t", 0, 0, 260, 56}},
      {"excerpt falls back to 96",
       R"({"id":"e","kind":"node","xynode":{"type":"excerpt","position":{"x":0,"y":0},
           "width":260}})",
       Box{"e", 0, 0, 260, 96}},
      {"zero width gives none",
       R"({"id":"z","kind":"node","xynode":{"type":"sticky","position":{"x":0,"y":0},
           "width":0,"height":200}})",
       std::nullopt},
      {"missing height gives none",
       R"({"id":"z","kind":"node","xynode":{"type":"image","position":{"x":0,"y":0},
           "width":10}})",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Box> got = ItemBounds(J(c.item));
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_EQ(got->id, c.want->id);
    EXPECT_DOUBLE_EQ(got->x, c.want->x);
    EXPECT_DOUBLE_EQ(got->y, c.want->y);
    EXPECT_DOUBLE_EQ(got->width, c.want->width);
    EXPECT_DOUBLE_EQ(got->height, c.want->height);
  }
}

// Cards stored out of bounds (by a space saved before they were enforced) are no content to
// place new cards next to.
TEST(PlacementTest, ContentBoxesLeaveOutCardsOutOfBounds) {
  const Json items = J(R"([
      {"id":"near","kind":"node","xynode":{"type":"sticky","position":{"x":10,"y":20},
       "width":200,"height":200}},
      {"id":"far","kind":"node","xynode":{"type":"sticky","position":{"x":1e308,"y":0},
       "width":200,"height":200}},
      {"id":"wide","kind":"node","xynode":{"type":"section","position":{"x":0,"y":0},
       "width":1e308,"height":200}},
      {"id":"edge","kind":"node","xynode":{"type":"sticky","position":{"x":-1e9,"y":1e9},
       "width":1e6,"height":200}}])");
  const std::vector<Box> boxes = ContentBoxes(items);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].id, "near");
  EXPECT_EQ(boxes[1].id, "edge");
  ExpectPoint(PlaceAfterContent(boxes), {258, 20});
}

TEST(PlacementTest, PlaceAfterContent) {
  ExpectPoint(PlaceAfterContent({}), {0, 0});
  const std::vector<Box> note = {B(0, 0, 160, 226)};
  ExpectPoint(PlaceAfterContent(note), {208, 0});
  // The first of two boxes reaching equally far right.
  const std::vector<Box> tie = {B(0, 10, 100, 10), B(50, 99, 50, 10), B(-5, 0, 10, 10)};
  ExpectPoint(PlaceAfterContent(tie), {148, 10});
}

TEST(PlacementTest, CascadeFromStepsUntilTheSpotIsClear) {
  const std::vector<Box> boxes = {B(0, 0, 10, 10), B(32, 32, 10, 10), B(100, 0, 10, 10)};
  ExpectPoint(CascadeFrom({16, 16}, boxes), {16, 16});      // 16 away: not closer than 16
  ExpectPoint(CascadeFrom({10, -10}, boxes), {74, 54});     // two crowded spots skipped
  ExpectPoint(CascadeFrom({500, 500}, boxes), {500, 500});  // nothing near
}

TEST(PlacementTest, CascadeFromGivesUpAfter200Steps) {
  std::vector<Box> diagonal;
  for (int i = 0; i <= 300; ++i) diagonal.push_back(B(i * 32.0, i * 32.0, 1, 1));
  ExpectPoint(CascadeFrom({0, 0}, diagonal), {200 * 32.0, 200 * 32.0});
}

TEST(PlacementTest, FindFreeSpot) {
  const Size card{100, 100};
  // Nothing within the 48-unit margin: the point itself.
  ExpectPoint(FindFreeSpot({0, 0}, card, std::vector<Box>{B(149, 0, 10, 10)}), {0, 0});
  // Taken: rings step by (100 + 48) / 2 = 74. The box covers all of ring 1; of ring 2's
  // nearest points (148 away) the left one is the first in (i, j) order and is free.
  const std::vector<Box> right = {B(0, -200, 300, 400)};
  ExpectPoint(FindFreeSpot({0, 0}, card, right), {-148, 0});
  // Everything taken within 24 rings: right of the content.
  const std::vector<Box> wall = {B(-100000, -100000, 200000, 200000)};
  ExpectPoint(FindFreeSpot({0, 0}, card, wall), {100048, -100000});
}

TEST(PlacementTest, GridPositionsFillRowsOfColumns) {
  const std::vector<Point> grid = GridPositions(5, {100, 50}, 2, 10, {1, 2});
  ASSERT_EQ(grid.size(), 5u);
  ExpectPoint(grid[1], {111, 2});
  ExpectPoint(grid[4], {1, 122});
  ExpectPoint(GridPositions(2, {10, 10}, 0)[1], {0, 58});  // at least one column
}

TEST(PlacementTest, TopLeftAroundCentresTheBox) {
  ExpectPoint(TopLeftAround({100, 100}, {160, 226}), {20, -13});
}

}  // namespace
}  // namespace orvane
