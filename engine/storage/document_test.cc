/*
 * Tests for the document storage layer: validity rules for whole documents and ink stroke lists,
 * factories for canvases, cards and documents, conversion to and from the workspace record, walks
 * over the nested canvas tree, path lookup with copy-on-write edits, DeepCopy and SetIfDifferent.
 * Validity rules are table-driven: each parameterized case is JSON text parsed by J and passed to
 * IsValidDocument or IsValidStrokeList. The walk tests share one fixture tree. SameAs identity
 * checks show which nodes an operation shares with its input and which it rebuilds.
 */
#include "engine/storage/document.h"
#include "engine/core/test_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orvane {
namespace {

using testing::ElementsAre;

// Maps each node to its "id" string, keeping order, so walk results can be matched with
// ElementsAre; every node passed in must have a string id.
std::vector<std::string> Ids(const std::vector<Json>& nodes) {
  std::vector<std::string> ids;
  for (const Json& n : nodes) ids.emplace_back(n["id"].AsString());
  return ids;
}

// --- Validity ---

struct ValidityCase {
  // Used as the test name suffix by the generator lambda below, so it must stay a valid gtest
  // identifier and be unique in the table.
  const char* name;
  // JSON text parsed by J before the check.
  const char* document;
  // Expected result of IsValidDocument for this document.
  bool valid;
};

// Empty fixture; it only binds ValidityCase as the parameter type for TEST_P.
class DocumentValidityTest : public testing::TestWithParam<ValidityCase> {};

// Each case only parses the text and compares the single boolean from IsValidDocument, so the
// table rows carry all of the rules.
TEST_P(DocumentValidityTest, Checks) {
  EXPECT_EQ(IsValidDocument(J(GetParam().document)), GetParam().valid);
}

// Splices the item list text into a minimal valid version-1 document with an empty root edge list;
// this relies on literal concatenation, so the argument must be a string literal.
#define ROOT_WITH(items)                                                                \
  R"({"documentId":"d","version":1,"root":{"id":"root","name":"Home","kind":"canvas",)" \
  R"("xynode":{},"items":)" items R"(,"edges":[]}})"

// The table shows these rules. The version must be the number 1 (2 and "1" fail). documentId must
// be a non-empty string. Every canvas needs items and edges, and ids and names must be strings.
// xynode must be an object. kind is "node" or "canvas", and nested canvases are checked the same
// way. Edge and thread contents are not inspected. pdfInk needs a non-empty studyForFileId, even
// when pdfInk is empty. ink must be an array.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentValidityTest,
    testing::Values(
        ValidityCase{"Minimal", ROOT_WITH("[]"), true},
        ValidityCase{"VersionTwo",
                     R"({"documentId":"d","version":2,"root":{"id":"root","name":"",)"
                     R"("kind":"canvas","xynode":{},"items":[],"edges":[]}})",
                     false},
        ValidityCase{"VersionAsText",
                     R"({"documentId":"d","version":"1","root":{"id":"root","name":"",)"
                     R"("kind":"canvas","xynode":{},"items":[],"edges":[]}})",
                     false},
        ValidityCase{"EmptyDocumentId",
                     R"({"documentId":"","version":1,"root":{"id":"root","name":"",)"
                     R"("kind":"canvas","xynode":{},"items":[],"edges":[]}})",
                     false},
        ValidityCase{"NoDocumentId",
                     R"({"version":1,"root":{"id":"root","name":"","kind":"canvas",)"
                     R"("xynode":{},"items":[],"edges":[]}})",
                     false},
        ValidityCase{"ArrayDocument", "[]", false},
        ValidityCase{"RootItemsWithoutEdges",
                     R"({"documentId":"d","version":1,"root":{"id":"root","name":"",)"
                     R"("kind":"canvas","xynode":{},"items":[]}})",
                     false},
        ValidityCase{"RootIdNumber",
                     R"({"documentId":"d","version":1,"root":{"id":1,"name":"",)"
                     R"("kind":"canvas","xynode":{},"items":[],"edges":[]}})",
                     false},
        ValidityCase{"NodeWithEmptyXynode",
                     ROOT_WITH(R"([{"id":"a","name":"","kind":"node","xynode":{}}])"), true},
        ValidityCase{"EdgesAndThreadsNotChecked",
                     R"({"documentId":"d","version":1,"root":{"id":"root","name":"",)"
                     R"("kind":"canvas","xynode":{},"items":[],"edges":[7,"x"],"threads":5}})",
                     true},
        ValidityCase{"NodeWithoutName", ROOT_WITH(R"([{"id":"a","kind":"node","xynode":{}}])"),
                     false},
        ValidityCase{"NodeNameNumber",
                     ROOT_WITH(R"([{"id":"a","name":3,"kind":"node","xynode":{}}])"), false},
        ValidityCase{"NodeXynodeArray",
                     ROOT_WITH(R"([{"id":"a","name":"","kind":"node","xynode":[]}])"), false},
        ValidityCase{"NodeUnknownKind",
                     ROOT_WITH(R"([{"id":"a","name":"","kind":"card","xynode":{}}])"), false},
        ValidityCase{"ItemArray", ROOT_WITH("[[]]"), false},
        ValidityCase{"NestedCanvasValid",
                     ROOT_WITH(R"([{"id":"f","name":"F","kind":"canvas","xynode":{},)"
                               R"("items":[{"id":"a","name":"","kind":"node","xynode":{}}],)"
                               R"("edges":[]}])"),
                     true},
        ValidityCase{"NestedCanvasWithoutEdges",
                     ROOT_WITH(R"([{"id":"f","name":"F","kind":"canvas","xynode":{},)"
                               R"("items":[]}])"),
                     false},
        ValidityCase{"DeepNodeWithoutName",
                     ROOT_WITH(R"([{"id":"f","name":"F","kind":"canvas","xynode":{},)"
                               R"("items":[{"id":"a","kind":"node","xynode":{}}],"edges":[]}])"),
                     false},
        ValidityCase{"PdfInkWithoutStudyEvenEmpty",
                     ROOT_WITH(R"([{"id":"f","name":"F","kind":"canvas","xynode":{},)"
                               R"("items":[],"edges":[],"pdfInk":[]}])"),
                     false},
        ValidityCase{"PdfInkWithBlankStudyId",
                     ROOT_WITH(R"([{"id":"f","name":"F","kind":"canvas","xynode":{},)"
                               R"("items":[],"edges":[],"studyForFileId":"","pdfInk":[]}])"),
                     false},
        ValidityCase{"PdfInkOnStudyCanvas",
                     ROOT_WITH(R"([{"id":"f","name":"F","kind":"canvas","xynode":{},)"
                               R"("items":[],"edges":[],"studyForFileId":"x","pdfInk":[]}])"),
                     true},
        // Page strokes need `page`; canvas ink does not.
        ValidityCase{"PdfInkStrokeWithoutPage",
                     ROOT_WITH(R"([{"id":"f","name":"F","kind":"canvas","xynode":{},)"
                               R"("items":[],"edges":[],"studyForFileId":"x","pdfInk":[)"
                               R"({"id":"s","color":"#000000","width":1,"points":[[0,0]]}]}])"),
                     false},
        ValidityCase{"CanvasInkStroke",
                     R"({"documentId":"d","version":1,"root":{"id":"root","name":"",)"
                     R"("kind":"canvas","xynode":{},"items":[],"edges":[],"ink":[)"
                     R"({"id":"s","color":"#000000","width":1,"points":[[0,0]]}]}})",
                     true},
        ValidityCase{"CanvasInkNotArray",
                     R"({"documentId":"d","version":1,"root":{"id":"root","name":"",)"
                     R"("kind":"canvas","xynode":{},"items":[],"edges":[],"ink":{}}})",
                     false}),
    [](const testing::TestParamInfo<ValidityCase>& info) { return info.param.name; });

#undef ROOT_WITH

struct StrokeCase {
  const char* name;
  // Applied with Set, so a member in the patch replaces the one in the base stroke.
  const char* patch;   // members set on top of a valid five-point stroke
  const char* remove;  // member removed from it, or ""
  // Passed as the second argument of IsValidStrokeList; true selects the page-stroke rules, where
  // page and at are checked.
  bool page_mode;
  bool valid;
};

class StrokeValidityTest : public testing::TestWithParam<StrokeCase> {};

// The base stroke has five points, indices 0 to 4, so it is valid in canvas mode; each case
// changes one thing and validates it as a one-element list.
TEST_P(StrokeValidityTest, Checks) {
  Json stroke = J(R"({"id":"s","color":"#a0b1c2","width":2,)"
                  R"("points":[[0,0],[1,1],[2,2],[3,3],[4,4]]})");
  const Json patch = J(GetParam().patch);
  for (const auto& [key, value] : patch.members()) stroke.Set(key, value);
  // An empty remove string means nothing is erased.
  if (*GetParam().remove) stroke.Erase(GetParam().remove);
  EXPECT_EQ(IsValidStrokeList(Json::Array({stroke}), GetParam().page_mode), GetParam().valid);
}

// Rules shown by the cases. Each cut is a [start,end] pair with 0 <= start < end <= last point
// index; with five points, [0,4] passes and [0,5] fails. Cuts may touch ([0,2],[2,3]) but not
// overlap, and fractional bounds are accepted. opacity lies in (0,1]. color is "#" plus six hex
// digits in either case. width must be above zero. pressures must match the point count and lie in
// [0,1]. Each point is two numbers. In page mode, page is an integer of at least 1 (2.0 counts),
// and at is a non-negative integer.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrokeValidityTest,
    testing::Values(
        StrokeCase{"Plain", "{}", "", false, true},
        StrokeCase{"CutsOverlap", R"({"cuts":[[0,2],[1,3]]})", "", false, false},
        StrokeCase{"CutsAdjacent", R"({"cuts":[[0,2],[2,3]]})", "", false, true},
        StrokeCase{"CutToLastPoint", R"({"cuts":[[0,4]]})", "", false, true},
        StrokeCase{"CutPastLastPoint", R"({"cuts":[[0,5]]})", "", false, false},
        StrokeCase{"CutEmpty", R"({"cuts":[[1,1]]})", "", false, false},
        StrokeCase{"CutNegative", R"({"cuts":[[-1,2]]})", "", false, false},
        StrokeCase{"CutFractional", R"({"cuts":[[0.5,1.5]]})", "", false, true},
        StrokeCase{"CutNotPair", R"({"cuts":[[0,1,2]]})", "", false, false},
        StrokeCase{"CutsNotArray", R"({"cuts":{}})", "", false, false},
        StrokeCase{"NoCutsIsFine", R"({"cuts":[]})", "", false, true},
        StrokeCase{"OpacityZero", R"({"opacity":0})", "", false, false},
        StrokeCase{"OpacityOne", R"({"opacity":1})", "", false, true},
        StrokeCase{"OpacityAboveOne", R"({"opacity":1.01})", "", false, false},
        StrokeCase{"OpacityNull", R"({"opacity":null})", "", false, false},
        StrokeCase{"ColorUpperCase", R"({"color":"#A0B1C2"})", "", false, true},
        StrokeCase{"ColorThreeDigits", R"({"color":"#abc"})", "", false, false},
        StrokeCase{"ColorNoHash", R"({"color":"a0b1c2a"})", "", false, false},
        StrokeCase{"ColorNotHex", R"({"color":"#a0b1cg"})", "", false, false},
        StrokeCase{"WidthZero", R"({"width":0})", "", false, false},
        StrokeCase{"WidthMissing", "{}", "width", false, false},
        StrokeCase{"IdMissing", "{}", "id", false, false},
        StrokeCase{"StyleDotted", R"({"style":"dotted"})", "", false, true},
        StrokeCase{"StyleUnknown", R"({"style":"wavy"})", "", false, false},
        StrokeCase{"CapButt", R"({"cap":"butt"})", "", false, true},
        StrokeCase{"CapRound", R"({"cap":"round"})", "", false, false},
        StrokeCase{"PressuresMatch", R"({"pressures":[0,0.5,1,1,0]})", "", false, true},
        StrokeCase{"PressuresShort", R"({"pressures":[0,0.5,1,1]})", "", false, false},
        StrokeCase{"PressureAboveOne", R"({"pressures":[0,0.5,1.2,1,0]})", "", false, false},
        StrokeCase{"PointsEmpty", R"({"points":[]})", "", false, false},
        StrokeCase{"PointWithThreeNumbers", R"({"points":[[0,0,0]]})", "", false, false},
        StrokeCase{"PointWithText", R"({"points":[[0,"1"]]})", "", false, false},
        StrokeCase{"PageModeNeedsPage", "{}", "", true, false},
        StrokeCase{"PageOne", R"({"page":1})", "", true, true},
        StrokeCase{"PageZero", R"({"page":0})", "", true, false},
        StrokeCase{"PageFraction", R"({"page":1.5})", "", true, false},
        StrokeCase{"PageWrittenAsDouble", R"({"page":2.0})", "", true, true},
        StrokeCase{"AtZero", R"({"page":1,"at":0})", "", true, true},
        StrokeCase{"AtNegative", R"({"page":1,"at":-1})", "", true, false},
        StrokeCase{"AtFraction", R"({"page":1,"at":0.5})", "", true, false},
        // Canvas ink ignores page fields.
        StrokeCase{"CanvasIgnoresPage", R"({"page":0,"at":-1})", "", false, true}),
    [](const testing::TestParamInfo<StrokeCase>& info) { return info.param.name; });

// An empty list passes even in page mode. A non-array list and elements that are not stroke
// objects (an array, null) fail.
TEST(StrokeValidity, ListShape) {
  EXPECT_TRUE(IsValidStrokeList(Json::Array(), true));
  EXPECT_FALSE(IsValidStrokeList(Json::Object(), false));
  EXPECT_FALSE(IsValidStrokeList(J("[[]]"), false));
  EXPECT_FALSE(IsValidStrokeList(J("[null]"), false));
}

// --- Factories ---

TEST(Factories, CanvasAndDocument) {
  // Seeded so generated ids are repeatable; the tests only check their UUID shape, never exact
  // values.
  SeededRandom random(7);
  CanvasOptions options;
  options.id = "c1";
  options.name = "Reading";
  options.position = {12, -3.5};
  // The given id is copied into xynode.id, the canvas gets 240x200 and empty data, items and
  // edges, and Dump keeps member insertion order.
  EXPECT_EQ(CreateCanvas(options, &random).Dump(),
            R"({"id":"c1","name":"Reading","kind":"canvas","xynode":{"id":"c1","type":"canvas",)"
            R"("position":{"x":12,"y":-3.5},"width":240,"height":200,"data":{}},)"
            R"("items":[],"edges":[]})");

  // With default options the factory draws a canonical UUID and uses it for both the item id and
  // xynode.id.
  Json made = CreateCanvas(CanvasOptions{}, &random);
  EXPECT_TRUE(IsCanonicalUuid(made["id"].AsString()));
  EXPECT_EQ(made["xynode"]["id"], made["id"]);

  // Takes no random source: the root id is always "root", and only the name is chosen.
  Json root = CreateRootCanvas("Startseite");
  EXPECT_EQ(root["id"].AsString(), "root");
  EXPECT_EQ(root["name"].AsString(), "Startseite");

  // The root is stored by reference, not copied (SameAs). The version is 1, and the result passes
  // IsValidDocument. A third argument replaces the generated documentId.
  Json doc = CreateDocument(root, &random);
  EXPECT_TRUE(IsCanonicalUuid(doc["documentId"].AsString()));
  EXPECT_EQ(doc["version"].AsInt(), 1);
  EXPECT_TRUE(doc["root"].SameAs(root));
  EXPECT_TRUE(IsValidDocument(doc));
  EXPECT_EQ(CreateDocument(root, &random, "given")["documentId"].AsString(), "given");
}

// A note is a "node" item whose xynode type is blockNote, sized 160x226, with no items or edges.
TEST(Factories, NoteItem) {
  SeededRandom random(1);
  NoteItemOptions options;
  options.id = "n1";
  options.name = "Idea";
  options.position = {5, 6};
  EXPECT_EQ(CreateNoteItem(options, &random).Dump(),
            R"({"id":"n1","name":"Idea","kind":"node","xynode":{"id":"n1","type":"blockNote",)"
            R"("position":{"x":5,"y":6},"width":160,"height":226,"data":{}}})");
}

struct ItemSizeCase {
  const char* type;
  double width;
  // Expected xynode.width for this type; a height of nullopt means the height member must be
  // absent.
  std::optional<double> height;  // nullopt: never stored
};

// Binds ItemSizeCase; each instantiated type gets its own test named after it.
class CreateItemTest : public testing::TestWithParam<ItemSizeCase> {};

// Every type shares the same shape: a generated id mirrored in xynode, kind "node", an empty name,
// and data passed through unchanged; only the default size differs.
TEST_P(CreateItemTest, UsesTheKindsDefaultSize) {
  SeededRandom random(3);
  ItemOptions options;
  options.type = GetParam().type;
  options.data = J(R"({"k":1})");
  Result<Json> item = CreateItem(options, &random);
  // Prints the failure status so an unexpectedly rejected type shows why.
  ASSERT_TRUE(item.ok()) << item.status().ToString();
  const Json& xy = (*item)["xynode"];
  EXPECT_TRUE(IsCanonicalUuid((*item)["id"].AsString()));
  EXPECT_EQ(xy["id"], (*item)["id"]);
  EXPECT_EQ(xy["type"].AsString(), GetParam().type);
  EXPECT_EQ(xy["width"].AsDouble(), GetParam().width);
  if (GetParam().height) {
    EXPECT_EQ(xy["height"].AsDouble(), *GetParam().height);
  } else {
    EXPECT_FALSE(xy.Has("height"));
  }
  EXPECT_EQ(xy["data"].Dump(), R"({"k":1})");
  EXPECT_EQ((*item)["kind"].AsString(), "node");
  EXPECT_EQ((*item)["name"].AsString(), "");
}

// excerpt and text are the only types here without a stored height; all the others store both
// dimensions.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CreateItemTest,
    testing::Values(ItemSizeCase{"blockNote", 160, 226}, ItemSizeCase{"image", 320, 240},
                    ItemSizeCase{"file", 240, 88}, ItemSizeCase{"excerpt", 260, std::nullopt},
                    ItemSizeCase{"link", 300, 260}, ItemSizeCase{"text", 260, std::nullopt},
                    ItemSizeCase{"sticky", 200, 200}, ItemSizeCase{"arrow", 160, 40},
                    ItemSizeCase{"section", 720, 480}),
    [](const testing::TestParamInfo<ItemSizeCase>& info) { return std::string(info.param.type); });

// An explicit width (300) replaces the text default of 260, and a position left unset comes out as
// 0,0.
TEST(Factories, ItemOptionsAndErrors) {
  SeededRandom random(3);
  ItemOptions text;
  text.id = "t";
  text.type = "text";
  text.width = 300;
  text.height = 99;  // a text card's height follows its content: never stored
  Result<Json> item = CreateItem(text, &random);
  ASSERT_TRUE(item.ok());
  EXPECT_EQ(item->Dump(), R"({"id":"t","name":"","kind":"node","xynode":{"id":"t","type":"text",)"
                          R"("position":{"x":0,"y":0},"width":300,"data":{}}})");

  // "canvas" is not an item type for CreateItem; it fails with kInvalidArgument, and canvases are
  // made with CreateCanvas.
  ItemOptions unknown;
  unknown.type = "canvas";
  Result<Json> bad = CreateItem(unknown, &random);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.status().kind(), ErrorKind::kInvalidArgument);
}

// The record puts id "default" first and writes version 1 even though the document says 3. It
// keeps unknown members such as "later", appends updatedAt from the second argument, and shares
// root rather than copying it.
TEST(WorkspaceRecord, RoundTrip) {
  Json doc = J(R"({"documentId":"d1","version":3,"root":{"id":"root"},"later":true})");
  Json record = ToWorkspaceRecord(doc, 1234);
  EXPECT_EQ(record.Dump(), R"({"id":"default","documentId":"d1","version":1,"root":{"id":"root"},)"
                           R"("later":true,"updatedAt":1234})");
  EXPECT_TRUE(record["root"].SameAs(doc["root"]));

  // Converting back drops id and updatedAt, and keeps the other members in their order.
  std::optional<Json> back = FromWorkspaceRecord(record);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Dump(), R"({"documentId":"d1","version":1,"root":{"id":"root"},"later":true})");
  // Converting keeps the record itself unchanged.
  EXPECT_EQ(record["id"].AsString(), "default");

  // A null value or an array is not a record and yields nullopt rather than an error;
  // CorruptWorkspaceError supplies the user-facing error and its fixed message.
  EXPECT_FALSE(FromWorkspaceRecord(Json()).has_value());
  EXPECT_FALSE(FromWorkspaceRecord(J("[1]")).has_value());
  EXPECT_EQ(CorruptWorkspaceError().kind(), ErrorKind::kCorruptWorkspace);
  EXPECT_EQ(CorruptWorkspaceError().message(),
            "The saved workspace is damaged and could not be read.");
}

// --- Walks ---

// root
//   n1 (note)   fa (folder) [ i1 (image), fb (folder) [ n2, ex, dup ] ]   f1 (file)
//   st (study canvas of f1) [ n3 ]   dup (sticky)
class TreeWalkTest : public testing::Test {
 protected:
  // The tree has several edge cases. "dup" appears at two depths to pin the search order. The
  // excerpt has a top-level assetId that must not be collected. f1 has an empty thumbnailId. st is
  // the study canvas of f1.
  TreeWalkTest()
      : root_(J(R"({"id":"root","name":"Home","kind":"canvas","xynode":{},"edges":[],"items":[
    {"id":"n1","name":"","kind":"node","xynode":{"type":"blockNote","data":{}}},
    {"id":"fa","name":"A","kind":"canvas","xynode":{},"edges":[],"items":[
      {"id":"i1","name":"","kind":"node","xynode":{"type":"image",
        "data":{"assetId":"a-img","thumbnailId":"a-thumb"}}},
      {"id":"fb","name":"B","kind":"canvas","xynode":{},"edges":[],"items":[
        {"id":"n2","name":"","kind":"node","xynode":{"type":"blockNote","data":{}}},
        {"id":"ex","name":"","kind":"node","xynode":{"type":"excerpt",
          "data":{"image":{"assetId":"a-ex-image"},"picture":{"assetId":"a-ex-picture"},
                  "assetId":"not-read-for-excerpts"}}},
        {"id":"dup","name":"first","kind":"node","xynode":{"type":"text","data":{}}}]}]},
    {"id":"f1","name":"","kind":"node","xynode":{"type":"file",
      "data":{"assetId":"a-file","textId":"a-text","ocrId":"a-ocr","thumbnailId":""}}},
    {"id":"st","name":"Notes","kind":"canvas","studyForFileId":"f1","xynode":{},"edges":[],
     "items":[{"id":"n3","name":"","kind":"node","xynode":{"type":"blockNote","data":{}}}]},
    {"id":"dup","name":"second","kind":"node","xynode":{"type":"sticky","data":{}}}]})")) {}

  // Rebuilt for each test, so the copy-on-write test's edits never reach the other tests.
  Json root_;
};

// Only "node" cards are reported, never canvases; the walk still descends into every canvas,
// including the study canvas. parent is null for top-level entries of the list passed in, and
// otherwise points to the enclosing canvas.
TEST_F(TreeWalkTest, ForEachNodeVisitsCardsDepthFirstWithParents) {
  std::vector<std::string> trace;
  ForEachNode(root_["items"], [&](const Json& item, const Json* parent) {
    trace.push_back(std::string(item["id"].AsString()) + "@" +
                    (parent ? std::string((*parent)["id"].AsString()) : "-"));
  });
  EXPECT_THAT(trace,
              ElementsAre("n1@-", "i1@fa", "n2@fb", "ex@fb", "dup@fb", "f1@-", "n3@st", "dup@-"));
}

// Only blockNote cards count as notes. Assets follow walk order and, within a card, a fixed order
// per type: image gives assetId then thumbnailId; excerpt gives image.assetId then
// picture.assetId; file gives assetId, textId then ocrId. The empty thumbnailId is skipped.
TEST_F(TreeWalkTest, CollectsNotesAndAssets) {
  EXPECT_THAT(CollectNoteIds(root_["items"]), ElementsAre("n1", "n2", "n3"));
  EXPECT_THAT(
      CollectAssetIds(root_["items"]),
      ElementsAre("a-img", "a-thumb", "a-ex-image", "a-ex-picture", "a-file", "a-text", "a-ocr"));
  // Passing a subtree's item list limits collection to that subtree: fa's items hold only n2.
  EXPECT_THAT(CollectNoteIds(root_["items"][1]["items"]), ElementsAre("n2"));
}

// CountFolders gives 3 for fa, fb and st, so the root passed in is not counted, while
// CountStudyCanvases does count its argument.
TEST_F(TreeWalkTest, CountsAndStudyCanvases) {
  EXPECT_EQ(CountFolders(root_), 3u);
  EXPECT_EQ(CountStudyCanvases(root_), 1u);
  EXPECT_EQ(CountStudyCanvases(root_["items"][3]), 1u);  // the study canvas counts itself
  EXPECT_EQ(CountStudyCanvases(root_["items"][1]), 0u);
  EXPECT_TRUE(IsStudyCanvas(root_["items"][3]));
  EXPECT_FALSE(IsStudyCanvas(root_["items"][1]));
  // A canvas with an empty studyForFileId, or a card with one, is not a study canvas.
  EXPECT_FALSE(IsStudyCanvas(J(R"({"kind":"canvas","studyForFileId":""})")));
  EXPECT_FALSE(IsStudyCanvas(J(R"({"kind":"node","studyForFileId":"f1"})")));

  // st is dropped from the root's item list. The kept entries are the original nodes, not copies,
  // as the SameAs check on fa shows.
  Json without = WithoutStudyCanvases(root_["items"]);
  EXPECT_THAT(Ids(std::vector<Json>(without.items().begin(), without.items().end())),
              ElementsAre("n1", "fa", "f1", "dup"));
  EXPECT_TRUE(without[1].SameAs(root_["items"][1]));
}

// The root is found with a null parent and an empty path. A path lists item indices from the root
// down: fb is root.items[1].items[1], so its path is {1,1}, and NodeAtPath resolves it back to the
// same node.
TEST_F(TreeWalkTest, FindCanvasAndPath) {
  std::optional<FoundNode> root = FindCanvas(root_, "root");
  ASSERT_TRUE(root.has_value());
  EXPECT_TRUE(root->node.SameAs(root_));
  EXPECT_TRUE(root->parent.is_null());
  EXPECT_TRUE(root->path.empty());

  std::optional<FoundNode> fb = FindCanvas(root_, "fb");
  ASSERT_TRUE(fb.has_value());
  EXPECT_EQ(fb->parent["id"].AsString(), "fa");
  EXPECT_THAT(fb->path, ElementsAre(1, 1));
  EXPECT_TRUE(NodeAtPath(root_, fb->path)->SameAs(fb->node));

  EXPECT_FALSE(FindCanvas(root_, "n1").has_value());  // a card is not a canvas
  EXPECT_FALSE(FindCanvas(root_, "missing").has_value());

  // CanvasPath returns the chain of canvases from the root to the target. It is empty when the id
  // is a card or is missing.
  EXPECT_THAT(Ids(CanvasPath(root_, "fb")), ElementsAre("root", "fa", "fb"));
  EXPECT_THAT(Ids(CanvasPath(root_, "root")), ElementsAre("root"));
  EXPECT_TRUE(CanvasPath(root_, "n2").empty());
  EXPECT_TRUE(CanvasPath(root_, "missing").empty());
}

// n2 has the path {1,1,0}. The search is pre-order: the "dup" at index 2 inside fb is found before
// the root's "dup" at index 4. Folders can be found as items, but the root itself cannot.
TEST_F(TreeWalkTest, FindItemIsPreOrder) {
  std::optional<FoundNode> n2 = FindItem(root_, "n2");
  ASSERT_TRUE(n2.has_value());
  EXPECT_EQ(n2->parent["id"].AsString(), "fb");
  EXPECT_THAT(n2->path, ElementsAre(1, 1, 0));

  // The copy inside fb comes before the root's later sibling.
  std::optional<FoundNode> dup = FindItem(root_, "dup");
  ASSERT_TRUE(dup.has_value());
  EXPECT_EQ(dup->node["name"].AsString(), "first");

  std::optional<FoundNode> folder = FindItem(root_, "fa");  // folders are items too
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->parent["id"].AsString(), "root");
  EXPECT_THAT(folder->path, ElementsAre(1));

  EXPECT_FALSE(FindItem(root_, "root").has_value());
  EXPECT_FALSE(FindItem(root_, "missing").has_value());
}

TEST_F(TreeWalkTest, MutableNodeAtPathCopiesOnlyThePath) {
  const Json before = root_;
  std::optional<FoundNode> n2 = FindItem(root_, "n2");
  ASSERT_TRUE(n2.has_value());
  // Rebuilds each node on the path {1,1,0} so the pointer targets a fresh n2 inside root_. The
  // before snapshot still holds the old tree.
  Json* card = MutableNodeAtPath(&root_, n2->path);
  ASSERT_NE(card, nullptr);
  card->Set("name", "renamed");

  EXPECT_EQ(FindItem(root_, "n2")->node["name"].AsString(), "renamed");
  EXPECT_EQ(FindItem(before, "n2")->node["name"].AsString(), "");  // the snapshot kept
  // New: the root, fa, fb and n2. Shared: every node off the path.
  EXPECT_FALSE(root_.SameAs(before));
  EXPECT_FALSE(root_["items"][1].SameAs(before["items"][1]));
  EXPECT_FALSE(root_["items"][1]["items"][1].SameAs(before["items"][1]["items"][1]));
  EXPECT_TRUE(root_["items"][0].SameAs(before["items"][0]));
  EXPECT_TRUE(root_["items"][1]["items"][0].SameAs(before["items"][1]["items"][0]));
  EXPECT_TRUE(
      root_["items"][1]["items"][1]["items"][1].SameAs(before["items"][1]["items"][1]["items"][1]));
  EXPECT_TRUE(root_["items"][3].SameAs(before["items"][3]));
  EXPECT_TRUE(root_["edges"].SameAs(before["edges"]));
}

// These paths fail in different ways. {9} is out of range at the top. {0,0} and {1,1,0,0} step
// into cards that have no items. {1,1,7} is out of range inside fb. Every failure returns nullptr
// without replacing any node.
TEST_F(TreeWalkTest, BadPathsCopyNothing) {
  const Json before = root_;
  const std::vector<std::vector<size_t>> bad = {{9}, {0, 0}, {1, 1, 7}, {1, 1, 0, 0}};
  for (const auto& path : bad) {
    EXPECT_EQ(NodeAtPath(root_, path), nullptr);
    EXPECT_EQ(MutableNodeAtPath(&root_, path), nullptr);
    EXPECT_TRUE(root_.SameAs(before));
    EXPECT_TRUE(root_["items"].SameAs(before["items"]));
  }
  // An empty path addresses the root itself, so the pointer is root_ with nothing copied.
  EXPECT_EQ(MutableNodeAtPath(&root_, {}), &root_);
}

// --- Copies and edits ---

TEST(DeepCopy, MakesAnIndependentEqualValue) {
  // The copy equals the input but shares no node with it, down to the object nested inside the
  // array.
  Json record = J(R"({"a":[1,{"b":"c"}],"d":{"e":null}})");
  Result<Json> copy = DeepCopy(record);
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(*copy, record);
  EXPECT_FALSE(copy->SameAs(record));
  EXPECT_FALSE((*copy)["a"].SameAs(record["a"]));
  EXPECT_FALSE((*copy)["a"][1].SameAs(record["a"][1]));

  // Only what survives JSON text survives the copy.
  Json odd = Json::Object({{"x", std::numeric_limits<double>::infinity()}, {"y", 1.0}});
  Result<Json> odd_copy = DeepCopy(odd);
  ASSERT_TRUE(odd_copy.ok());
  // Infinity has no JSON text form, so it comes back as null, and the whole double 1.0 comes back
  // as an int.
  EXPECT_TRUE((*odd_copy)["x"].is_null());
  EXPECT_TRUE((*odd_copy)["y"].is_int());
}

// Values are compared by content. An equal value returns false and leaves the object's identity
// alone. A change gives the object a new identity, but unchanged members such as xynode stay
// shared. A new key is appended after the existing ones.
TEST(SetIfDifferent, KeepsIdentityForEqualValues) {
  Json object = J(R"({"xynode":{"position":{"x":1,"y":2}},"name":"a"})");
  const Json before = object;
  EXPECT_FALSE(SetIfDifferent(&object, "xynode", J(R"({"position":{"x":1,"y":2}})")));
  EXPECT_FALSE(SetIfDifferent(&object, "name", "a"));
  EXPECT_TRUE(object.SameAs(before));
  EXPECT_TRUE(SetIfDifferent(&object, "name", "b"));
  EXPECT_FALSE(object.SameAs(before));
  EXPECT_TRUE(object["xynode"].SameAs(before["xynode"]));
  EXPECT_TRUE(SetIfDifferent(&object, "locked", true));
  EXPECT_EQ(object.Dump(), R"({"xynode":{"position":{"x":1,"y":2}},"name":"b","locked":true})");
}

}  // namespace
}  // namespace orvane
