/*
 * Tests MergeCanvasInPlace against a fixed live canvas tree and edited deep copies of it. Each
 * test checks that the result has the incoming content and which nodes keep the live identity. The
 * fixture builds the live tree, and Incoming deep-copies it before editing. Merge asserts content
 * equality before the test compares identities with SameAs. A parameterised suite changes one root
 * member at a time; the other tests cover moved, retyped, nested, reordered, added and removed
 * items, card flags, members without a rule, and non-object input.
 */
#include "engine/storage/merge.h"
#include "engine/core/test_json.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/storage/document.h"

namespace orvane {
namespace {

// root [ c1, c2, F [ x1, x2 ], G [ y1 ] ] with edges, threads and ink.
class MergeTest : public testing::Test {
 protected:
  // Items 0 and 1 are cards, item 2 is folder F holding cards x1 and x2, item 3 is folder G; each
  // card's xynode differs, so a wrong match would show up as changed content.
  MergeTest()
      : live_(J(R"({"id":"root","name":"Home","kind":"canvas",
      "xynode":{"id":"root","type":"canvas","position":{"x":0,"y":0},"data":{}},
      "items":[
        {"id":"c1","name":"one","kind":"node",
         "xynode":{"id":"c1","type":"sticky","position":{"x":0,"y":0},"data":{"text":"a"}}},
        {"id":"c2","name":"two","kind":"node","collapsed":true,
         "xynode":{"id":"c2","type":"blockNote","position":{"x":10,"y":20},"data":{}}},
        {"id":"F","name":"Folder","kind":"canvas","xynode":{"id":"F","type":"canvas",
         "position":{"x":300,"y":0},"data":{"color":"red"}},"edges":[],"items":[
          {"id":"x1","name":"","kind":"node","xynode":{"id":"x1","type":"text","data":{}}},
          {"id":"x2","name":"","kind":"node","xynode":{"id":"x2","type":"text","data":{}}}]},
        {"id":"G","name":"Other","kind":"canvas","xynode":{},"edges":[],"items":[
          {"id":"y1","name":"","kind":"node","xynode":{"id":"y1","type":"image","data":{}}}]}],
      "edges":[{"id":"e1","source":"c1","target":"c2","sourceHandle":null,"targetHandle":null}],
      "threads":[{"id":"t1","comments":[]}],
      "ink":[{"id":"s1","color":"#000000","width":1,"points":[[0,0]]}]})")) {}

  // A deep copy of the live canvas changed by `edit`.
  Json Incoming(const std::function<void(Json&)>& edit) {
    // A plain copy would share every live node, making each incoming node SameAs the live one; the
    // deep copy forces the merge to compare values, so the identity checks mean something.
    Result<Json> copy = DeepCopy(live_);
    EXPECT_TRUE(copy.ok());
    edit(*copy);
    return *copy;
  }

  // The merge must always produce the incoming content.
  Json Merge(const Json& incoming) {
    // Content is compared with ==, not identity, so this holds whichever nodes the merge reused.
    Json merged = MergeCanvasInPlace(live_, incoming);
    EXPECT_EQ(merged, incoming) << merged.Dump() << "\n" << incoming.Dump();
    return merged;
  }

  const Json& LiveItem(size_t i) const { return live_["items"][i]; }

  Json live_;
};

TEST_F(MergeTest, MergingIntoItselfOrAnEqualCopyKeepsEveryNode) {
  // Passing live itself takes the SameAs shortcut; the equal deep copy goes through member and
  // item reconciling and must still give back live and its items list.
  EXPECT_TRUE(MergeCanvasInPlace(live_, live_).SameAs(live_));
  Json merged = Merge(Incoming([](Json&) {}));
  EXPECT_TRUE(merged.SameAs(live_));
  EXPECT_TRUE(merged["items"].SameAs(live_["items"]));
}

TEST_F(MergeTest, OneMovedCardReplacesOnlyItsXynode) {
  Json incoming = Incoming([](Json& c) {
    Json& card = c.MutableFind("items")->MutableAt(1);
    // Only item 1's xynode position differs, so only that card and the list holding it may be new
    // nodes.
    card.MutableFind("xynode")->Set("position", J(R"({"x":99,"y":98})"));
  });
  Json merged = Merge(incoming);

  EXPECT_FALSE(merged.SameAs(live_));
  // Everything but the items list is the live node.
  for (const char* key : {"id", "name", "xynode", "edges", "threads", "ink"}) {
    EXPECT_TRUE(merged[key].SameAs(live_[key])) << key;
  }
  // The list is new only because one element is; every other element is the live node.
  ASSERT_EQ(merged["items"].size(), 4u);
  EXPECT_TRUE(merged["items"][0].SameAs(LiveItem(0)));
  EXPECT_TRUE(merged["items"][2].SameAs(LiveItem(2)));
  EXPECT_TRUE(merged["items"][3].SameAs(LiveItem(3)));
  // The moved card is the live card with only `xynode` replaced by the incoming one.
  const Json& card = merged["items"][1];
  EXPECT_FALSE(card.SameAs(LiveItem(1)));
  // xynode is taken whole: the result holds the incoming xynode node, not the live one with its
  // position patched.
  EXPECT_TRUE(card["xynode"].SameAs(incoming["items"][1]["xynode"]));
  for (const char* key : {"id", "name", "kind"}) {
    EXPECT_TRUE(card[key].SameAs(LiveItem(1)[key])) << key;
  }
}

TEST_F(MergeTest, ACardThatBecameAFolderIsReplaced) {
  Json incoming = Incoming([](Json& c) {
    // Item 0 keeps id c1 but its kind becomes canvas, so the id-and-kind match fails and the
    // incoming item is used as it is, while item 1 still matches by position.
    c.MutableFind("items")->MutableAt(0) =
        J(R"({"id":"c1","name":"one","kind":"canvas","xynode":{},"items":[],"edges":[]})");
  });
  Json merged = Merge(incoming);
  EXPECT_TRUE(merged["items"][0].SameAs(incoming["items"][0]));
  EXPECT_TRUE(merged["items"][1].SameAs(LiveItem(1)));
}

TEST_F(MergeTest, NestedFolderChangeKeepsItsSiblings) {
  Json incoming = Incoming([](Json& c) {
    // The node at path {2, 1} is card x2 of folder F, as the checks below show; the merge recurses
    // into F, so only F, its items list and x2 are new nodes.
    Json* folder = MutableNodeAtPath(&c, std::vector<size_t>{2, 1});
    folder->Set("name", "renamed inside");
  });
  Json merged = Merge(incoming);
  const Json& folder = merged["items"][2];
  EXPECT_FALSE(folder.SameAs(LiveItem(2)));
  EXPECT_TRUE(folder["xynode"].SameAs(LiveItem(2)["xynode"]));
  EXPECT_TRUE(folder["edges"].SameAs(LiveItem(2)["edges"]));
  EXPECT_TRUE(folder["items"][0].SameAs(LiveItem(2)["items"][0]));
  EXPECT_FALSE(folder["items"][1].SameAs(LiveItem(2)["items"][1]));
  EXPECT_TRUE(merged["items"][0].SameAs(LiveItem(0)));
  EXPECT_TRUE(merged["items"][3].SameAs(LiveItem(3)));
}

// Changes to one member of the root canvas: the rest of the tree keeps its nodes, and a
// replaced member is the incoming value itself (taken whole, not merged).
struct MemberChange {
  // Used as the test name suffix.
  const char* name;
  // Edits the deep copy of the root canvas.
  std::function<void(Json&)> edit;
  const char* member;  // the member taken whole from incoming, or "" when it is deleted
};

// Reuses MergeTest's fixture with one MemberChange per instance.
class MergeMemberTest : public MergeTest, public testing::WithParamInterface<MemberChange> {};

TEST_P(MergeMemberTest, OnlyThatMemberChanges) {
  Json incoming = Incoming(GetParam().edit);
  Json merged = Merge(incoming);
  // Every change is on a root member, so the items list must stay the live node.
  EXPECT_FALSE(merged.SameAs(live_));
  EXPECT_TRUE(merged["items"].SameAs(live_["items"]));
  // An empty `member` means the member was deleted, so there is no incoming node to compare.
  if (*GetParam().member) {
    EXPECT_TRUE(merged[GetParam().member].SameAs(incoming[GetParam().member]));
  }
  for (const char* key : {"xynode", "edges", "threads", "ink"}) {
    // Members missing on either side are skipped, such as threads after ThreadsDeleted.
    if (std::string(key) != GetParam().member && live_.Has(key) && merged.Has(key)) {
      EXPECT_TRUE(merged[key].SameAs(live_[key])) << key;
    }
  }
}

// The last lambda turns each MemberChange's name into the instance's test name. EdgesReplacedWhole
// changes one edge's label, yet the whole edges array must be the incoming node.
INSTANTIATE_TEST_SUITE_P(
    Changes, MergeMemberTest,
    testing::Values(
        MemberChange{"Name", [](Json& c) { c.Set("name", "Start"); }, "name"},
        MemberChange{"LockedSet", [](Json& c) { c.Set("locked", true); }, "locked"},
        MemberChange{"StudyForFileIdSet", [](Json& c) { c.Set("studyForFileId", "f"); },
                     "studyForFileId"},
        MemberChange{"ThreadsDeleted", [](Json& c) { c.Erase("threads"); }, ""},
        MemberChange{"InkReplaced", [](Json& c) { c.Set("ink", Json::Array()); }, "ink"},
        MemberChange{"PdfInkAdded", [](Json& c) { c.Set("pdfInk", Json::Array()); }, "pdfInk"},
        MemberChange{"EdgesReplacedWhole",
                     [](Json& c) { c.MutableFind("edges")->MutableAt(0).Set("label", "why"); },
                     "edges"},
        MemberChange{
            "XynodeReplacedWhole",
            [](Json& c) { c.MutableFind("xynode")->MutableFind("data")->Set("color", "blue"); },
            "xynode"}),
    [](const testing::TestParamInfo<MemberChange>& info) { return info.param.name; });

TEST_F(MergeTest, CardFlagsAreSetAndDeletedToMatch) {
  // c1 gains two flags and c2 loses one; each card is reconciled member by member, so both xynodes
  // stay live.
  Json incoming = Incoming([](Json& c) {
    Json& items = *c.MutableFind("items");
    items.MutableAt(0).Set("locked", true);
    items.MutableAt(0).Set("collapsed", true);
    items.MutableAt(1).Erase("collapsed");
  });
  Json merged = Merge(incoming);
  EXPECT_TRUE(merged["items"][0]["locked"].AsBool());
  EXPECT_TRUE(merged["items"][0]["xynode"].SameAs(LiveItem(0)["xynode"]));
  EXPECT_FALSE(merged["items"][1].Has("collapsed"));
  EXPECT_TRUE(merged["items"][1]["xynode"].SameAs(LiveItem(1)["xynode"]));
}

TEST_F(MergeTest, LockedFolderAndRemovedLock) {
  // The lock is set on live before Incoming copies it, so only the incoming erase differs.
  live_.MutableFind("items")->MutableAt(2).Set("locked", true);
  Json incoming = Incoming([](Json& c) { c.MutableFind("items")->MutableAt(2).Erase("locked"); });
  Json merged = Merge(incoming);
  EXPECT_FALSE(merged["items"][2].Has("locked"));
  // F's children did not change, so its items list stays the live node even though F itself is
  // rebuilt.
  EXPECT_TRUE(merged["items"][2]["items"].SameAs(LiveItem(2)["items"]));
}

TEST_F(MergeTest, ReorderAddAndRemoveReuseLiveItems) {
  Json incoming = Incoming([](Json& c) {
    Json& items = *c.MutableFind("items");
    Json first = items[0];
    items.EraseAt(0);  // c1 goes to the top
    items.EraseAt(2);  // G removed
    items.PushBack(first);
    items.Insert(0, J(R"({"id":"new","name":"","kind":"node","xynode":{}})"));
  });
  // The incoming list is [new, c2, F, c1]. "new" is at a position that held c1, fails the id
  // match, is not in the id index and is used as it is. c2 and F no longer sit at their live
  // positions, so they are found through the index, as is c1 at position 3; G is gone.
  Json merged = Merge(incoming);
  ASSERT_EQ(merged["items"].size(), 4u);
  EXPECT_TRUE(merged["items"][0].SameAs(incoming["items"][0]));  // new: used as it is
  EXPECT_TRUE(merged["items"][1].SameAs(LiveItem(1)));
  EXPECT_TRUE(merged["items"][2].SameAs(LiveItem(2)));
  EXPECT_TRUE(merged["items"][3].SameAs(LiveItem(0)));
}

// Undo can bring back a card that still has its old `comments` after the live one lost them
// to the thread conversion; merging must restore them rather than keep the live card.
TEST_F(MergeTest, MembersWithoutARuleAreReconciledToo) {
  // The member is set on live before the copy, then erased from incoming, so the merge must delete
  // it.
  live_.MutableFind("items")->MutableAt(0).Set("fromNewerVersion", 1);
  Json incoming = Incoming([](Json& c) {
    Json& card = c.MutableFind("items")->MutableAt(0);
    card.Erase("fromNewerVersion");
    card.Set("comments", J(R"([{"id":"k","text":"keep me"}])"));
    card.Set("commentsResolved", true);
    // The root threads go too, so both the card and its parent canvas change.
    c.Erase("threads");
  });
  Json merged = Merge(incoming);
  EXPECT_EQ(merged["items"][0]["comments"][0]["text"].AsString(), "keep me");
  EXPECT_FALSE(merged["items"][0].Has("fromNewerVersion"));
  EXPECT_TRUE(merged["items"][0]["xynode"].SameAs(LiveItem(0)["xynode"]));
}

TEST_F(MergeTest, NonObjectsTakeTheIncomingValue) {
  Json incoming = J(R"({"id":"root","kind":"canvas","items":[],"edges":[]})");
  // A null live takes the incoming value itself; a null incoming gives null back, not the live
  // tree.
  EXPECT_TRUE(MergeCanvasInPlace(Json(), incoming).SameAs(incoming));
  EXPECT_TRUE(MergeCanvasInPlace(live_, Json()).is_null());
}

}  // namespace
}  // namespace orvane
