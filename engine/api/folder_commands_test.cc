/*
 * Tests the folder commands on a CommandsTest fixture that also registers the arrow commands, so
 * connections can be made between cards. The helpers create cards through the commands, converting
 * the wanted top-left corner into the centre that the add commands take, and build JSON arguments
 * by joining strings. The tests then read the document tree and check item order, positions
 * relative to a canvas's top-left corner, the answers and the error messages. OneStep and NoStep
 * distinguish calls expected to change the document from calls expected to leave it as it was.
 */
#include "engine/api/folder_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/api/arrow_commands.h"
#include "engine/api/testing_commands.h"
#include "engine/storage/document.h"
#include "engine/storage/document_patch.h"

namespace orvane {
namespace {

// Writes `v` as AppendJsNumber formats it, so the number can be spliced into the argument text.
std::string Num(double v) {
  std::string out;
  AppendJsNumber(v, &out);
  return out;
}

class FolderCommandsTest : public CommandsTest {
 protected:
  FolderCommandsTest() {
    EXPECT_TRUE(RegisterFolderCommands(&table_, &space_).ok());
    EXPECT_TRUE(RegisterArrowCommands(&table_, &space_).ok());
  }

  // A sticky of 200 x 200 with its top-left corner at (x, y) on the canvas `canvas`.
  std::string Sticky(double x, double y, const std::string& canvas = "root") {
    // addSticky takes the centre: a 200 x 200 sticky with its corner at (500, 300) is placed at
    // (600, 400).
    return std::string(Ok("canvas.addSticky", R"({"canvasId":")" + canvas + R"(","at":{"x":)" +
                                                  Num(x + 100) + R"(,"y":)" + Num(y + 100) +
                                                  "}}")["id"]
                           .AsString());
  }
  std::string Section(double x, double y, double width, double height) {
    // The centre is the corner plus half the size, so Section(0, 0, 600, 400) is added at (300,
    // 200).
    return std::string(Ok("canvas.addCard", R"({"type":"section","width":)" + Num(width) +
                                                R"(,"height":)" + Num(height) + R"(,"at":{"x":)" +
                                                Num(x + width / 2) + R"(,"y":)" +
                                                Num(y + height / 2) + "}}")["id"]
                           .AsString());
  }
  // A folder card (240 x 200) with its top-left corner at (x, y).
  std::string Folder(const std::string& name, double x, double y,
                     const std::string& canvas = "root") {
    // Half of the 240 x 200 folder card, (120, 100), is added to reach the centre.
    return std::string(Ok("canvas.addFolder", R"({"canvasId":")" + canvas + R"(","name":")" + name +
                                                  R"(","at":{"x":)" + Num(x + 120) + R"(,"y":)" +
                                                  Num(y + 100) + "}}")["id"]
                           .AsString());
  }
  Json CanvasNamed(std::string_view id) {
    std::optional<FoundNode> found = FindCanvas(Root(), id);
    // A missing canvas gives a null Json, so checks on it fail instead of crashing.
    return found ? found->node : Json();
  }
  std::vector<std::string> Ids(const Json& canvas) {
    std::vector<std::string> out;
    for (const Json& item : canvas["items"].items()) out.emplace_back(item["id"].AsString());
    return out;
  }
  Json PositionIn(const Json& canvas, std::string_view id) {
    for (const Json& item : canvas["items"].items()) {
      if (item["id"].AsString() == id) return item["xynode"]["position"];
    }
    return Json();
  }
  static Json XY(double x, double y) { return Json::Object({{"x", x}, {"y", y}}); }
  static std::string List(const std::vector<std::string>& ids) {
    std::string out = "[";
    // Any size above 1 means an id already follows "[", so a comma goes before the next one; {"a",
    // "b"} gives ["a","b"]. Ids are not escaped.
    for (const std::string& id : ids) out += (out.size() > 1 ? ",\"" : "\"") + id + "\"";
    return out + "]";
  }
};

// The folder lands at the top-left of the moved cards, (500, 300); inside it a sits at (0, 0) and
// b at 800 - 500 = 300. The edge moves with them because both of its ends moved, and the locked
// card stays behind.
TEST_F(FolderCommandsTest, PutInFolderMakesTheFolderWhereTheCardsWereInOneStep) {
  const std::string a = Sticky(500, 300);
  const std::string b = Sticky(800, 300);
  const std::string locked = Sticky(0, 0);
  Ok("canvas.toggleLock", R"({"ids":[")" + locked + R"("]})");
  Ok("canvas.connect", R"({"source":")" + a + R"(","target":")" + b + R"("})");

  const Json done = OneStep("canvas.putInFolder", R"({"ids":)" + List({a, b, locked}) + "}");
  const std::string folder(done["folder"]["id"].AsString());
  EXPECT_EQ(done["folder"]["name"].AsString(), "Untitled");
  EXPECT_EQ(done["moved"], Json::Array({a, b}));
  EXPECT_EQ(Ids(Root()), (std::vector<std::string>{locked, folder}));
  EXPECT_EQ(PositionIn(Root(), folder), XY(500, 300));
  const Json inside = CanvasNamed(folder);
  EXPECT_EQ(PositionIn(inside, a), XY(0, 0));
  EXPECT_EQ(PositionIn(inside, b), XY(300, 0));
  EXPECT_EQ(inside["edges"].size(), 1u);
  EXPECT_EQ(Root()["edges"].size(), 0u);

  // Only locked cards: nothing happens.
  EXPECT_TRUE(
      NoStep("canvas.putInFolder", R"({"ids":)" + List({locked}) + "}")["folder"].is_null());
  // A name that is taken is numbered.
  const std::string c = Sticky(2000, 0);
  // The name is trimmed to "Untitled", which the first folder already holds, so it is numbered
  // "Untitled 2".
  const Json named =
      Ok("canvas.putInFolder", R"({"ids":)" + List({c}) + R"(,"name":" Untitled "})");
  EXPECT_EQ(named["folder"]["name"].AsString(), "Untitled 2");

  // Inside a folder: the new folder is made on that canvas.
  const std::string d = Sticky(40, 40, folder);
  // The moving cards' top-left is a at (0, 0), so the inner folder sits at (0, 0) and d keeps its
  // offset of (40, 40).
  const Json nested = OneStep("canvas.putInFolder",
                              R"({"canvasId":")" + folder + R"(","ids":)" + List({d, a}) + "}");
  const std::string inner(nested["folder"]["id"].AsString());
  EXPECT_EQ(Ids(CanvasNamed(folder)), (std::vector<std::string>{b, inner}));
  EXPECT_EQ(PositionIn(CanvasNamed(folder), inner), XY(0, 0));
  EXPECT_EQ(PositionIn(CanvasNamed(inner), d), XY(40, 40));
  EXPECT_EQ(PositionIn(CanvasNamed(inner), a), XY(0, 0));
}

// The section at (0, 0) of size 600 x 400 holds the sticky at (40, 60), so the sticky joins the
// move even though it was not selected.
TEST_F(FolderCommandsTest, DroppingOnAFolderMovesTheSelectionWithItsSectionMembers) {
  const std::string target = Folder("Target", -1000, 0);
  const std::string child = Folder("Child", 0, 0, target);
  const std::string s = Section(0, 0, 600, 400);
  const std::string member = Sticky(40, 60);
  const std::string x = Sticky(1000, 1000);

  const Json done = OneStep("canvas.moveIntoFolder",
                            R"({"ids":)" + List({s, x}) + R"(,"targetId":")" + target + "\"}");
  EXPECT_EQ(done["moved"], Json::Array({s, member, x}));
  EXPECT_EQ(Ids(Root()), (std::vector<std::string>{target}));
  // A section moved: the group keeps its layout, its corner right of the folder's content.
  const Json inside = CanvasNamed(target);
  // The target's content is the 240-wide Child card at x = 0, and the group is placed at 240 + 48
  // = 288. Because a section moved, member and x keep their offsets from it: 40 + 288 = 328, and
  // 1000 + 288 = 1288.
  EXPECT_EQ(PositionIn(inside, s), XY(288, 0));
  EXPECT_EQ(PositionIn(inside, member), XY(328, 60));
  EXPECT_EQ(PositionIn(inside, x), XY(1288, 1000));

  // A folder into itself or its own child: nothing; a missing target is refused.
  NoStep("canvas.moveIntoFolder",
         R"({"ids":)" + List({target}) + R"(,"targetId":")" + child + "\"}");
  NoStep("canvas.moveIntoFolder",
         R"({"ids":)" + List({target}) + R"(,"targetId":")" + target + "\"}");
  // A missing target is refused even when there are no ids to move.
  EXPECT_EQ(Error("canvas.moveIntoFolder", R"({"ids":[],"targetId":"gone"})"),
            "That folder no longer exists.");
  EXPECT_EQ(Error("canvas.moveIntoFolder",
                  R"({"canvasId":"gone","ids":[],"targetId":")" + target + "\"}"),
            "That canvas no longer exists.");

  // Moving out goes to the parent, right of its content.
  const Json out = OneStep(
      "canvas.moveOut", R"({"canvasId":")" + target + R"(","ids":)" + List({x, "missing"}) + "}");
  EXPECT_EQ(out["moved"], Json::Array({x}));
  EXPECT_EQ(out["parentId"].AsString(), "root");
  EXPECT_EQ(PositionIn(Root(), x), XY(-1000 + 240 + 48, 0));
  EXPECT_EQ(Error("canvas.moveOut", R"({"canvasId":"root","ids":[]})"),
            "Only cards inside a folder can be moved out of it.");

  // The interface's mirror, built from the patches alone, ends as the document: cards that
  // changed canvas are removed where they were and listed where they are.
  Json mirror = Json::Object({{"documentId", ""}, {"version", 1}});
  // A document rebuilt only from the document.patch events must equal the stored snapshot, so the
  // patches from moves must be enough to follow cards between canvases.
  for (const auto& [event, data] : heard_) {
    if (event == "document.patch") mirror = ApplyDocumentPatch(mirror, data);
  }
  EXPECT_EQ(mirror.Dump(), space_.session()->store().Snapshot().Dump());
}

TEST_F(FolderCommandsTest, TheFolderCardPreviewsItsContents) {
  const std::string folder = Folder("F", 0, 0);
  const std::string empty = Folder("Empty", 400, 0);
  const std::string first = Sticky(0, 0, folder);
  const std::string second = Sticky(300, 0, folder);

  const Json preview = NoStep("canvas.folderPreview", R"({"id":")" + folder + "\"}");
  // The count covers the two stickies only, and the empty folder gives 0.
  EXPECT_EQ(preview["count"].AsInt(), 2);
  ASSERT_EQ(preview["sheets"].size(), 2u);
  EXPECT_EQ(preview["sheets"][0]["id"].AsString(), first);
  EXPECT_EQ(preview["sheets"][1].Dump(),
            R"({"id":")" + second + R"(","above":7,"left":37,"degrees":6})");
  ASSERT_EQ(preview["peek"]["cards"].size(), 2u);
  // Two 120 x 120 stickies: the first centred above the card, the second left of it.
  EXPECT_EQ(preview["peek"]["cards"][0].Dump(),
            R"({"id":")" + first + R"(","x":60,"y":-148,"width":120,"height":120,"tilt":-1.5})");
  EXPECT_EQ(preview["peek"]["bounds"].Dump(), R"({"x":-74,"y":-148,"width":314,"height":348})");
  EXPECT_EQ(NoStep("canvas.folderPreview", R"({"id":")" + empty + "\"}")["count"].AsInt(), 0);
  // The root has no folder card, so previewing it is refused.
  EXPECT_EQ(Error("canvas.folderPreview", R"({"id":"root"})"), "That folder no longer exists.");

  // Deleting asks first only for folders that hold something; the folder goes with everything
  // in it, and undo brings it all back.
  const Json ask = NoStep("canvas.foldersToConfirm", R"({"ids":)" + List({folder, empty}) + "}");
  // Only F holds something, so the count is 1 and the name is "F"; Empty needs no confirmation.
  EXPECT_EQ(ask.Dump(), R"({"count":1,"name":"F"})");
  OneStep("canvas.removeItems", R"({"ids":)" + List({folder}) + "}");
  // Removing the folder also removes the cards inside it.
  EXPECT_FALSE(FindItem(Root(), first));
}

}  // namespace
}  // namespace orvane
