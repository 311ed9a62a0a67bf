/*
 * Exercises ImportLegacyCanvases end to end with JSON text fixtures. Each test feeds canvas and
 * snapshot rows through Import, which fixes the clock and supplies a seeded random source, then
 * checks the returned record, notes and viewports. ItemIds and Geometry read back item order and
 * xynode position and size, so expectations compare against exact dumped JSON. The cases cover
 * skipping, ordering and grid layout of canvases, conversion of one mixed snapshot, precedence of
 * note times, title cutting, and viewport validation.
 */
#include "engine/storage/legacy_import.h"
#include "engine/core/test_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/document.h"

namespace orvane {
namespace {

using testing::ElementsAre;

// A fixed clock lets the record and note times be checked exactly.
constexpr int64_t kNow = 1'700'000'000'000;

LegacyImport Import(std::string_view canvases, std::string_view snapshots) {
  // Passing a non-null source keeps the import off the secure generator.
  SeededRandom random(11);
  LegacyImportInput input;
  input.canvases = J(canvases);
  input.snapshots = J(snapshots);
  input.now_ms = kNow;
  input.home_name = "Home";
  return ImportLegacyCanvases(input, &random);
}

std::vector<std::string> ItemIds(const Json& canvas) {
  std::vector<std::string> ids;
  for (const Json& item : canvas["items"].items()) ids.emplace_back(item["id"].AsString());
  return ids;
}

// Renders an item as "position widthxheight" from the xynode fields of a built canvas or note
// item, for example {"x":0,"y":0} 240x200.
std::string Geometry(const Json& item) {
  const Json& xy = item["xynode"];
  return xy["position"].Dump() + " " + xy["width"].Dump() + "x" + xy["height"].Dump();
}

TEST(LegacyImport, NoOldCanvasWritesNothing) {
  // The second list holds a row with no id, a numeric id and a non-object, and all three are
  // skipped. No folder is made, and the snapshot row for "x" is never read.
  for (const char* canvases : {"[]", R"([{"name":"no id"},{"id":7},"junk"])"}) {
    LegacyImport result = Import(canvases, R"([{"canvasId":"x","snapshot":{"nodes":[]}}])");
    EXPECT_FALSE(result.record.has_value()) << canvases;
    EXPECT_TRUE(result.notes.empty());
    EXPECT_TRUE(result.viewports.empty());
  }
}

TEST(LegacyImport, CanvasesBecomeFoldersOnAGridOldestFirst) {
  // The sorted order is c1 (100), c2, c3, c4, c5, then cx, which has no createdAt. The second c1
  // (1000) sorts after c5 and is dropped because its id is already used.
  LegacyImport result = Import(
      R"([{"id":"c3","name":"  Later  ","createdAt":300},
          {"id":"c1","name":"   ","createdAt":100},
          {"id":"cx","name":"No date"},
          {"id":"c2","name":"Mid","createdAt":200},
          {"id":"c4","name":"Four","createdAt":400},
          {"id":"c5","name":"Five","createdAt":500},
          {"id":"c1","name":"duplicate id","createdAt":1000}])",
      "[]");
  ASSERT_TRUE(result.record.has_value());
  const Json& record = *result.record;
  EXPECT_EQ(record["id"].AsString(), "default");
  EXPECT_TRUE(IsCanonicalUuid(record["documentId"].AsString()));
  EXPECT_EQ(record["version"].AsInt(), 1);
  EXPECT_EQ(record["updatedAt"].AsInt(), kNow);
  std::optional<Json> doc = FromWorkspaceRecord(record);
  ASSERT_TRUE(doc.has_value());
  EXPECT_TRUE(IsValidDocument(*doc));

  const Json& root = record["root"];
  EXPECT_EQ(root["id"].AsString(), "root");
  EXPECT_EQ(root["name"].AsString(), "Home");
  // The first row with an id wins; rows without createdAt go last in input order.
  EXPECT_THAT(ItemIds(root), ElementsAre("c1", "c2", "c3", "c4", "c5", "cx"));
  // c1's name "   " trims to empty and takes the default, while "  Later  " trims to "Later".
  const std::vector<std::string> names = {"Untitled canvas", "Mid", "Later", "Four", "Five",
                                          "No date"};
  // Folders are 240 x 200, so grid steps are 240 + 48 = 288 across and 200 + 48 = 248 down. The
  // fifth folder wraps to the second row.
  const std::vector<std::string> geometry = {
      R"({"x":0,"y":0} 240x200)",   R"({"x":288,"y":0} 240x200)", R"({"x":576,"y":0} 240x200)",
      R"({"x":864,"y":0} 240x200)", R"({"x":0,"y":248} 240x200)", R"({"x":288,"y":248} 240x200)"};
  for (size_t i = 0; i < names.size(); ++i) {
    const Json& folder = root["items"][i];
    EXPECT_EQ(folder["name"].AsString(), names[i]) << i;
    EXPECT_EQ(Geometry(folder), geometry[i]) << i;
    EXPECT_EQ(folder["kind"].AsString(), "canvas");
    // No snapshot rows were given, so every folder is empty.
    EXPECT_TRUE(folder["items"].empty());
  }
}

class LegacySnapshotTest : public testing::Test {
 protected:
  // One canvas whose snapshot mixes every case. n1 has a text y and only a width; n2 has only a
  // measured size and blank text; n3 has a size of 0 and -5; n4 has numeric text. "junk" and the
  // id-less node are skipped. fd1 lists repeats and bad entries, fd2 lists n3 again, s1 has an
  // unknown type, and the last node repeats n1.
  LegacySnapshotTest()
      : result_(Import(R"([{"id":"c1","name":"Old","createdAt":1,"updatedAt":110}])",
                       R"([{"canvasId":"c1","updatedAt":150,"snapshot":{
        "viewport":{"x":-5,"y":2.5,"zoom":0.5},
        "nodes":[
          {"id":"n1","type":"note-card","position":{"x":10,"y":"bad"},"width":200,
           "data":{"title":"  Hello ","text":"# Hi\n**there**"}},
          {"id":"n2","type":"note-card","position":{"x":1,"y":2},
           "measured":{"width":180,"height":300},"data":{"title":"","text":"  \n "}},
          {"id":"n3","type":"note-card","width":0,"height":-5,"data":{"text":"three"}},
          {"id":"n4","type":"note-card","position":{"x":7,"y":8},"data":{"text":5}},
          "junk",
          {"type":"note-card","data":{"text":"no id"}},
          {"id":"fd1","type":"folder-node","position":{"x":500,"y":0},
           "data":{"name":" ","noteIds":["n2","n3",5,"missing","n2"]}},
          {"id":"fd2","type":"folder-node","width":300,"measured":{"height":260},
           "data":{"name":" Second ","noteIds":["n3","n1"]}},
          {"id":"s1","type":"sticky","data":{}},
          {"id":"n1","type":"note-card","data":{"text":"a second n1 is dropped"}}]}}])")) {}

  // The only folder on the root, built from canvas c1.
  const Json& Folder() const { return (*result_.record)["root"]["items"][0]; }
  Json Item(std::string_view id) const {
    // Finds items nested in folders as well as top-level ones. A miss fails the check but returns
    // a null Json so later checks still run.
    std::optional<FoundNode> found = FindItem((*result_.record)["root"], id);
    EXPECT_TRUE(found.has_value()) << id;
    return found ? found->node : Json();
  }

  LegacyImport result_;
};

TEST_F(LegacySnapshotTest, NodesBecomeCardsAndFolders) {
  ASSERT_TRUE(result_.record.has_value());
  // n1 and n2/n3 are claimed, the sticky is dropped.
  EXPECT_THAT(ItemIds(Folder()), ElementsAre("n4", "fd1", "fd2"));

  // n4 is unclaimed, so it stays at the top level with its own position and the default 160 x 226
  // size.
  EXPECT_EQ(Item("n4")["xynode"]["type"].AsString(), "blockNote");
  EXPECT_EQ(Geometry(Item("n4")), R"({"x":7,"y":8} 160x226)");

  const Json fd1 = Item("fd1");
  // A name of " " trims to empty and becomes "Folder".
  EXPECT_EQ(fd1["name"].AsString(), "Folder");
  EXPECT_EQ(Geometry(fd1), R"({"x":500,"y":0} 240x200)");
  // The order follows fd1's list. The second "n2", the number 5 and "missing" add nothing.
  EXPECT_THAT(ItemIds(fd1), ElementsAre("n2", "n3"));
  // Cells as large as the largest claimed card (180 x 300), gap 48.
  EXPECT_EQ(Geometry(fd1["items"][0]), R"({"x":0,"y":0} 180x300)");
  EXPECT_EQ(Geometry(fd1["items"][1]), R"({"x":228,"y":0} 160x226)");

  // n3 went to the first folder that listed it.
  const Json fd2 = Item("fd2");
  EXPECT_EQ(fd2["name"].AsString(), "Second");
  // fd2 has no position, so it sits at (0, 0). Its width comes from its own member and its height
  // from `measured`.
  EXPECT_EQ(Geometry(fd2), R"({"x":0,"y":0} 300x260)");
  EXPECT_THAT(ItemIds(fd2), ElementsAre("n1"));
  const Json& n1 = fd2["items"][0];
  // The title "  Hello " is trimmed.
  EXPECT_EQ(n1["name"].AsString(), "Hello");
  EXPECT_EQ(Geometry(n1), R"({"x":0,"y":0} 200x226)");  // cells never below 160 x 226
}

TEST_F(LegacySnapshotTest, NotesAndViewports) {
  // Blank or non-text content gives a card without a note.
  ASSERT_EQ(result_.notes.size(), 2u);
  // updatedAt is the snapshot row's 150, not the canvas row's 110, and plainText drops the
  // Markdown marks.
  EXPECT_EQ(result_.notes[0].Dump(),
            R"({"id":"n1","blocks":null,"markdown":"# Hi\n**there**","plainText":"Hi\nthere",)"
            R"("links":[],"updatedAt":150})");
  EXPECT_EQ(result_.notes[1]["id"].AsString(), "n3");
  EXPECT_EQ(result_.notes[1]["plainText"].AsString(), "three");

  ASSERT_EQ(result_.viewports.size(), 1u);
  EXPECT_EQ(result_.viewports[0].first, "c1");
  // Values come through unchanged. A negative x is accepted; only zoom must be positive.
  EXPECT_EQ(result_.viewports[0].second.Dump(), R"({"x":-5,"y":2.5,"zoom":0.5})");
}

// One row of the time-precedence table; `name` becomes the test's name suffix.
struct NoteTimeCase {
  const char* name;
  const char* canvas_updated;    // member text inside the canvas row, or ""
  const char* snapshot_updated;  // member text inside the snapshot row, or ""
  int64_t expected;
};

class LegacyNoteTimeTest : public testing::TestWithParam<NoteTimeCase> {};

TEST_P(LegacyNoteTimeTest, FallsBackInOrder) {
  const NoteTimeCase& c = GetParam();
  // Empty member text adds neither the comma nor the member, so the row has no updatedAt at all.
  std::string canvas = std::string(R"([{"id":"c","name":"C")") + (*c.canvas_updated ? "," : "") +
                       c.canvas_updated + "}]";
  std::string snapshot =
      std::string(R"([{"canvasId":"c")") + (*c.snapshot_updated ? "," : "") + c.snapshot_updated +
      R"(,"snapshot":{"nodes":[{"id":"n","type":"note-card","data":{"text":"t"}}]}}])";
  LegacyImport result = Import(canvas, snapshot);
  ASSERT_EQ(result.notes.size(), 1u);
  EXPECT_EQ(result.notes[0]["updatedAt"].AsInt(), c.expected);
}

// A snapshot value that is text, such as "3", or null is not a finite number and falls through to
// the next source.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyNoteTimeTest,
    testing::Values(
        NoteTimeCase{"Snapshot", R"("updatedAt":2)", R"("updatedAt":3)", 3},
        NoteTimeCase{"CanvasWhenSnapshotHasNone", R"("updatedAt":2)", "", 2},
        NoteTimeCase{"CanvasWhenSnapshotIsNotANumber", R"("updatedAt":2)", R"("updatedAt":"3")", 2},
        NoteTimeCase{"NowWhenNeither", "", "", kNow},
        NoteTimeCase{"NowWhenBothNull", R"("updatedAt":null)", R"("updatedAt":null)", kNow}),
    [](const testing::TestParamInfo<NoteTimeCase>& info) { return info.param.name; });

TEST(LegacyImport, TitlesAreCutAfter120Units) {
  // Exactly 120 units is at the limit and is kept whole, while 121 units goes over it.
  const std::string exact(120, 'a');
  const std::string long_title = std::string(119, 'b') + "cd";
  // 118 units and then a character of two units straddling the cut.
  const std::string straddling = std::string(118, 'e') + "\U0001F600" + "tail";
  std::string nodes;
  for (const auto& [id, title] : std::vector<std::pair<std::string, std::string>>{
           {"exact", exact}, {"long", long_title}, {"emoji", straddling}}) {
    if (!nodes.empty()) nodes += ",";
    // The trailing space inside each title shows that length is measured after trimming.
    nodes += R"({"id":")" + id + R"(","type":"note-card","data":{"title":")" + title + R"( "}})";
  }
  LegacyImport result = Import(R"([{"id":"c","name":"C"}])",
                               R"([{"canvasId":"c","snapshot":{"nodes":[)" + nodes + "]}}]");
  ASSERT_TRUE(result.record.has_value());
  const Json& items = (*result.record)["root"]["items"][0]["items"];
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["name"].AsString(), exact);
  EXPECT_EQ(items[1]["name"].AsString(), std::string(119, 'b') + "\u2026");
  // The title is 118 + 2 + 4 = 124 units. The cut at 119 would split the two-unit character, so it
  // is dropped and 118 units remain before the ellipsis.
  EXPECT_EQ(items[2]["name"].AsString(), std::string(118, 'e') + "\u2026");
}

TEST(LegacyImport, InvalidViewportsAreSkippedAndTextSnapshotsRead) {
  // Canvas a has zoom 0, b has a text x, and c has no zoom. Only d, whose snapshot is JSON text,
  // yields a viewport once it is parsed.
  LegacyImport result = Import(
      R"([{"id":"a","createdAt":1},{"id":"b","createdAt":2},{"id":"c","createdAt":3},
          {"id":"d","createdAt":4}])",
      R"([{"canvasId":"a","snapshot":{"viewport":{"x":0,"y":0,"zoom":0}}},
          {"canvasId":"b","snapshot":{"viewport":{"x":"1","y":0,"zoom":1}}},
          {"canvasId":"c","snapshot":{"viewport":{"x":0,"y":0}}},
          {"canvasId":"d","snapshot":"{\"viewport\":{\"x\":3,\"y\":4,\"zoom\":2},\"nodes\":[]}"}])");
  ASSERT_EQ(result.viewports.size(), 1u);
  EXPECT_EQ(result.viewports[0].first, "d");
  EXPECT_EQ(result.viewports[0].second.Dump(), R"({"x":3,"y":4,"zoom":2})");
}

}  // namespace
}  // namespace orvane
