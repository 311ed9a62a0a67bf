#include "engine/canvas/geometry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/test_json.h"
#include "engine/storage/document.h"

namespace orvane {
namespace {

Box B(double x, double y, double w, double h) { return Box{"b", x, y, w, h}; }

void ExpectPoint(Point got, Point want) {
  EXPECT_DOUBLE_EQ(got.x, want.x);
  EXPECT_DOUBLE_EQ(got.y, want.y);
}

// The shared table of card sizes (also read by the interface's tests).
const Json& SizeTable() {
  static const Json table = [] {
    std::ifstream in(std::string(ORVANE_CANVAS_TESTDATA) + "/card_sizes.json");
    std::stringstream text;
    text << in.rdbuf();
    Result<Json> parsed = ParseJson(text.str());
    return parsed.ok() ? *parsed : Json();
  }();
  return table;
}

TEST(ItemBoundsTest, FollowsEachKindsSizeRule) {
  const Json& cases = SizeTable()["cases"];
  ASSERT_TRUE(cases.is_array() && !cases.empty());
  for (const Json& c : cases.items()) {
    SCOPED_TRACE(c["name"].AsString());
    std::optional<Box> got = ItemBounds(c["item"]);
    const Json& want = c["bounds"];
    ASSERT_EQ(got.has_value(), !want.is_null());
    if (!got) continue;
    EXPECT_EQ(got->id, c["item"]["id"].AsString());
    EXPECT_DOUBLE_EQ(got->x, want[0].AsDouble());
    EXPECT_DOUBLE_EQ(got->y, want[1].AsDouble());
    EXPECT_DOUBLE_EQ(got->width, want[2].AsDouble());
    EXPECT_DOUBLE_EQ(got->height, want[3].AsDouble());
  }
}

// New cards get the table's default sizes; only text and excerpt cards let their content set
// their height.
TEST(ItemBoundsTest, DefaultSizesAreTheSharedTables) {
  const Json& table = SizeTable();
  ASSERT_TRUE(table["defaults"].is_object());
  std::set<std::string> content_height;
  for (const Json& type : table["contentHeight"].items()) {
    content_height.emplace(type.AsString());
  }
  for (const auto& [type, size] : table["defaults"].members()) {
    SCOPED_TRACE(type);
    const Size want{size[0].AsDouble(), size[1].AsDouble()};
    if (type == kTypeCanvas) {
      EXPECT_DOUBLE_EQ(kFolderCardSize.width, want.width);
      EXPECT_DOUBLE_EQ(kFolderCardSize.height, want.height);
      continue;
    }
    std::optional<ItemKindSize> got = DefaultItemSize(type);
    ASSERT_TRUE(got.has_value());
    EXPECT_DOUBLE_EQ(got->size.width, want.width);
    EXPECT_DOUBLE_EQ(got->size.height, want.height);
    EXPECT_EQ(got->stores_height, !content_height.contains(std::string(type)));
  }
  EXPECT_DOUBLE_EQ(kCollapsedCardSize.width, table["collapsed"][0].AsDouble());
  EXPECT_DOUBLE_EQ(kCollapsedCardSize.height, table["collapsed"][1].AsDouble());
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
