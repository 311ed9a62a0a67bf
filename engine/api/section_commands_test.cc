/*
 * Exercises the section commands end to end through the CommandsTest fixture's command table, with
 * the arrow commands registered alongside for the arrow that moves with a member. Helper builders
 * turn a top-left corner and size into the centre point that canvas.addCard and canvas.addSticky
 * expect, and return the new id. Item, BoxOf and PositionOf read results back from the stored
 * document. The expected boxes follow the frame rule: 40 units on each side and at the bottom, 56
 * above. Edits go through OneStep and queries through NoStep; Error returns a command's error
 * message.
 */
#include "engine/api/section_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/api/arrow_commands.h"
#include "engine/api/testing_commands.h"
#include "engine/canvas/arrows.h"
#include "engine/canvas/geometry.h"

namespace orvane {
namespace {

// Numbers go into the JSON arguments in the same form AppendJsNumber writes them.
std::string Num(double v) {
  std::string out;
  AppendJsNumber(v, &out);
  return out;
}

std::string Point2(double x, double y) { return R"({"x":)" + Num(x) + R"(,"y":)" + Num(y) + "}"; }

class SectionCommandsTest : public CommandsTest {
 protected:
  // Arrow commands are needed for canvas.addArrow in the move test.
  SectionCommandsTest() {
    EXPECT_TRUE(RegisterSectionCommands(&table_, &space_).ok());
    EXPECT_TRUE(RegisterArrowCommands(&table_, &space_).ok());
  }

  // A card of `type` with its top-left corner at (x, y) and the given size.
  std::string Card(std::string_view type, double x, double y, double width, double height,
                   const std::string& data = "{}") {
    // canvas.addCard places by centre, so the corner is shifted by half the size: Card("section",
    // 0, 0, 600, 400) sends "at" (300, 200).
    const std::string args = R"({"type":")" + std::string(type) + R"(","data":)" + data +
                             R"(,"width":)" + Num(width) + R"(,"height":)" + Num(height) +
                             R"(,"at":)" + Point2(x + width / 2, y + height / 2) + "}";
    return std::string(Ok("canvas.addCard", args)["id"].AsString());
  }
  // A sticky of 200 x 200.
  std::string Sticky(double x, double y) {
    // A sticky is 200 x 200, so its centre is 100 past the corner on each axis.
    return std::string(
        Ok("canvas.addSticky", R"({"at":)" + Point2(x + 100, y + 100) + "}")["id"].AsString());
  }
  // An excerpt 260 wide (96 high: it keeps no height of its own).
  std::string Excerpt(double x, double y) {
    // The centre is (x + 130, y + 48), half of 260 x 96.
    return std::string(Ok("canvas.addCard", R"({"type":"excerpt","data":{"text":"e"},"at":)" +
                                                Point2(x + 130, y + 48) + "}")["id"]
                           .AsString());
  }
  // A linear search of the root canvas's items. A missing id records a failure and returns a
  // static empty Json, so the test can go on.
  const Json& Item(std::string_view id) {
    for (const Json& item : Root()["items"].items()) {
      if (item["id"].AsString() == id) return item;
    }
    static const Json none;
    ADD_FAILURE() << "no item " << id;
    return none;
  }
  Json BoxOf(std::string_view id) {
    const std::optional<Box> b = ItemBounds(Item(id));
    // Answers [x, y, width, height], or a null Json when the item has no bounds.
    return b ? Json::Array({b->x, b->y, b->width, b->height}) : Json();
  }
  Json PositionOf(std::string_view id) { return Item(id)["xynode"]["position"]; }
  static Json XY(double x, double y) { return Json::Object({{"x", x}, {"y", y}}); }
};

// Two stickies span 0..500 by 0..200. Forty units to each side and 56 above give x -40, y -56,
// width 500 + 80 = 580 and height 200 + 56 + 40 = 296.
TEST_F(SectionCommandsTest, WrappingFramesTheCardsBeneathThemInOneStep) {
  const std::string a = Sticky(0, 0);
  const std::string b = Sticky(300, 0);
  const Json section =
      OneStep("canvas.wrapInSection", R"({"ids":[")" + a + R"(",")" + b + R"("]})");
  const std::string id(section["id"].AsString());
  EXPECT_EQ(Root()["items"][0]["id"].AsString(), id);
  EXPECT_EQ(section, Item(id));
  EXPECT_EQ(BoxOf(id), Json::Array({-40, -56, 580, 296}));
  EXPECT_EQ(section["name"].AsString(), "Section");
  EXPECT_EQ(section["xynode"]["data"], Json::Object());

  struct Case {
    std::string why;
    std::string args;
    Json box;
    std::string name;
  };
  // The drop point (1000, 1000) centres 720 x 480 at (640, 760). An id that does not exist frames
  // nothing, and with no point the frame goes to the origin under defaultName.
  const Case cases[] = {
      {"centred on a drop point, named", R"({"at":{"x":1000,"y":1000},"name":" Ideas "})",
       Json::Array({640, 760, 720, 480}), "Ideas"},
      {"no cards and no point: at the origin, in the interface's word",
       R"({"ids":["missing"],"defaultName":"Abschnitt"})", Json::Array({0, 0, 720, 480}),
       "Abschnitt"},
  };
  for (const Case& c : cases) {
    const Json made = OneStep("canvas.wrapInSection", c.args);
    EXPECT_EQ(BoxOf(made["id"].AsString()), c.box) << c.why;
    EXPECT_EQ(made["name"].AsString(), c.name) << c.why;
  }

  // Around an excerpt the new section is a fit section at once.
  const std::string e = Excerpt(3000, 0);
  const Json group = OneStep("canvas.wrapInSection", R"({"ids":[")" + e + R"("]})");
  EXPECT_TRUE(group["xynode"]["data"]["fit"].AsBool());
  EXPECT_EQ(BoxOf(group["id"].AsString()), Json::Array({2960, -56, 340, 192}));

  // An unknown canvas fails before anything is edited.
  EXPECT_EQ(Error("canvas.wrapInSection", R"({"canvasId":"gone"})"),
            "That canvas no longer exists.");
}

// Sticky a and the locked sticky both lie inside the 600 x 400 section; the third sticky lies
// outside. The arrow starts at a's centre (140, 160) and ends beyond the section.
TEST_F(SectionCommandsTest, MovingASectionMovesItsUnlockedMembersAndTheirArrows) {
  const std::string s = Card("section", 0, 0, 600, 400);
  const std::string a = Sticky(40, 60);
  const std::string locked = Sticky(300, 120);
  Ok("canvas.toggleLock", R"({"ids":[")" + locked + R"("]})");
  const std::string out = Sticky(1000, 0);
  const std::string arrow(
      Ok("canvas.addArrow", R"({"start":{"x":140,"y":160},"end":{"x":1100,"y":100}})")["id"]
          .AsString());

  // Moving the section by (100, 500) moves a from (40, 60) to (140, 560) and the arrow's start to
  // (240, 660). The locked sticky, the outside sticky and the arrow's end stay put.
  OneStep("canvas.moveItems", R"({"positions":[{"id":")" + s + R"(","x":100,"y":500}]})");
  EXPECT_EQ(PositionOf(s), XY(100, 500));
  EXPECT_EQ(PositionOf(a), XY(140, 560));
  EXPECT_EQ(PositionOf(locked), XY(300, 120));
  EXPECT_EQ(PositionOf(out), XY(1000, 0));
  const ArrowPoints points = ArrowPointsOf(Item(arrow));
  EXPECT_EQ(points.start.x, 240);
  EXPECT_EQ(points.start.y, 660);
  EXPECT_EQ(points.end.x, 1100);

  // A member given its own position keeps it.
  Ok("canvas.moveItems", R"({"positions":[{"id":")" + s + R"(","x":0,"y":0},{"id":")" + a +
                             R"(","x":2000,"y":2000}]})");
  // The member's own position wins over the section's move.
  EXPECT_EQ(PositionOf(a), XY(2000, 2000));
}

TEST_F(SectionCommandsTest, FitSectionsFollowEveryChangeInTheSameStep) {
  // A plain section starts without a "fit" flag.
  const std::string s = Card("section", 0, 0, 720, 480);
  const std::string a = Sticky(100, 100);
  EXPECT_FALSE(Item(s)["xynode"]["data"].Has("fit"));

  // An excerpt added inside turns the plain section into a fit one, framed around both.
  const std::string e = Excerpt(400, 200);
  EXPECT_TRUE(Item(s)["xynode"]["data"]["fit"].AsBool());
  // The sticky spans 100..300 and the excerpt 400..660, so x = 100 - 40 = 60, y = 100 - 56 = 44
  // and width = 560 + 80 = 640.
  EXPECT_EQ(BoxOf(s), Json::Array({60, 44, 640, 296}));
  // Undo takes back both the excerpt and the change it caused to the section, restoring the plain
  // 720 x 480 frame.
  Ok("history.undo");
  EXPECT_FALSE(Item(s)["xynode"]["data"].Has("fit"));
  EXPECT_EQ(BoxOf(s), Json::Array({0, 0, 720, 480}));
  Ok("history.redo");

  struct Step {
    std::string why;
    std::string cmd;
    std::string args;
    Json box;
  };
  // With a at 150, the frame's left edge is 110 and its width 660 - 150 + 80 = 590. With only a
  // left, the width is 200 + 80 = 280.
  const Step steps[] = {
      {"a card moved inside: the frame follows", "canvas.moveItems",
       R"({"positions":[{"id":")" + a + R"(","x":150,"y":150}]})",
       Json::Array({110, 94, 590, 296})},
      {"the excerpt removed: the frame shrinks around what is left", "canvas.removeItems",
       R"({"ids":[")" + e + R"("]})", Json::Array({110, 94, 280, 296})},
  };
  for (const Step& step : steps) {
    OneStep(step.cmd, step.args);
    EXPECT_EQ(BoxOf(s), step.box) << step.why;
  }
  // A locked fit section keeps its frame.
  Ok("canvas.toggleLock", R"({"ids":[")" + s + R"("]})");
  // Once the section is locked, the frame stays at 110, 94, 280, 296 even though its member moves.
  OneStep("canvas.moveItems", R"({"positions":[{"id":")" + a + R"(","x":200,"y":200}]})");
  EXPECT_EQ(BoxOf(s), Json::Array({110, 94, 280, 296}));
}

// The sticky is added before the section, yet the section comes first in the items.
TEST_F(SectionCommandsTest, SectionsLieBeneathAndAreCopiedWithTheirCards) {
  const std::string a = Sticky(40, 60);
  const std::string s = Card("section", 0, 0, 600, 400);
  EXPECT_EQ(Root()["items"][0]["id"].AsString(), s);

  // The answer maps each original id to its copy's id. The member is copied although only the
  // section was named, and each copy is offset by 32: (40, 60) becomes (72, 92) and (0, 0) becomes
  // (32, 32).
  const Json copied = OneStep("canvas.duplicate", R"({"ids":[")" + s + R"("]})")["ids"];
  ASSERT_TRUE(copied.Has(a));
  EXPECT_EQ(PositionOf(copied[a].AsString()), XY(72, 92));
  EXPECT_EQ(PositionOf(copied[s].AsString()), XY(32, 32));

  // A fit section has no resize handles: a resize leaves it as it is.
  Ok("canvas.updateCard", R"({"id":")" + s + R"(","type":"section","fields":{"fit":true}})");
  const Json frame = BoxOf(s);
  // A resize of a fit section reports no change and leaves its box as it was.
  EXPECT_FALSE(
      NoStep("canvas.resizeItem", R"({"id":")" + s + R"(","width":900,"height":900})")["changed"]
          .AsBool());
  EXPECT_EQ(BoxOf(s), frame);
}

TEST_F(SectionCommandsTest, QueriesAnswerFromTheCanvasWithoutChangingIt) {
  // Outer spans 0..1000 and inner 100..500. Sticky a (200..400) lies in both; the locked sticky
  // (600..800) lies only in outer.
  const std::string outer = Card("section", 0, 0, 1000, 1000);
  const std::string inner = Card("section", 100, 100, 400, 400);
  const std::string a = Sticky(200, 200);
  const std::string locked = Sticky(600, 600);
  Ok("canvas.toggleLock", R"({"ids":[")" + locked + R"("]})");

  // Sticky a appears once though it lies in both sections; the locked sticky is left out.
  EXPECT_EQ(NoStep("canvas.sectionMembers", R"({"ids":[")" + outer + R"("]})")["ids"],
            Json::Array({outer, inner, a}));
  EXPECT_EQ(NoStep("canvas.sectionAt", R"({"x":250,"y":250})")["id"].AsString(), inner);
  EXPECT_EQ(NoStep("canvas.sectionAt", R"({"x":700,"y":50})")["id"].AsString(), outer);
  EXPECT_TRUE(NoStep("canvas.sectionAt", R"({"x":-1,"y":0})")["id"].is_null());
  EXPECT_EQ(NoStep("canvas.sectionsInside", R"({"x":50,"y":50,"width":500,"height":500})")["ids"],
            Json::Array({inner}));
  EXPECT_EQ(Error("canvas.sectionMembers", R"({"canvasId":"gone","ids":[]})"),
            "That canvas no longer exists.");
}

}  // namespace
}  // namespace orvane
