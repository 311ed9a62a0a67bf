/*
 * Checks ComputeDocumentPatch and ApplyDocumentPatch on a small fixture tree: a root holding cards
 * a, b and e and folder F, which holds card c and folder G with card d. Each table case edits a
 * copy of the fixture and computes the patch from the untouched original. It compares the patch's
 * canvas, item and removed id lists, in emission order, with the expected ones and checks that
 * IsEmptyPatch agrees. Applying the patch to the original must give the same JSON text as the
 * edited copy. A second test builds a patch from a null previous document and shows that a new
 * documentId alone gives an empty patch.
 */
#include "engine/storage/document_patch.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/storage/document.h"

namespace orvane {
namespace {

// A card record whose nested position x can be set, so a case can change one value deep inside the
// card.
Json Card(const char* id, double x = 0) {
  return Json::Object({{"id", id},
                       {"name", ""},
                       {"kind", "node"},
                       {"xynode", Json::Object({{"id", id},
                                                {"type", "sticky"},
                                                {"position", Json::Object({{"x", x}, {"y", 0}})},
                                                {"data", Json::Object()}})}});
}

// A folder record with kind "canvas" and "items" placed before "edges"; Rebuild puts items back
// just before "edges", so a rebuilt folder dumps to the same text as one made here.
Json Folder(const char* id, std::vector<Json> items) {
  return Json::Object({{"id", id},
                       {"name", id},
                       {"kind", "canvas"},
                       {"xynode", Json::Object({{"id", id}, {"type", "canvas"}})},
                       {"items", Json::Array(std::move(items))},
                       {"edges", Json::Array()}});
}

// root: a, b, F(c, G(d)), e
Json Fixture() {
  Json root = Folder("root", {Card("a"), Card("b"),
                              Folder("F", {Card("c"), Folder("G", {Card("d")})}), Card("e")});
  return Json::Object({{"documentId", "doc-1"}, {"version", 1}, {"root", root}});
}

// Walks item indices down from the root; for example {2, 1, 0} is root item 2 (F), then its item 1
// (G), then its item 0 (card d).
Json* At(Json* doc, std::vector<size_t> path) {
  return MutableNodeAtPath(doc->MutableFind("root"), path);
}

// Takes each element as the id string itself (the "removed" list) or as a record's "id" (the
// "items" list).
std::vector<std::string> Ids(const Json& list) {
  std::vector<std::string> out;
  for (const Json& x : list.items())
    out.emplace_back(x.is_string() ? x.AsString() : x["id"].AsString());
  return out;
}

// Every edit: applying the patch to the previous document gives the current one, and the
// patch names exactly what changed.
TEST(DocumentPatch, AppliesBackToTheCurrentDocument) {
  using Edit = std::function<void(Json*)>;
  // Expected ids are in the builder's walk order: a canvas comes before the canvases below it, and
  // items follow the tree from top to bottom.
  struct Case {
    const char* name;
    Edit edit;
    std::vector<std::string> canvases, items, removed;
  } cases[] = {
      {"nothing", [](Json*) {}, {}, {}, {}},
      {"move a card",
       [](Json* d) { At(d, {1})->MutableFind("xynode")->MutableFind("position")->Set("x", 9); },
       {"root"},
       {"b"},
       {}},
      {"move a card deep inside",
       [](Json* d) {
         // Renaming d gives new nodes to G, F and the root as well, so all three canvases are sent
         // again, though only d is an item.
         At(d, {2, 1, 0})->Set("name", "renamed");
       },
       {"root", "F", "G"},
       {"d"},
       {}},
      {"add a card",
       [](Json* d) { d->MutableFind("root")->MutableFind("items")->PushBack(Card("n")); },
       {"root"},
       {"n"},
       {}},
      {"remove a card",
       [](Json* d) { d->MutableFind("root")->MutableFind("items")->EraseAt(0); },
       {"root"},
       {},
       {"a"}},
      {"restack",
       [](Json* d) {
         // Moving a to the end changes only the order in the root's itemIds; no card node changes,
         // so the item and removed lists stay empty.
         Json& items = *d->MutableFind("root")->MutableFind("items");
         Json a = items[0];
         items.EraseAt(0);
         items.PushBack(a);
       },
       {"root"},
       {},
       {}},
      {"rename a folder",
       [](Json* d) { At(d, {2})->Set("name", "Renamed"); },
       {"root", "F"},
       {},
       {}},
      {"move a card into a folder",
       [](Json* d) {
         // Items are matched only inside the same canvas, so a is reported removed from the root
         // and sent again as a new item under F.
         Json card = (*d)["root"]["items"][0];
         d->MutableFind("root")->MutableFind("items")->EraseAt(0);
         At(d, {1})->MutableFind("items")->PushBack(card);
       },
       {"root", "F"},
       {"a"},
       {"a"}},
      {"move a folder to the root",
       [](Json* d) {
         // F loses G, so G is removed there; under the root G has no earlier match and is sent as
         // a new canvas with its whole subtree, which brings d along as an item.
         Json g = (*d)["root"]["items"][2]["items"][1];
         At(d, {2})->MutableFind("items")->EraseAt(1);
         d->MutableFind("root")->MutableFind("items")->PushBack(g);
       },
       {"root", "F", "G"},
       {"d"},
       {"G"}},
      {"a card becomes a folder",
       [](Json* d) {
         // The same id now names a folder instead of a card, so e is listed as removed and then
         // sent as a new, empty canvas.
         d->MutableFind("root")->MutableFind("items")->MutableAt(3) = Folder("e", {});
       },
       {"root", "e"},
       {},
       {"e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json prev = Fixture();
    Json cur = prev;
    c.edit(&cur);
    // The patch is computed from the untouched fixture, which shares every unedited node with cur.
    Json patch = ComputeDocumentPatch(prev, cur);
    std::vector<std::string> canvas_ids;
    for (const Json& h : patch["canvases"].items()) canvas_ids.emplace_back(h["id"].AsString());
    EXPECT_EQ(canvas_ids, c.canvases);
    EXPECT_EQ(Ids(patch["items"]), c.items);
    EXPECT_EQ(Ids(patch["removed"]), c.removed);
    EXPECT_EQ(IsEmptyPatch(patch), c.canvases.empty() && c.items.empty() && c.removed.empty());
    // Comparing dumped text also checks the member order that Rebuild restores.
    EXPECT_EQ(ApplyDocumentPatch(prev, patch).Dump(), cur.Dump());
  }
}

TEST(DocumentPatch, FromNothingListsEverythingAndNewRootReplaces) {
  Json doc = Fixture();
  // With no previous document every canvas (root, F, G) and every card (a, b, c, d, e) is new.
  Json full = ComputeDocumentPatch(Json(), doc);
  EXPECT_EQ(full["canvases"].size(), 3u);
  EXPECT_EQ(full["items"].size(), 5u);
  // The target has no root, so the tree is rebuilt wholly from the patch, with the root taken from
  // the canvas whose parentId is null.
  EXPECT_EQ(ApplyDocumentPatch(Json::Object({{"documentId", ""}, {"version", 1}}), full).Dump(),
            doc.Dump());
  EXPECT_EQ(full["canvases"][0]["parentId"].Dump(), "null");
  EXPECT_EQ(full["canvases"][1]["parentId"].AsString(), "root");
  // Items come in walk order a, b, c, d, e, so index 2 is c, held by F.
  EXPECT_EQ(full["items"][2]["parentId"].AsString(), "F");
  EXPECT_FALSE(full["canvases"][0].Has("items"));
  EXPECT_EQ(full["canvases"][0]["itemIds"].Dump(), R"(["a","b","F","e"])");

  Json other = doc;
  other.Set("documentId", "doc-2");
  // Only documentId differs and the root node is shared, so Visit returns at once and the patch
  // carries just the new id.
  Json patch = ComputeDocumentPatch(doc, other);
  EXPECT_EQ(patch["documentId"].AsString(), "doc-2");
  EXPECT_TRUE(IsEmptyPatch(patch));  // same tree nodes
}

}  // namespace
}  // namespace orvane
