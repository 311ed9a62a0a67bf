#include "engine/history/version_compare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/history/testing_history.h"

namespace orvane {
namespace {

using testing_history::Card;
using testing_history::Data;
using testing_history::Folder;
using testing_history::Note;
using testing_history::Root;

// Three versions of one space:
//  v1: sticky a, note b, folder f holding text c.
//  v2: a moved, b's note edited, c's text edited, new link d.
//  v3: a deleted, c moved from f to the root, b's note only re-stamped and marked orphaned.
struct ThreeVersions {
  VersionView v1 = VersionView::FromData(
      Data(Root({Card("a", "sticky", 0, 0, R"({"text":"hi","color":"yellow"})"),
                 Card("b", "blockNote", 300, 0),
                 Folder("f", "Sub", {Card("c", "text", 5, 5, R"({"text":"c1"})")}, 600, 0)}),
           {Note("b", "first")}));
  VersionView v2 = VersionView::FromData(
      Data(Root({Card("a", "sticky", 40, 0, R"({"text":"hi","color":"yellow"})"),
                 Card("b", "blockNote", 300, 0),
                 Folder("f", "Sub", {Card("c", "text", 5, 5, R"({"text":"c2"})")}, 600, 0),
                 Card("d", "link", 0, 400, R"({"url":"https://example.com"})")}),
           {Note("b", "second")}));
  VersionView v3 = VersionView::FromData(
      Data(Root({Card("b", "blockNote", 300, 0), Folder("f", "Sub", {}, 600, 0),
                 Card("d", "link", 0, 400, R"({"url":"https://example.com"})"),
                 Card("c", "text", 5, 5, R"({"text":"c2"})")}),
           {[] {
             Json n = Note("b", "second", 99);
             n.Set("orphanedAt", 5);
             return n;
           }()}));
};

TEST(CountChanges, AcrossThreeVersions) {
  const ThreeVersions s;
  // The edit inside f counts for c, not for f.
  EXPECT_EQ(CountChanges(s.v2, s.v1),
            (ChangeCounts{.added = 1, .edited = 2, .moved = 1, .removed = 0}));
  // c kept its content and position but changed canvas: moved. A re-stamped note is no edit.
  EXPECT_EQ(CountChanges(s.v3, s.v2),
            (ChangeCounts{.added = 0, .edited = 0, .moved = 1, .removed = 1}));
  EXPECT_EQ(CountChanges(s.v3, s.v3), ChangeCounts{});
  EXPECT_EQ(ToJson(CountChanges(s.v2, s.v1)).Dump(),
            R"({"added":1,"edited":2,"moved":1,"removed":0})");
}

TEST(CountChanges, FolderEdgesCountForTheFolderButMeasuredSizeDoesNotCount) {
  Json before = Root({Folder("f", "F", {Card("x", "text", 0, 0), Card("y", "text", 0, 0)})});
  Json after = before;
  Json* f = &after.MutableFind("items")->MutableAt(0);
  f->MutableFind("edges")->PushBack(J(R"({"id":"e","source":"x","target":"y"})"));
  f->MutableFind("items")->MutableAt(0).MutableFind("xynode")->Set("measured", J(R"({"width":1})"));
  EXPECT_EQ(CountChanges(VersionView::FromData(Data(after)), VersionView::FromData(Data(before))),
            (ChangeCounts{.edited = 1}));
}

TEST(CountChanges, AMoveWithAnEditCountsAsEdited) {
  const Json before =
      Root({Folder("f", "F", {Card("c", "text", 0, 0, R"({"text":"a"})")}), Folder("g", "G", {})});
  const Json moved =
      Root({Folder("f", "F", {}), Folder("g", "G", {Card("c", "text", 0, 0, R"({"text":"a"})")})});
  const Json moved_edited =
      Root({Folder("f", "F", {}), Folder("g", "G", {Card("c", "text", 0, 0, R"({"text":"b"})")})});
  const VersionView old_view = VersionView::FromData(Data(before));
  EXPECT_EQ(CountChanges(VersionView::FromData(Data(moved)), old_view), (ChangeCounts{.moved = 1}));
  EXPECT_EQ(CountChanges(VersionView::FromData(Data(moved_edited)), old_view),
            (ChangeCounts{.edited = 1}));
}

std::vector<std::string> MarkList(const CanvasMarks& m) {
  std::vector<std::string> out;
  for (const auto& [id, mark] : m.marks) out.push_back(id + ":" + std::string(ItemMarkName(mark)));
  for (const Json& item : m.removed) out.push_back(std::string(item["id"].AsString()) + ":removed");
  return out;
}

TEST(MarkCanvas, AcrossThreeVersions) {
  const ThreeVersions s;
  const VersionView empty = VersionView::FromData(Data(Root({})));
  struct Case {
    std::string name;
    std::string canvas;
    const VersionView* shown;
    const VersionView* older;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      // f is edited because its fingerprint holds its items.
      {"root v2", "root", &s.v2, &s.v1, {"a:moved", "b:edited", "f:edited", "d:added"}},
      {"root v3", "root", &s.v3, &s.v2, {"f:edited", "c:added", "a:removed"}},
      {"folder v2", "f", &s.v2, &s.v1, {"c:edited"}},
      {"folder v3", "f", &s.v3, &s.v2, {"c:removed"}},
      {"item absent from the older canvas", "f", &s.v2, &s.v3, {"c:added"}},
      {"canvas missing from the older version", "f", &s.v2, &empty, {}},
      {"unknown canvas", "nope", &s.v2, &s.v1, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MarkList(MarkCanvas(c.canvas, *c.shown, *c.older)), c.want) << c.name;
  }
  const CanvasMarks root3 = MarkCanvas("root", s.v3, s.v2);
  EXPECT_EQ(root3.counts, (ChangeCounts{.added = 1, .edited = 1, .moved = 0, .removed = 1}));
}

TEST(MarkCanvas, StudyCanvasesAreNeverMarked) {
  Json study = Folder("s", "", {});
  study.Set("studyForFileId", "file1");
  const VersionView older = VersionView::FromData(Data(Root({})));
  const VersionView shown = VersionView::FromData(Data(Root({study})));
  EXPECT_TRUE(MarkCanvas("root", shown, older).marks.empty());
  EXPECT_TRUE(MarkCanvas("root", older, shown).removed.empty());
}

TEST(ItemState, FingerprintsFollowNotesInsideFoldersAndTheParent) {
  const ThreeVersions s;
  // The folder's state holds its items: c's edit changes it.
  EXPECT_FALSE(SameItemState(FindItemState(s.v1, "f"), FindItemState(s.v2, "f")));
  // b's note changed from v1 to v2 but only re-stamped from v2 to v3.
  EXPECT_FALSE(SameItemState(FindItemState(s.v1, "b"), FindItemState(s.v2, "b")));
  EXPECT_TRUE(SameItemState(FindItemState(s.v2, "b"), FindItemState(s.v3, "b")));
  // c moved canvas: a different parent is a different state.
  EXPECT_FALSE(SameItemState(FindItemState(s.v2, "c"), FindItemState(s.v3, "c")));
  EXPECT_FALSE(FindItemState(s.v3, "a").exists());
  EXPECT_TRUE(SameItemState(FindItemState(s.v3, "a"), FindItemState(s.v3, "zz")));
  // The root is an item of its own history, and moving a card inside it is no change of it.
  Json moved = s.v1.root;
  moved.MutableFind("items")->MutableAt(1).MutableFind("xynode")->Set("position",
                                                                      J(R"({"x":1,"y":2})"));
  VersionView v1moved = s.v1;
  v1moved.root = moved;
  EXPECT_TRUE(SameItemState(FindItemState(s.v1, "root"), FindItemState(v1moved, "root")));
  EXPECT_FALSE(SameItemState(FindItemState(s.v1, "root"), FindItemState(s.v2, "root")));
}

TEST(StripItem, DropsPlacesAtEveryDepth) {
  const Json folder = Folder("f", "F", {Folder("g", "G", {Card("c", "text", 1, 2)}, 3, 4)}, 5, 6);
  const Json stripped = StripItem(folder);
  EXPECT_FALSE(stripped["xynode"].Has("position"));
  EXPECT_FALSE(stripped["items"][0]["xynode"].Has("position"));
  EXPECT_FALSE(stripped["items"][0]["items"][0]["xynode"].Has("position"));
  EXPECT_TRUE(folder["items"][0]["items"][0]["xynode"].Has("position"));  // a copy
  EXPECT_EQ(StripNote(Note("n", "t", 5))["updatedAt"].is_null(), true);
}

}  // namespace
}  // namespace orvane
