/*
 * Exercises the folder operations on small canvases built by the fixture: moving cards in and out
 * of folders with their connections, arrows and study canvases; skipping locked items; placement
 * of the moved items; naming and layout in PutInNewFolder; which cards show as sheets and where;
 * counts; and the peek fan. The fixture appends each new card or folder to the end of a canvas's
 * `items`, so list order follows call order. Several expectations depend on that order, because
 * results come back in canvas order. Ids come from a SeededRandom with a fixed seed.
 */
#include "engine/canvas/folders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/canvas/arrows.h"
#include "engine/canvas/connections.h"
#include "engine/canvas/items.h"
#include "engine/core/random.h"
#include "engine/storage/document.h"

namespace orvane {
namespace {

// `root_` starts as a fresh root canvas with id "root". That is the source id the move tests pass.
class FoldersTest : public ::testing::Test {
 protected:
  // A card of `type` with its top-left corner at (x, y); stored size when given.
  std::string Card(Json* canvas, std::string_view type, double x, double y, double width = 200,
                   double height = 100, Json data = Json::Object()) {
    // The id is returned so a test can find the card again after it has moved to another canvas.
    ItemOptions o;
    o.type = std::string(type);
    o.position = Point{x, y};
    o.width = width;
    o.height = height;
    o.data = std::move(data);
    Json item = *CreateItem(o, &random_);
    canvas->MutableFind("items")->PushBack(item);
    return std::string(item["id"].AsString());
  }
  std::string Folder(Json* canvas, std::string name, double x = 0, double y = 0) {
    CanvasOptions o;
    o.name = std::move(name);
    o.position = Point{x, y};
    Json folder = CreateCanvas(o, &random_);
    canvas->MutableFind("items")->PushBack(folder);
    return std::string(folder["id"].AsString());
  }
  // The study canvas of a file card.
  std::string StudyOf(Json* canvas, const std::string& file) {
    CanvasOptions o;
    o.name = "notes";
    Json study = CreateCanvas(o, &random_);
    // Setting `studyForFileId` makes this canvas a study canvas. It then follows the file card on
    // moves and is left out of counts.
    study.Set("studyForFileId", file);
    canvas->MutableFind("items")->PushBack(study);
    return std::string(study["id"].AsString());
  }
  // Returns a default Json when the id is absent, so later reads of its items see nothing.
  static Json CanvasNamed(const Json& root, std::string_view id) {
    std::optional<FoundNode> found = FindCanvas(root, id);
    return found ? found->node : Json();
  }
  static std::vector<std::string> Ids(const Json& canvas) {
    std::vector<std::string> out;
    for (const Json& item : canvas["items"].items()) out.emplace_back(item["id"].AsString());
    return out;
  }
  // Falls back to a static empty Json, so a reference can be returned even for an id that is not
  // on the canvas.
  static const Json& Item(const Json& canvas, std::string_view id) {
    for (const Json& item : canvas["items"].items()) {
      if (item["id"].AsString() == id) return item;
    }
    static const Json none;
    return none;
  }
  // Reads the stored top-left corner from `xynode.position`, where moves write the new place.
  static Point At(const Json& canvas, std::string_view id) {
    const Json& p = Item(canvas, id)["xynode"]["position"];
    return Point{p["x"].AsDouble(), p["y"].AsDouble()};
  }

  SeededRandom random_{7};
  Json root_ = CreateRootCanvas("Home");
};

// Compares exactly, because every placement checked here works out to a whole number.
void ExpectAt(Point got, double x, double y) {
  EXPECT_EQ(got.x, x);
  EXPECT_EQ(got.y, y);
}

TEST_F(FoldersTest, CardsGoIntoAFolderInARowWithTheConnectionsBetweenThem) {
  const std::string a = Card(&root_, "sticky", 500, 500, 200, 200);
  const std::string b = Card(&root_, "sticky", 900, 100, 300, 200);
  const std::string stays = Card(&root_, "sticky", 0, 0);
  const std::string folder = Folder(&root_, "F", 2000, 0);  // after the cards in the list
  // The a–b connection has both ends moving, so it goes along. The a–stays connection has one end
  // left behind, so it is dropped.
  const std::string ab((*Connect(&root_, {a, b, {}, {}}, &random_))["id"].AsString());
  Connect(&root_, {a, stays, {}, {}}, &random_);
  // An arrow from a to b moves along and still points at them.
  const std::string arrow(
      AddArrow(&root_, {600, 600}, {1050, 200}, ArrowStyle{}, std::nullopt, &random_)["id"]
          .AsString());

  // The request lists b before a and includes an unknown id. The unknown id is ignored, and the
  // result follows canvas order.
  const std::vector<std::string> moved =
      MoveIntoFolder(&root_, "root", std::vector<std::string>{b, a, arrow, "missing"}, folder);
  EXPECT_EQ(moved, (std::vector<std::string>{a, b, arrow}));
  EXPECT_EQ(Ids(root_), (std::vector<std::string>{stays, folder}));
  // Every connection touching a moved card left the root; the one between two moved cards
  // came along.
  EXPECT_EQ(root_["edges"].size(), 0u);
  const Json inside = CanvasNamed(root_, folder);
  ASSERT_EQ(inside["edges"].size(), 1u);
  EXPECT_EQ(inside["edges"][0]["id"].AsString(), ab);
  // An empty folder: the first at (0, 0), the next one its width + 48 further right.
  ExpectAt(At(inside, a), 0, 0);
  ExpectAt(At(inside, b), 248, 0);
  // The arrow began at a's centre (600, 600) and ended at b's centre (1050, 200), so it is bound
  // to both. After the move it is re-routed to their new centres: (0+100, 0+100) and (248+150,
  // 0+100).
  const ArrowPoints points = ArrowPointsOf(Item(inside, arrow));
  EXPECT_EQ(Item(inside, arrow)["xynode"]["data"]["startBinding"]["id"].AsString(), a);
  ExpectAt(points.start, 100, 100);
  ExpectAt(points.end, 248 + 150, 100);
}

TEST_F(FoldersTest, WhatCannotMoveStaysWhereItIs) {
  const std::string parent = Folder(&root_, "Parent");
  // Gets a pointer into `root_` so the child folder is stored inside the parent folder.
  Json* parent_canvas = MutableNodeAtPath(&root_, FindCanvas(root_, parent)->path);
  const std::string child = Folder(parent_canvas, "Child");
  const std::string locked = Card(&root_, "sticky", 0, 0);
  SetLocked(&root_, {locked}, true);
  const std::string card = Card(&root_, "sticky", 300, 0);
  const std::string file = Card(&root_, "file", 600, 0, 200, 300,
                                Json::Object({{"assetId", "x"}, {"fileName", "a.pdf"}}));
  const std::string study = StudyOf(&root_, file);

  // A folder into its own child, or into itself, is skipped; the others still go.
  const Json before = root_;
  // The parent holds the target child, so it is dropped. With nothing left to move, the result is
  // empty and the tree stays as it was.
  EXPECT_TRUE(MoveIntoFolder(&root_, "root", std::vector<std::string>{parent}, child).empty());
  EXPECT_TRUE(root_.SameAs(before));
  EXPECT_TRUE(MoveIntoFolder(&root_, "root", std::vector<std::string>{locked}, child).empty());
  EXPECT_TRUE(MoveIntoFolder(&root_, "root", std::vector<std::string>{card}, "nowhere").empty());
  // Source and target are the same canvas, so nothing happens.
  EXPECT_TRUE(MoveIntoFolder(&root_, "root", std::vector<std::string>{card}, "root").empty());
  EXPECT_TRUE(root_.SameAs(before));

  // The file card takes its study canvas along, which is left where it was placed.
  const std::vector<std::string> moved =
      MoveIntoFolder(&root_, "root", std::vector<std::string>{parent, locked, file, card}, child);
  EXPECT_EQ(moved, (std::vector<std::string>{card, file, study}));
  EXPECT_EQ(Ids(root_), (std::vector<std::string>{parent, locked}));
  EXPECT_EQ(Ids(CanvasNamed(root_, child)), (std::vector<std::string>{card, file, study}));

  // Moving out to the parent: right of what is there.
  const std::vector<std::string> out =
      MoveIntoFolder(&root_, child, std::vector<std::string>{file}, "root");
  EXPECT_EQ(out, (std::vector<std::string>{file, study}));
  // The root's content ends at the locked sticky's right edge (200); the parent folder's at 240.
  ExpectAt(At(root_, file), 240 + 48, 0);
}

// The folder sits far left, so only its one sticky sets where the moved items start. That sticky
// ends at x = 100, so f = (100 + 48, 0) = (148, 0).
TEST_F(FoldersTest, ASectionKeepsItsGroupsLayout) {
  const std::string folder = Folder(&root_, "F", -1000, 0);
  Json* inside = MutableNodeAtPath(&root_, FindCanvas(root_, folder)->path);
  Card(inside, "sticky", 0, 0, 100, 100);  // the folder's content ends at x = 100
  const std::string section = Card(&root_, "section", 1000, 1000, 400, 300);
  const std::string a = Card(&root_, "sticky", 1040, 1056, 100, 100);
  const std::string b = Card(&root_, "sticky", 900, 1200, 100, 100);  // left of the section
  // A section is among the moved items, so the whole group shifts together instead of being laid
  // out in a row.
  MoveIntoFolder(&root_, "root", std::vector<std::string>{section, a, b}, folder);
  const Json after = CanvasNamed(root_, folder);
  // The group's corner (900, 1000) lands at (148, 0).
  ExpectAt(At(after, section), 248, 0);
  ExpectAt(At(after, a), 288, 56);
  ExpectAt(At(after, b), 148, 200);
}

TEST_F(FoldersTest, PutInNewFolderKeepsTheLayoutFromTheCorner) {
  // An existing "Untitled" folder makes the blank-named request come out as "Untitled 2".
  Folder(&root_, "Untitled");
  const std::string a = Card(&root_, "sticky", 500, 300);
  const std::string b = Card(&root_, "sticky", 700, 300);
  const std::string locked = Card(&root_, "sticky", 100, 100);
  SetLocked(&root_, {locked}, true);
  // The name "  " trims to blank, so the default is used. The locked card cannot move, so the
  // folder's corner comes only from a and b: (500, 300).
  const std::optional<Json> folder =
      PutInNewFolder(&root_, {{a, b, locked}, "  ", "Untitled"}, &random_);
  ASSERT_TRUE(folder);
  EXPECT_EQ((*folder)["name"].AsString(), "Untitled 2");
  ExpectAt(At(root_, (*folder)["id"].AsString()), 500, 300);
  ExpectAt(At(*folder, a), 0, 0);
  ExpectAt(At(*folder, b), 200, 0);
  EXPECT_EQ(Ids(root_).size(), 3u);  // the old folder, the locked card, the new folder
  EXPECT_EQ(Ids(root_).back(), (*folder)["id"].AsString());

  const Json before = root_;
  // No listed item can move (one is locked, one is missing), so none is returned and the root is
  // unchanged.
  EXPECT_FALSE(PutInNewFolder(&root_, {{locked, "missing"}, "X", "Untitled"}, &random_));
  EXPECT_TRUE(root_.SameAs(before));
}

// Second case traced newest first. The photo is index 2, then one of each unseen kind: sticky 6,
// folder 5, blockNote 4. Returned in canvas order with the photo last, that gives 4, 5, 6, 2.
TEST_F(FoldersTest, SheetsPreferAPhotoThenOneOfEachKindThenTheNewest) {
  struct Case {
    std::string why;
    std::vector<std::string> kinds;  // the folder's items, oldest first
    std::vector<size_t> sheets;      // indexes into kinds
  };
  // "photo" is an image; "folder" a folder; "file+thumb" a file with a thumbnail.
  const Case cases[] = {
      {"only notes: the four newest",
       {"blockNote", "blockNote", "blockNote", "blockNote", "blockNote", "blockNote"},
       {2, 3, 4, 5}},
      {"the newest photo goes on top, then one of each kind",
       {"image", "sticky", "image", "blockNote", "blockNote", "folder", "sticky"},
       {4, 5, 6, 2}},
      {"arrows and sections are never shown", {"section", "arrow", "sticky"}, {2}},
      {"a file with a thumbnail is a photo; one without is not",
       {"file+thumb", "file", "text", "text", "text"},
       {2, 3, 4, 0}},
      {"a collapsed picture is no photo", {"image+collapsed", "sticky", "sticky"}, {0, 1, 2}},
  };
  // In the fourth case the photo is a file, so the plain file's kind counts as shown already. Text
  // 4 comes next, then the newest of the rest, 3 and 2.
  for (const Case& c : cases) {
    Json folder = CreateCanvas({}, &random_);
    std::vector<std::string> ids;
    for (const std::string& kind : c.kinds) {
      if (kind == "folder") {
        ids.push_back(Folder(&folder, "sub"));
        continue;
      }
      // The type is the text before '+'. The suffix only sets a thumbnail or collapses the card.
      const std::string type = kind.substr(0, kind.find('+'));
      Json data = Json::Object();
      if (kind == "file+thumb") data.Set("thumbnailId", "t");
      ids.push_back(Card(&folder, type, 0, 0, 200, 100, data));
      if (kind == "image+collapsed") SetCollapsed(&folder, {ids.back()}, true);
    }
    std::vector<std::string> got;
    for (const Json& sheet : FolderSheets(folder["items"])) {
      got.emplace_back(sheet["id"].AsString());
    }
    std::vector<std::string> want;
    for (size_t i : c.sheets) want.push_back(ids[i]);
    EXPECT_EQ(got, want) << c.why;
  }

  const std::vector<SheetPlace> one = SheetPlaces(1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].above, 15);
  EXPECT_EQ(one[0].left, 40);
  EXPECT_EQ(one[0].degrees, -2);
  // Three sheets trace as follows: sheet 2 sits 2 × 7 = 14 above and 22 + 2 × 15 = 52 from the
  // left. Its turn is −6 + 2 × 12 / 2 = 6 degrees, and sheet 1 is at 0.
  const std::vector<SheetPlace> three = SheetPlaces(3);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[2].above, 14);
  EXPECT_EQ(three[2].left, 52);
  EXPECT_EQ(three[0].degrees, -6);
  EXPECT_EQ(three[1].degrees, 0);
  EXPECT_EQ(three[2].degrees, 6);
}

// The folder holds a file, its study canvas and an arrow. The arrow counts here, but the study
// canvas does not.
TEST_F(FoldersTest, CountsLeaveStudyCanvasesOut) {
  Json folder = CreateCanvas({}, &random_);
  const std::string file = Card(&folder, "file", 0, 0);
  StudyOf(&folder, file);
  Card(&folder, "arrow", 0, 0);
  EXPECT_EQ(FolderItemCount(folder), 2u);

  const std::string full = Folder(&root_, "full");
  Json* inside = MutableNodeAtPath(&root_, FindCanvas(root_, full)->path);
  Card(inside, "sticky", 0, 0);
  const std::string empty = Folder(&root_, "empty");
  const std::string locked = Folder(&root_, "locked");
  inside = MutableNodeAtPath(&root_, FindCanvas(root_, locked)->path);
  Card(inside, "sticky", 0, 0);
  SetLocked(&root_, {locked}, true);
  // "full" holds a card, "empty" holds none, and "locked" is locked. So only "full" asks before
  // deleting.
  const std::vector<Json> ask =
      FoldersToConfirm(root_, std::vector<std::string>{full, empty, locked});
  ASSERT_EQ(ask.size(), 1u);
  EXPECT_EQ(ask[0]["id"].AsString(), full);
}

// The note's full size is 160 × 226, giving a peek of 96 × 135.6, rounded to 136. The folder's is
// 240 × 200, giving 144 × 120. The note is first in the list, so it takes tilt −1.5, and the
// folder takes 1. The section is skipped.
TEST_F(FoldersTest, PeekFansTheLargestCardFirstAboveTheFolderCard) {
  Json folder = CreateCanvas({}, &random_);
  const std::string note(AddNoteCard(&folder, {}, &random_)["id"].AsString());
  const std::string sub = Folder(&folder, "sub");
  Card(&folder, "section", 0, 0, 400, 400);  // never peeked
  const PeekLayout peek = FolderPeekLayout(folder["items"]);
  ASSERT_EQ(peek.cards.size(), 2u);
  // The folder (144 x 120) is larger than the note (96 x 136): centred on x = 120, bottom on
  // y = -28. The note goes left of it (right would cost as much; left is tried first), lifted
  // onto the baseline.
  EXPECT_EQ(peek.cards[0].id, sub);
  EXPECT_EQ(peek.cards[0].x, 48);
  EXPECT_EQ(peek.cards[0].y, -148);
  EXPECT_EQ(peek.cards[0].width, 144);
  EXPECT_EQ(peek.cards[0].tilt, 1);
  EXPECT_EQ(peek.cards[1].id, note);
  EXPECT_EQ(peek.cards[1].x, -62);
  EXPECT_EQ(peek.cards[1].y, -164);
  EXPECT_EQ(peek.cards[1].height, 136);
  EXPECT_EQ(peek.cards[1].tilt, -1.5);
  // The bounds run from min(0, −62) to max(240, 48 + 144), giving a width of 302. They run from y
  // = −164 down to 200, giving a height of 364.
  EXPECT_EQ(peek.bounds.x, -62);
  EXPECT_EQ(peek.bounds.y, -164);
  EXPECT_EQ(peek.bounds.width, 302);
  EXPECT_EQ(peek.bounds.height, 364);

  // Many cards: at most 48, none closer than 14 to another, none below the baseline.
  Json many = CreateCanvas({}, &random_);
  // Sixty stickies of varied sizes. Only the first 48 in list order are peeked.
  for (int i = 0; i < 60; ++i) Card(&many, "sticky", 0, 0, 100 + i * 5, 100 + (i % 7) * 20);
  const PeekLayout fan = FolderPeekLayout(many["items"]);
  ASSERT_EQ(fan.cards.size(), 48u);
  for (size_t i = 0; i < fan.cards.size(); ++i) {
    const PeekCard& p = fan.cards[i];
    EXPECT_LE(p.y + p.height, -28 + 0.5);
    for (size_t j = 0; j < i; ++j) {
      const PeekCard& q = fan.cards[j];
      // The slack of 1 allows for positions and sizes that were rounded after placement.
      const bool apart = p.x + p.width + 14 <= q.x + 1 || q.x + q.width + 14 <= p.x + 1 ||
                         p.y + p.height + 14 <= q.y + 1 || q.y + q.height + 14 <= p.y + 1;
      EXPECT_TRUE(apart) << i << " and " << j;
    }
  }
}

}  // namespace
}  // namespace orvane
