/*
 * Drives the arrow and connection commands through the command table, on CommandsTest's database
 * and manual-clock loop. Commands are sent with the fixture helpers Ok, Error, OneStep and NoStep.
 * Each test then checks the reply and the items of the root canvas. Helpers place 200 x 200
 * stickies by their top-left corner and draw arrows from JSON built with JavaScript-style numbers,
 * so expected positions and bindings can be worked out by hand. The last test rebuilds the
 * document from the "document.patch" events heard during the test and compares it with the store's
 * snapshot.
 */
#include "engine/api/arrow_commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/api/canvas_commands.h"
#include "engine/api/testing_commands.h"
#include "engine/api/workspace_commands.h"
#include "engine/canvas/arrows.h"
#include "engine/storage/document_patch.h"

namespace orvane {
namespace {

// The commands over a real database on one manual-clock loop.
class ArrowCommandsTest : public CommandsTest {
 protected:
  // Each test starts with the arrow commands registered. A failed registration is reported as a
  // test failure.
  ArrowCommandsTest() { EXPECT_TRUE(RegisterArrowCommands(&table_, &space_).ok()); }

  // Looks only at the items of the root canvas. A missing id records a failure and returns a
  // static null Json, so the caller can keep indexing it.
  const Json& Item(std::string_view id) {
    for (const Json& item : Root()["items"].items()) {
      if (item["id"].AsString() == id) return item;
    }
    static const Json none;
    ADD_FAILURE() << "no item " << id;
    return none;
  }
  // Arrow style, end points and bindings are read from xynode.data, as the expected dumps below
  // show.
  const Json& Data(std::string_view id) { return Item(id)["xynode"]["data"]; }
  ArrowPoints Points(std::string_view id) { return ArrowPointsOf(Item(id)); }

  // A sticky of 200 x 200 with its top-left corner at (x, y).
  std::string Sticky(double x, double y) {
    // Adds 100 to each coordinate, so that a 200 x 200 sticky centred on `at` has its top-left
    // corner at (x, y). For example, Sticky(600, 0) sends at (700, 100).
    const std::string at =
        R"({"x":)" + std::to_string(x + 100) + R"(,"y":)" + std::to_string(y + 100) + "}";
    return std::string(Ok("canvas.addSticky", R"({"at":)" + at + "}")["id"].AsString());
  }
  // `extra` is inserted just before the closing brace, so it must begin with a comma, as in
  // ,"bend":20.
  std::string Arrow(Point from, Point to, const std::string& extra = "") {
    const std::string args = R"({"start":{"x":)" + Num(from.x) + R"(,"y":)" + Num(from.y) +
                             R"(},"end":{"x":)" + Num(to.x) + R"(,"y":)" + Num(to.y) + "}" + extra +
                             "}";
    return std::string(Ok("canvas.addArrow", args)["id"].AsString());
  }
  // Formats the number as JavaScript does, so 100.0 is written as 100 rather than std::to_string's
  // "100.000000".
  static std::string Num(double v) {
    std::string out;
    AppendJsNumber(v, &out);
    return out;
  }
};

// Compares each coordinate with EXPECT_DOUBLE_EQ, which allows a few ULPs of difference. Bound
// ends are computed from card geometry, so exact equality could fail.
void ExpectPoint(Point got, Point want) {
  EXPECT_DOUBLE_EQ(got.x, want.x);
  EXPECT_DOUBLE_EQ(got.y, want.y);
}

TEST_F(ArrowCommandsTest, DrawingAnArrowBindsItsEndsAsOneStep) {
  const std::string a = Sticky(0, 0);
  const std::string b = Sticky(600, 0);
  // Sticky a spans (0,0) to (200,200) and b spans (600,0) to (800,200). The arrow runs between
  // their centres, so each end binds at the relative point 0.5, 0.5. The upper-case colour comes
  // back lower-cased.
  const Json arrow = OneStep(
      "canvas.addArrow", R"({"start":{"x":100,"y":100},"end":{"x":700,"y":100},)"
                         R"("color":"#E03131","stroke":"thin","dash":"dashed","heads":"both"})");
  const std::string id(arrow["id"].AsString());
  // The stored start and end are 80 less on each axis than the absolute points (100,100) and
  // (700,100) that were sent.
  EXPECT_EQ(Data(id).Dump(), R"({"color":"#e03131","stroke":"thin","dash":"dashed","heads":"both",)"
                             R"("start":{"x":20,"y":20},"end":{"x":620,"y":20},)"
                             R"("startBinding":{"id":")" +
                                 a +
                                 R"(","x":0.5,"y":0.5},)"
                                 R"("endBinding":{"id":")" +
                                 b + R"(","x":0.5,"y":0.5}})");
  // The command's reply is the same item that the canvas now holds.
  EXPECT_EQ(arrow, Item(id));

  // The remembered style is curved: a fifth of the length.
  const std::string curved = Arrow({0, 500}, {600, 500}, R"(,"curved":true,"color":"blue")");
  // The arrow is 600 long, so a fifth of it is 120.
  EXPECT_EQ(Data(curved)["bend"].AsDouble(), 120);
  EXPECT_EQ(Data(curved)["color"].AsString(), "blue");
  EXPECT_EQ(Data(curved)["stroke"].AsString(), "bold");  // the default style otherwise
  EXPECT_EQ(Points(curved).bend, 120);

  struct Refusal {
    std::string args;
    std::string message;
  };
  // Each bad value is refused with its own sentence. The last two cases hit the coordinate limit
  // (2e9 is over 1e9) and the width limit (2,000,000 is over 1,000,000).
  const Refusal refusals[] = {
      {R"({"start":{"x":0,"y":0},"end":{"x":1,"y":1},"color":"purple"})",
       "The arrow colour must be one of ink, red, green, blue or orange, or a hex colour such "
       "as #f7c948."},
      {R"({"start":{"x":0,"y":0},"end":{"x":1,"y":1},"stroke":"heavy"})",
       "The stroke must be one of thin, bold or extra."},
      {R"({"start":{"x":0,"y":0},"end":{"x":1,"y":1},"dash":"wavy"})",
       "The stroke style must be one of solid, dashed or dotted."},
      {R"({"start":{"x":0,"y":0},"end":{"x":1,"y":1},"heads":"start"})",
       "The arrowheads must be one of none, end or both."},
      {R"({"start":{"x":0,"y":0},"end":{"x":2e9,"y":1}})",
       "The end's x is too large: at most 1,000,000,000."},
      {R"({"start":{"x":0,"y":0},"end":{"x":2000000,"y":0}})",
       "The width is too large: at most 1,000,000."},
  };
  // The root is compared, after all the refusals, against the one taken before them.
  const Json before = Root();
  for (const Refusal& r : refusals) EXPECT_EQ(Error("canvas.addArrow", r.args), r.message);
  EXPECT_TRUE(Root().SameAs(before));
}

TEST_F(ArrowCommandsTest, BoundArrowsFollowTheirCardsInTheSameStep) {
  const std::string a = Sticky(0, 0);
  const std::string b = Sticky(600, 0);
  // b's centre is (700,100). Moving b from (600,0) to (600,400) takes the bound end to (700,500),
  // while the start stays bound to a, which did not move.
  const std::string ab = Arrow({100, 100}, {700, 100}, R"(,"bend":20)");

  // Moved: the end follows, the start and the bend stay.
  OneStep("canvas.moveItems", R"({"positions":[{"id":")" + b + R"(","x":600,"y":400}]})");
  ExpectPoint(Points(ab).start, {100, 100});
  ExpectPoint(Points(ab).end, {700, 500});
  EXPECT_EQ(Points(ab).bend, 20);

  // Resized: the end keeps its place on the card.
  OneStep("canvas.resizeItem", R"({"id":")" + b + R"(","width":400,"height":400})");
  ExpectPoint(Points(ab).end, {800, 600});

  // Collapsed and expanded.
  OneStep("canvas.setCollapsed", R"({"ids":[")" + b + R"("],"collapsed":true})");
  // Collapsing moves the end to its place on the smaller card; expanding puts it back at
  // (800,600).
  ExpectPoint(Points(ab).end, {734, 432});
  OneStep("canvas.setCollapsed", R"({"ids":[")" + b + R"("],"collapsed":false})");
  ExpectPoint(Points(ab).end, {800, 600});

  // Removed: the binding stays, so undo finds the arrow attached; the end stays put.
  OneStep("canvas.removeItems", R"({"ids":[")" + b + R"("]})");
  EXPECT_EQ(Data(ab)["endBinding"]["id"].AsString(), b);
  ExpectPoint(Points(ab).end, {800, 600});
  Ok("history.undo");
  // After the undo, b is back at (600,400) with size 400 x 400. Moving it to (0,600) puts its
  // centre, and so the end, at (200,800).
  OneStep("canvas.moveItems", R"({"positions":[{"id":")" + b + R"(","x":0,"y":600}]})");
  ExpectPoint(Points(ab).end, {200, 800});

  // Moving the arrow with its start card: bound to a card that moved along, the start keeps
  // its binding; the end, dragged off its card, is unbound.
  OneStep("canvas.moveItems", R"({"positions":[{"id":")" + a + R"(","x":0,"y":-300},{"id":")" + ab +
                                  R"(","x":80,"y":-220}]})");
  EXPECT_EQ(Data(ab)["startBinding"]["id"].AsString(), a);
  EXPECT_FALSE(Data(ab).Has("endBinding"));
  ExpectPoint(Points(ab).start, {100, -200});

  // A locked arrow is left where it is.
  Ok("canvas.toggleLock", R"({"ids":[")" + ab + R"("]})");
  const Json locked = Item(ab);
  OneStep("canvas.moveItems", R"({"positions":[{"id":")" + a + R"(","x":0,"y":0}]})");
  EXPECT_TRUE(Item(ab).SameAs(locked));
}

TEST_F(ArrowCommandsTest, MovingACardAttachesArrowsLeftLyingOnIt) {
  // Drawn where no card was yet, then a card put under its start.
  const std::string loose = Arrow({100, 100}, {400, 100});
  EXPECT_FALSE(Data(loose).Has("startBinding"));
  const std::string a = Sticky(0, 0);
  // The arrow is attached before the card moves, so it comes along at once.
  OneStep("canvas.moveItems", R"({"positions":[{"id":")" + a + R"(","x":0,"y":40}]})");
  EXPECT_EQ(Data(loose)["startBinding"].Dump(), R"({"id":")" + a + R"(","x":0.5,"y":0.5})");
  EXPECT_FALSE(Data(loose).Has("endBinding"));
  ExpectPoint(Points(loose).start, {100, 140});
  ExpectPoint(Points(loose).end, {400, 100});
}

TEST_F(ArrowCommandsTest, HandleDragsAreOneStepEach) {
  const std::string a = Sticky(0, 0);
  const std::string b = Sticky(600, 0);
  const std::string ab = Arrow({100, 100}, {700, 100});

  // The bend handle dropped 30 units off the line.
  OneStep("canvas.moveArrow", R"({"id":")" + ab +
                                  R"(","start":{"x":100,"y":100},"end":{"x":700,"y":100},)"
                                  R"("through":{"x":400,"y":130}})");
  EXPECT_EQ(Data(ab)["bend"].AsDouble(), 30);
  // Back to within 5.9 units of the line: straight, `bend` gone.
  OneStep("canvas.moveArrow", R"({"id":")" + ab +
                                  R"(","start":{"x":100,"y":100},"end":{"x":700,"y":100},)"
                                  R"("through":{"x":400,"y":94.1}})");
  EXPECT_FALSE(Data(ab).Has("bend"));
  // The same ends with no bend and no through point keep the current bend of 0, so nothing
  // changes.
  NoStep("canvas.moveArrow",
         R"({"id":")" + ab + R"(","start":{"x":100,"y":100},"end":{"x":700,"y":100}})");

  // The end handle dragged off b and dropped in the open: re-bound (unbound) in the same step.
  OneStep("canvas.moveArrow", R"({"id":")" + ab +
                                  R"(","start":{"x":100,"y":100},"end":{"x":700,"y":900},)"
                                  R"("rebind":["end"]})");
  EXPECT_FALSE(Data(ab).Has("endBinding"));
  EXPECT_EQ(Data(ab)["startBinding"]["id"].AsString(), a);
  // Dropped back on b's edge.
  OneStep("canvas.moveArrow", R"({"id":")" + ab +
                                  R"(","start":{"x":100,"y":100},"end":{"x":590,"y":100},)"
                                  R"("rebind":["end"]})");
  EXPECT_EQ(Data(ab)["endBinding"].Dump(), R"({"id":")" + b + R"(","x":-0.05,"y":0.5})");

  // Re-binding alone.
  Ok("canvas.moveArrow",
     R"({"id":")" + ab + R"(","start":{"x":100,"y":100},"end":{"x":590,"y":900}})");
  OneStep("canvas.rebindArrow", R"({"id":")" + ab + R"(","ends":["end"]})");
  EXPECT_FALSE(Data(ab).Has("endBinding"));
  // With no `ends`, both ends are re-checked. The start is still on a and the end is already
  // unbound, so nothing changes.
  NoStep("canvas.rebindArrow", R"({"id":")" + ab + R"("})");

  // a is a sticky, so its id is refused as "not an arrow" rather than "not found".
  EXPECT_EQ(Error("canvas.moveArrow",
                  R"({"id":")" + a + R"(","start":{"x":0,"y":0},"end":{"x":1,"y":1}})"),
            "That card is not an arrow.");
  EXPECT_EQ(Error("canvas.rebindArrow", R"({"id":"gone"})"), "That arrow no longer exists.");
  EXPECT_EQ(Error("canvas.moveArrow", R"({"id":")" + ab +
                                          R"(","start":{"x":0,"y":0},"end":{"x":1,"y":1},)"
                                          R"("rebind":["middle"]})"),
            "Invalid argument `rebind` of command `canvas.moveArrow`: expected \"start\" and/or "
            "\"end\"");

  // Locked arrows have no handles.
  Ok("canvas.toggleLock", R"({"ids":[")" + ab + R"("]})");
  // A locked arrow answers changed false, even when it is given new ends.
  EXPECT_FALSE(Ok("canvas.moveArrow",
                  R"({"id":")" + ab + R"(","start":{"x":0,"y":0},"end":{"x":1,"y":1}})")["changed"]
                   .AsBool());
}

TEST_F(ArrowCommandsTest, StylesAreOneStepForAllTheArrowsPicked) {
  const std::string s = Sticky(0, 0);
  const std::string one = Arrow({1000, 0}, {1500, 0});
  const std::string two = Arrow({1000, 300}, {1100, 300}, R"(,"bend":-7)");
  // The sticky's id is in the list to show that non-arrows are skipped: only the two arrows are
  // counted.
  const std::string ids = R"("ids":[")" + one + R"(",")" + two + R"(",")" + s + R"("])";
  EXPECT_EQ(
      OneStep("canvas.setArrowStyle", "{" + ids + R"(,"color":"red","dash":"dotted"})")["changed"]
          .AsInt(),
      2);
  EXPECT_EQ(Data(one)["color"].AsString(), "red");
  EXPECT_EQ(Data(two)["dash"].AsString(), "dotted");
  EXPECT_FALSE(Data(s).Has("dash"));

  // Curved keeps a bend and bends a straight arrow by a fifth of its length.
  OneStep("canvas.setArrowStyle", "{" + ids + R"(,"curved":true})");
  EXPECT_EQ(Data(one)["bend"].AsDouble(), 100);
  EXPECT_EQ(Data(two)["bend"].AsDouble(), -7);
  OneStep("canvas.setArrowStyle", "{" + ids + R"(,"curved":false,"heads":"none"})");
  EXPECT_FALSE(Data(one).Has("bend"));
  EXPECT_FALSE(Data(two).Has("bend"));
  EXPECT_EQ(Data(two)["heads"].AsString(), "none");
  EXPECT_EQ(Item(two)["xynode"]["height"].AsDouble(), 40);
  // Setting the arrowheads to the value they already have changes no arrow, so the count is 0.
  EXPECT_EQ(NoStep("canvas.setArrowStyle", "{" + ids + R"(,"heads":"none"})")["changed"].AsInt(),
            0);

  // A locked arrow's style can still change.
  Ok("canvas.toggleLock", R"({"ids":[")" + one + R"("]})");
  OneStep("canvas.setArrowStyle", R"({"ids":[")" + one + R"("],"stroke":"extra"})");
  EXPECT_EQ(Data(one)["stroke"].AsString(), "extra");

  // "#12345" passes the length limit but is refused by the card rules, and the message names the
  // value.
  EXPECT_EQ(Error("canvas.setArrowStyle", "{" + ids + R"(,"color":"#12345"})"),
            "The arrow colour must be one of ink, red, green, blue or orange, or a hex colour "
            "such as #f7c948, not \"#12345\".");
  // The card's own update command takes the same fields, not the geometry.
  EXPECT_EQ(Error("canvas.updateCard",
                  R"({"id":")" + one + R"(","type":"arrow","fields":{"start":{"x":0,"y":0}}})"),
            "The field `start` of an arrow card cannot be changed.");
}

TEST_F(ArrowCommandsTest, ConnectionsAreMadeLabelledAndRemovedOneStepEach) {
  const std::string a = Sticky(0, 0);
  const std::string b = Sticky(600, 0);
  const std::string c = Sticky(1200, 0);
  // Only the source side is given, so the target side comes back as null.
  const Json edge = OneStep("canvas.connect", R"({"source":")" + a + R"(","target":")" + b +
                                                  R"(","sourceHandle":"right"})");
  const std::string id(edge["id"].AsString());
  EXPECT_EQ(Root()["edges"].Dump(), "[" + edge.Dump() + "]");
  EXPECT_EQ(edge["targetHandle"].Dump(), "null");

  // Refused silently: null, no step.
  for (const std::string& pair : {R"("source":")" + b + R"(","target":")" + a + R"(")",
                                  R"("source":")" + a + R"(","target":")" + a + R"(")",
                                  R"("source":")" + a + R"(","target":"gone")"}) {
    EXPECT_TRUE(NoStep("canvas.connect", "{" + pair + "}").is_null()) << pair;
  }
  EXPECT_EQ(Error("canvas.connect",
                  R"({"source":")" + a + R"(","target":")" + c + R"(","targetHandle":"middle"})"),
            "The target's side must be one of top, right, bottom or left.");

  // The label is stored trimmed: "  needs  " becomes "needs".
  OneStep("canvas.updateConnection", R"({"id":")" + id + R"(","label":"  needs  "})");
  EXPECT_EQ(Root()["edges"][0]["label"].AsString(), "needs");
  OneStep("canvas.updateConnection", R"({"id":")" + id + R"(","arrow":"both"})");
  EXPECT_EQ(Root()["edges"][0]["data"].Dump(), R"({"arrow":"both"})");
  // Sending the values already stored changes nothing.
  NoStep("canvas.updateConnection", R"({"id":")" + id + R"(","arrow":"both","label":"needs"})");
  // A label that is only whitespace trims to empty, which removes the label.
  OneStep("canvas.updateConnection", R"({"id":")" + id + R"(","label":"   "})");
  EXPECT_FALSE(Root()["edges"][0].Has("label"));
  EXPECT_EQ(Error("canvas.updateConnection", R"({"id":"gone","label":"x"})"),
            "That connection no longer exists.");
  EXPECT_EQ(Error("canvas.updateConnection", R"({"id":")" + id + R"(","arrow":"start"})"),
            "The arrowheads must be one of end, both or none.");

  // Deleting a selection of a card and a connection is one step.
  const Json bc = Ok("canvas.connect", R"({"source":")" + b + R"(","target":")" + c + R"("})");
  // Removing c takes the connection bc with it, and `id` is named explicitly, so both edges go in
  // one command.
  OneStep("canvas.removeItems", R"({"ids":[")" + c + R"("],"connectionIds":[")" + id + R"("]})");
  EXPECT_TRUE(Root()["edges"].empty());  // one named, one with its card
  Ok("history.undo");
  // After the undo both edges are back. Removing `id` together with an unknown id leaves only bc,
  // with no error for the unknown one.
  OneStep("canvas.removeConnections", R"({"ids":[")" + id + R"(","gone"]})");
  EXPECT_EQ(Root()["edges"].Dump(), "[" + bc.Dump() + "]");
  NoStep("canvas.removeConnections", R"({"ids":["gone"]})");
}

TEST_F(ArrowCommandsTest, DependenciesHangFoldAndProtectHiddenCards) {
  auto excerpt = [&](double x, double y) {
    const std::string at =
        R"({"x":)" + std::to_string(x + 130) + R"(,"y":)" + std::to_string(y + 48) + "}";
    return std::string(
        Ok("canvas.addCard", R"({"type":"excerpt","data":{"text":"e"},"at":)" + at + "}")["id"]
            .AsString());
  };
  const std::string x = excerpt(0, 0);
  const std::string y = excerpt(0, 1000);
  const std::string s = Sticky(1000, 1000);

  // A first dependency: a text card to the right, connected.
  const Json made = OneStep("canvas.toggleDependencies", R"({"id":")" + x + R"("})");
  const std::string dep(made["created"].AsString());
  EXPECT_FALSE(made["collapsed"].AsBool());
  EXPECT_EQ(Data(dep)["text"].AsString(), "Dependency");
  // The new card is placed at x 332, to the right of the excerpt whose top-left corner is (0,0).
  EXPECT_EQ(Item(dep)["xynode"]["position"].Dump(), R"({"x":332,"y":0})");

  // Hanging y and s off x, with an arrow bound to s that follows it.
  const std::string arrow = Arrow({1100, 1100}, {1100, 2000});
  const Json hung = OneStep("canvas.hangCards",
                            R"({"target":")" + x + R"(","ids":[")" + y + R"(",")" + s + R"("]})");
  EXPECT_EQ(hung["attached"].Dump(), R"([")" + y + R"(",")" + s + R"("])");
  EXPECT_EQ(Item(y)["xynode"]["position"].Dump(), R"({"x":332,"y":72})");  // below dep (56 + 16)
  EXPECT_EQ(Item(s)["xynode"]["position"].Dump(), R"({"x":332,"y":184})");
  // The arrow starts at s's centre (1100,1100). s is moved to (332,184), so the bound start
  // follows to (332 + 100, 184 + 100) = (432,284).
  ExpectPoint(Points(arrow).start, {432, 284});

  // Folded: the three cards are hidden, and a delete of one of them is ignored.
  EXPECT_TRUE(
      OneStep("canvas.toggleDependencies", R"({"id":")" + x + R"("})")["collapsed"].AsBool());
  EXPECT_TRUE(Data(x)["dependenciesCollapsed"].AsBool());
  // Removing a card hidden by the fold answers an empty `removed` list and makes no step.
  EXPECT_EQ(NoStep("canvas.removeItems", R"({"ids":[")" + s + R"("]})")["removed"].Dump(), "[]");
  EXPECT_EQ(Error("canvas.toggleDependencies", R"({"id":")" + s + R"("})"),
            "Only excerpts have dependencies.");
  // Hanging onto a folded excerpt unfolds it; nothing qualifying is no step.
  NoStep("canvas.hangCards", R"({"target":")" + x + R"(","ids":[")" + dep + R"("]})");
}

TEST_F(ArrowCommandsTest, TheMirrorBuiltFromPatchesFollowsConnectionsAndArrows) {
  Ok("space.open");
  const std::string a = Sticky(0, 0);
  const std::string b = Sticky(600, 0);
  const std::string id(
      Ok("canvas.connect", R"({"source":")" + a + R"(","target":")" + b + R"("})")["id"]
          .AsString());
  Ok("canvas.updateConnection", R"({"id":")" + id + R"(","label":"why"})");
  Arrow({100, 100}, {700, 100});
  Ok("canvas.moveItems", R"({"positions":[{"id":")" + b + R"(","x":600,"y":300}]})");
  Ok("history.undo");
  Ok("history.undo");
  // Starts from an empty document and applies every patch event in the order it was heard. The
  // result must equal the store's snapshot, including after the two undos.
  Json mirror = Json::Object({{"documentId", ""}, {"version", 1}});
  bool saw_label = false;
  for (const auto& [event, data] : heard_) {
    if (event != "document.patch") continue;
    mirror = ApplyDocumentPatch(mirror, data);
    // The label is looked for in each patched canvas's `edges` array, which a patch carries whole
    // when the canvas's connections change.
    for (const Json& canvas : data["canvases"].items()) {
      for (const Json& edge : canvas["edges"].items())
        saw_label |= edge["label"].AsString() == "why";
    }
  }
  EXPECT_TRUE(saw_label);
  EXPECT_EQ(mirror.Dump(), space_.session()->store().Snapshot().Dump());
}

}  // namespace
}  // namespace orvane
