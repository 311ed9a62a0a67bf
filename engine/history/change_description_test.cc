/*
 * Tests the change descriptions end to end. Each test builds a small space with the
 * testing_history helpers, wraps it in a VersionView, and runs one of DescribeItemChanges,
 * NoteChanges, HighlightChanges, FolderChanges, ItemChangesInFolder or ItemHistory. Most checks
 * turn the result into "kind: label" strings, so one comparison covers the wording and the order
 * of the changes. Where the interface reads more than the label, the test compares the JSON, the
 * key and values, the diff or the detail exactly. Table-driven tests stream the case name into
 * each expectation, so a failure names the case that broke.
 */
#include "engine/history/change_description.h"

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

// Joins each change's kind and label with ": ", keeping the describer's order. For example,
// renaming the sticky gives "text: Renamed “Idea” to “Plan”".
std::vector<std::string> Labels(const std::vector<Change>& changes) {
  std::vector<std::string> out;
  for (const Change& c : changes) out.push_back(c.kind + ": " + c.label);
  return out;
}

// The changes of item `id` from `before` to `after` (both versions hold it).
std::vector<Change> Describe(const Json& before_data, const Json& after_data,
                             std::string_view id = "x") {
  // Both views are locals that outlive the call. The old view goes by address because
  // DescribeItemChanges also accepts having no earlier view. The id defaults to "x", the id every
  // card and folder fixture in these tests uses.
  const VersionView a = VersionView::FromData(before_data);
  const VersionView b = VersionView::FromData(after_data);
  return DescribeItemChanges(FindItemState(a, id), FindItemState(b, id), &a, b);
}

// Takes the item by value and sets the key on that copy, so a shared fixture such as `sticky`
// stays unchanged across the cases built from it.
Json With(Json item, std::string_view key, Json value) {
  item.Set(key, std::move(value));
  return item;
}

// `want` holds the expected labels in order; an empty list means the two states differ in no
// described way.
struct CardCase {
  std::string name;
  Json before;
  Json after;
  std::vector<std::string> want;
};

TEST(DescribeItemChanges, CardSentences) {
  const Json sticky = Card("x", "sticky", 0, 0, R"({"text":"hello","color":"yellow"})", "Idea");
  const Json link = Card("x", "link", 0, 0, R"({"url":"https://a.example","title":"A"})");
  // Each case makes one edit (or, in the last cases, swaps the card's data or type) to one of two
  // fixtures: a named sticky, or a link with a title.
  const std::vector<CardCase> cases = {
      {"renamed", sticky, With(sticky, "name", "Plan"), {"text: Renamed “Idea” to “Plan”"}},
      {"name cleared", sticky, With(sticky, "name", ""), {"text: Name “Idea” cleared"}},
      {"named", With(sticky, "name", ""), sticky, {"text: Named “Idea”"}},
      {"resized then locked",
       sticky,
       [&] {
         // The lambda locks the card first and then resizes it, yet the expected order is Resized
         // before Locked. The order of the output therefore comes from the describer, not from the
         // order of the edits.
         Json s = With(sticky, "locked", true);
         s.MutableFind("xynode")->Set("width", 320);
         return s;
       }(),
       {"layout: Resized", "layout: Locked in place"}},
      {"unlocked and collapsed",
       With(sticky, "locked", true),
       With(sticky, "collapsed", true),
       {"layout: Unlocked", "layout: Collapsed"}},
      {"expanded", With(sticky, "collapsed", true), sticky, {"layout: Expanded"}},
      {"moving alone is no change",
       sticky,
       [&] {
         // Only the position changes here, and the expected list is empty, so a move on its own
         // produces no Change.
         Json s = sticky;
         s.MutableFind("xynode")->Set("position", J(R"({"x":9,"y":9})"));
         return s;
       }(),
       {}},
      {"sticky text",
       sticky,
       Card("x", "sticky", 0, 0, R"({"text":"hello world","color":"yellow"})", "Idea"),
       {"text: Text changed"}},
      {"sticky style",
       sticky,
       Card("x", "sticky", 0, 0, R"({"text":"hello","color":"yellow","style":"marker"})", "Idea"),
       {"format: Changed to the Marker style"}},
      {"sticky text attributes",
       sticky,
       Card("x", "sticky", 0, 0, R"({"text":"hello","color":"yellow","bold":true,"fontSize":"l"})",
            "Idea"),
       {"format: Text weight, size changed"}},
      {"sticky other appearance",
       sticky,
       Card("x", "sticky", 0, 0, R"({"text":"hello","color":"yellow","shadow":1})", "Idea"),
       {"format: Appearance changed"}},
      {"link title is its main text",
       link,
       Card("x", "link", 0, 0, R"({"url":"https://a.example","title":"B"})"),
       {"text: Text changed"}},
      {"link picture is appearance",
       link,
       Card("x", "link", 0, 0, R"({"url":"https://a.example","title":"A","image":"i"})"),
       {"format: Appearance changed"}},
      {"card became a folder",
       sticky,
       Folder("x", "F", {}),
       {"format: Changed from sticky note to folder"}},
  };
  // Each state is the sole item of the root, and no notes are passed, so only the card's own
  // fields can differ.
  for (const CardCase& c : cases) {
    EXPECT_EQ(Labels(Describe(Data(Root({c.before})), Data(Root({c.after})))), c.want) << c.name;
  }
}

// The colour name stays "yellow" and only a tint is added. That yields a single colorChanged
// entry. Its "from" side is the named colour's hex with the label "Yellow", and its "to" side uses
// the tint as both hex and label. The values object stays empty because the change is to the item
// itself, so there is no title.
TEST(DescribeItemChanges, StickyRecolouredToATint) {
  const Json before = Card("x", "sticky", 0, 0, R"({"text":"t","color":"yellow"})");
  const Json after = Card("x", "sticky", 0, 0, R"({"text":"t","color":"yellow","tint":"#a1b2c3"})");
  const std::vector<Change> changes = Describe(Data(Root({before})), Data(Root({after})));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(ToJson(changes[0]).Dump(),
            R"({"kind":"format","label":"Color changed","key":"colorChanged","values":{},)"
            R"("colors":{"from":{"hex":"#f3e6a6",)"
            R"("label":"Yellow"},"to":{"hex":"#a1b2c3","label":"#a1b2c3"}}})");
}

TEST(DescribeItemChanges, StickyTextChangeCarriesTextAndBlockDiffs) {
  // The second line grows from "two" to "two three". The text diff keeps the shared "one\ntwo" as
  // one same segment and " three" as added. The block diff counts this as one edited block rather
  // than one removed and one added.
  const Json before = Card("x", "sticky", 0, 0, R"({"text":"one\ntwo"})");
  const Json after = Card("x", "sticky", 0, 0, R"({"text":"one\ntwo three"})");
  const std::vector<Change> changes = Describe(Data(Root({before})), Data(Root({after})));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(SegmentsToJson(*changes[0].diff).Dump(),
            R"([{"value":"one\ntwo","change":"same"},{"value":" three","change":"added"}])");
  ASSERT_TRUE(changes[0].blocks.has_value());
  EXPECT_EQ(BlockSummary(*changes[0].blocks), "1 block edited");
}

TEST(NoteChanges, TextAndStyling) {
  // Builds one paragraph of two text runs with only the second run bold. The joined text equals
  // lead + word, so it matches the plain note's text while the styles differ.
  const auto bold_word = [](std::string_view lead, std::string_view word) {
    return J(R"([{"type":"paragraph","props":{},"content":[{"type":"text","text":")" +
             std::string(lead) + R"(","styles":{}},{"type":"text","text":")" + std::string(word) +
             R"(","styles":{"bold":true}}]}])");
  };
  const Json plain = Note("n", "make this bold");
  Json bolded = plain;
  bolded.Set("blocks", bold_word("make this ", "bold"));
  Json grown = Note("n", "make this bold\nand more");
  Json grown_bold = grown;
  Json blocks = bold_word("make this ", "bold");
  blocks.PushBack(testing_history::ParagraphBlocks("and more")[0]);
  grown_bold.Set("blocks", blocks);
  Json edited_bold = Note("n", "make that bold");
  edited_bold.Set("blocks", bold_word("make that ", "bold"));
  edited_bold.Set("plainText", "make that bold");

  // The before and after fields are pointers so that nullptr can stand for a card with no note.
  // `summary` is compared only when it is non-empty.
  struct Case {
    std::string name;
    const Json* before;
    const Json* after;
    std::vector<std::string> want;
    std::string summary;  // of the first change, when it has one
  };
  const Json emptied = Note("n", "");
  // Style-only edits give a single format change. When a block is added, the bolding is not
  // reported separately. When a word is edited as well as bolded, both a text change and a format
  // change appear. Passing the same note on both sides gives nothing.
  const std::vector<Case> cases = {
      {"one word made bold", &plain, &bolded, {"format: Formatting changed"}, ""},
      {"a paragraph added and a word made bold",
       &plain,
       &grown_bold,
       {"text: Text changed"},
       "Text changed: 1 block added"},
      {"a word edited and made bold",
       &plain,
       &edited_bold,
       {"text: Text changed", "format: Text styles changed"},
       "Text changed: 1 block edited"},
      {"note emptied", &grown, &emptied, {"text: Text changed"}, "Text changed: 2 blocks removed"},
      {"note content added", nullptr, &plain, {"created: Note content added"}, ""},
      {"note content removed", &plain, nullptr, {"deleted: Note content removed"}, ""},
      {"re-stamped only", &plain, &plain, {}, ""},
  };
  for (const Case& c : cases) {
    const std::vector<Change> changes = NoteChanges(c.before, c.after);
    EXPECT_EQ(Labels(changes), c.want) << c.name;
    // An empty change list is already caught by the label comparison above, so the summary is read
    // only when there is a first change to read.
    if (!c.summary.empty() && !changes.empty()) {
      EXPECT_EQ(changes[0].summary.value_or(""), c.summary) << c.name;
    }
  }
  // Checks the explanatory detail attached to a styling-only change, which the table above does
  // not cover.
  const std::vector<Change> styled = NoteChanges(&plain, &bolded);
  ASSERT_EQ(styled.size(), 1u);
  EXPECT_EQ(styled[0].detail.value_or(""), "Bold, headings, lists, colors or other styling.");
}

// Highlights are matched by id. h1 keeps its id and page but changes its text, so it is edited. h3
// is new, so it is added. h2 disappears, so it is removed. The output lists edits, then additions,
// then removals; the page appears both in `values` and as `page`, and the removal carries no
// detail.
TEST(HighlightChanges, AddedEditedRemovedWithPages) {
  const Json before =
      J(R"([{"id":"h1","page":3,"text":"old words"},{"id":"h2","page":7,"text":""}])");
  const Json after =
      J(R"([{"id":"h1","page":3,"text":"new words"},{"id":"h3","page":12,"text":"fresh"}])");
  const Json changes = ToJson(HighlightChanges(before, after));
  EXPECT_EQ(changes.Dump(),
            R"([{"kind":"annotation","label":"Highlight edited on page 3","key":"highlightEdited",)"
            R"("values":{"page":3},"detail":"new words","page":3},)"
            R"({"kind":"annotation","label":"Highlight added on page 12","key":"highlightAdded",)"
            R"("values":{"page":12},"detail":"fresh","page":12},)"
            R"({"kind":"deleted","label":"Highlight removed from page 7","key":"highlightRemoved",)"
            R"("values":{"page":7},"page":7}])");
}

// The folder starts with no colour. The "from" side is therefore a null hex labelled "Default",
// while the new colour serves as both hex and label.
TEST(FolderChanges, RenamedAndRecolouredFolder) {
  const Json before = Folder("x", "Plans", {});
  const Json after = Folder("x", "Ideas", {}, 0, 0, R"({"color":"#ff0000"})");
  const std::vector<Change> changes = Describe(Data(Root({before})), Data(Root({after})));
  ASSERT_EQ(Labels(changes), (std::vector<std::string>{"text: Renamed “Plans” to “Ideas”",
                                                       "format: Folder color changed"}));
  EXPECT_EQ(ToJson(changes[1]).Dump(),
            R"({"kind":"format","label":"Folder color changed","key":"folderColorChanged",)"
            R"("values":{},"colors":{"from":{"hex":null,)"
            R"("label":"Default"},"to":{"hex":"#ff0000","label":"#ff0000"}}})");
}

TEST(FolderChanges, ItemsConnectionsAndComments) {
  // Before: a note card n, a sticky s, a text t, a PDF p and a sub-folder with one item; five
  // edges; three comment threads. After: s is removed, t's text changes, p is locked and gains a
  // highlight, Sub gains two items and an image is added.
  Json before = Folder(
      "x", "F",
      {Card("n", "blockNote", 0, 0, "{}", ""), Card("s", "sticky", 0, 0, R"({"text":"Gone"})"),
       Card("t", "text", 0, 0, R"({"text":"alpha"})"),
       Card("p", "file", 0, 0, R"({"mimeType":"application/pdf","fileName":"a.pdf"})"),
       Folder("sub", "Sub", {Card("k", "text", 0, 0)})});
  before.Set(
      "edges",
      J(R"([{"id":"e1","source":"n","target":"t"},{"id":"e2","source":"t","target":"p","label":"see"},
                             {"id":"e3","source":"n","target":"p"},{"id":"e4","source":"s","target":"t"},
                             {"id":"e5","source":"n","target":"t","label":"x"}])"));
  before.Set("threads", J(R"([{"id":"c1","comments":[{"text":"first"}]},
                               {"id":"c2","comments":[{"text":"keep"}]},
                               {"id":"c3","comments":[{"text":"bye"}]}])"));
  Json after = Folder(
      "x", "F",
      {Card("n", "blockNote", 0, 0, "{}", ""), Card("t", "text", 0, 0, R"({"text":"beta"})"),
       [] {
         Json p =
             Card("p", "file", 0, 0,
                  R"({"mimeType":"application/pdf","fileName":"a.pdf","highlights":[{"id":"h"}]})");
         p.Set("locked", true);
         return p;
       }(),
       Folder("sub", "Sub",
              {Card("k", "text", 0, 0), Card("k2", "text", 0, 0), Card("k3", "text", 0, 0)}),
       Card("new", "image", 0, 0, R"({"alt":"Cat"})")});
  // Edge e1 is unchanged, e2 is relabelled, e3 gains data, e4 goes with s, e5 loses its label, and
  // e6 is new.
  after.Set(
      "edges",
      J(R"([{"id":"e1","source":"n","target":"t"},{"id":"e2","source":"t","target":"p","label":"read"},
                            {"id":"e3","source":"n","target":"p","data":{"arrow":"both"}},{"id":"e6","source":"t","target":"new"},
                            {"id":"e5","source":"n","target":"t"}])"));
  // Thread c1 is resolved and gets a reply, c2 is unchanged, c3 is deleted and c4 is added.
  after.Set("threads",
            J(R"([{"id":"c1","comments":[{"text":"first"},{"text":"reply"}],"resolved":true},
                              {"id":"c2","comments":[{"text":"keep"}]},
                              {"id":"c4","comments":[{"text":"new one"}]}])"));
  // The expected order follows the new folder's items, then removed items, then connections in
  // new-edge order followed by removed ones, then threads. The note card is titled by its note's
  // text. The removed connection e4 is named from the old state ("Gone" → "alpha").
  const std::vector<std::string> want = {
      "text: Edited “My note”",
      "text: Edited “beta”",
      "layout: Locked “a.pdf”",
      "annotation: Added 1 highlight in “a.pdf”",
      "text: Added 2 items inside “Sub”",
      "created: Added image “Cat”",
      "deleted: Removed sticky note “Gone”",
      "relationship: Labelled connection “beta” → “a.pdf” “read”",
      "relationship: Restyled connection “My note” → “a.pdf”",
      "relationship: Connected “beta” → “Cat”",
      "relationship: Cleared the label of “My note” → “beta”",
      "relationship: Disconnected “Gone” → “alpha”",
      "annotation: Comment resolved",
      "annotation: Replied to a comment",
      "annotation: Comment added",
      "annotation: Comment deleted",
  };
  // The notes go in as Data's second argument. The views carry them, and that is how the note card
  // gets its title and its "Edited" line.
  const std::vector<Change> changes = Describe(Data(Root({before}), {Note("n", "Old title")}),
                                               Data(Root({after}), {Note("n", "My note")}));
  EXPECT_EQ(Labels(changes), want);
  // Each sentence also comes as a key and values for the interface's translation tables.
  std::vector<std::string> keyed;
  for (const Change& c : changes) keyed.push_back(c.key + " " + c.values.Dump());
  EXPECT_EQ(keyed, (std::vector<std::string>{
                       R"(edited {"title":"My note"})",
                       R"(edited {"title":"beta"})",
                       R"(locked {"title":"a.pdf"})",
                       R"(addedHighlights {"count":1,"title":"a.pdf"})",
                       R"(addedItemsInside {"count":2,"title":"Sub"})",
                       R"(addedItem {"kind":"image","title":"Cat"})",
                       R"(removedItem {"kind":"sticky","title":"Gone"})",
                       R"(labelledConnection {"source":"beta","target":"a.pdf","label":"read"})",
                       R"(restyledConnection {"source":"My note","target":"a.pdf"})",
                       R"(connected {"source":"beta","target":"Cat"})",
                       R"(clearedConnectionLabel {"source":"My note","target":"beta"})",
                       R"(disconnected {"source":"Gone","target":"alpha"})",
                       "commentResolved {}",
                       "repliedToComment {}",
                       "commentAdded {}",
                       "commentDeleted {}",
                   }));
  // Entry 13 is the reply, and its detail is the reply's text. Entry 15 is the deleted thread, and
  // its detail is that thread's comment ("bye").
  EXPECT_EQ(changes[13].detail.value_or(""), "reply");
  EXPECT_EQ(changes[15].detail.value_or(""), "bye");
}

TEST(ItemChangesInFolder, RenameWinsOverTextAndStylingNeedsNotes) {
  // The name and the text both change, but only the rename is reported.
  const Json a = Card("c", "text", 0, 0, R"({"text":"one"})", "Named");
  const Json b = Card("c", "text", 0, 0, R"({"text":"two"})", "Renamed");
  EXPECT_EQ(Labels(ItemChangesInFolder(a, b, nullptr, nullptr, "T")),
            (std::vector<std::string>{"text: Renamed “Named” to “Renamed”"}));
  // The card is identical in both states, and the two notes differ only in the bold style. The
  // change therefore comes only from the notes passed in, titled with the given title.
  const Json note_card = Card("n", "blockNote", 0, 0);
  Json plain = Note("n", "word");
  Json bold = plain;
  bold.Set(
      "blocks",
      J(R"([{"type":"paragraph","content":[{"type":"text","text":"word","styles":{"bold":true}}]}])"));
  EXPECT_EQ(Labels(ItemChangesInFolder(note_card, note_card, &plain, &bold, "word")),
            (std::vector<std::string>{"format: Formatted “word”"}));
  // A card and a folder are not compared inside a folder.
  EXPECT_TRUE(ItemChangesInFolder(a, Folder("c", "F", {}), nullptr, nullptr, "T").empty());
  // Same number of items, one edited; and one only moved, which is no change.
  EXPECT_EQ(
      Labels(ItemChangesInFolder(Folder("f", "F", {Card("a", "text", 0, 0)}),
                                 Folder("f", "F", {Card("a", "text", 0, 0, R"({"text":"x"})")}),
                                 nullptr, nullptr, "F")),
      (std::vector<std::string>{"text: Edited items inside “F”"}));
  EXPECT_TRUE(ItemChangesInFolder(Folder("f", "F", {Card("a", "text", 0, 0)}),
                                  Folder("f", "F", {Card("a", "text", 7, 7)}), nullptr, nullptr,
                                  "F")
                  .empty());
  // Removing items from a sub-folder.
  EXPECT_EQ(Labels(ItemChangesInFolder(
                Folder("f", "F", {Card("a", "text", 0, 0), Card("b", "text", 0, 0)}),
                Folder("f", "F", {}), nullptr, nullptr, "F")),
            (std::vector<std::string>{"text: Removed 2 items inside “F”"}));
}

// A null record marks the current state and prints as "now". Otherwise the line starts with the
// record's id, followed by each change's label after " | ".
std::vector<std::string> HistoryLabels(const std::vector<ItemRevision>& revisions) {
  std::vector<std::string> out;
  for (const ItemRevision& r : revisions) {
    std::string line = r.record.is_null() ? "now" : std::to_string(r.record["id"].AsInt());
    for (const Change& c : r.changes) line += " | " + c.label;
    out.push_back(line);
  }
  return out;
}

// The time is stored twice: inside the record as createdAt, and in `created_at`, which the
// ItemHistory comment says it sorts by.
HistoryVersion Version(int64_t id, int64_t at, const Json& data) {
  return HistoryVersion{Json::Object({{"id", id}, {"createdAt", at}}), at,
                        VersionView::FromData(data)};
}

TEST(ItemHistory, StartsAtTheOldestVersionOrAtCreationAndSkipsUnchangedOnes) {
  const Json sub = Folder("sub", "Sub", {});
  const Json s1 = Card("s", "sticky", 0, 0, R"({"text":"a"})");
  const Json s2 = Card("s", "sticky", 0, 0, R"({"text":"b"})");
  std::vector<HistoryVersion> versions;
  // Listed newest first, as the store lists them: the history sorts them itself.
  versions.push_back(HistoryVersion{Json(), 500, VersionView::FromData(Data(Root({sub})))});
  versions.push_back(Version(4, 400, Data(Root({Folder("sub", "Sub", {s2})}))));
  versions.push_back(Version(3, 300, Data(Root({sub, s2}))));
  versions.push_back(Version(2, 200, Data(Root({sub, s1}))));
  versions.push_back(Version(1, 100, Data(Root({sub, s1}))));
  // Version 2 equals version 1 for s, so it is skipped. Version 1 is the first kept state and
  // reads "Oldest saved version". The result is newest first.
  EXPECT_EQ(HistoryLabels(ItemHistory("s", versions)),
            (std::vector<std::string>{"now | Sticky note deleted", "4 | Moved from “Home” to “Sub”",
                                      "3 | Text changed", "1 | Oldest saved version"}));

  std::vector<HistoryVersion> later;
  later.push_back(Version(2, 200, Data(Root({sub, s1}))));
  later.push_back(Version(1, 100, Data(Root({sub}))));
  // s is absent in version 1, so it did not exist yet and version 1 is not kept. Version 2 then
  // reads as a creation, with no "Oldest saved version" entry. An id absent from every version
  // gives an empty history.
  EXPECT_EQ(HistoryLabels(ItemHistory("s", later)),
            (std::vector<std::string>{"2 | Sticky note created"}));
  EXPECT_TRUE(ItemHistory("missing", later).empty());
  // The root canvas has a history too.
  EXPECT_EQ(HistoryLabels(ItemHistory("root", later)),
            (std::vector<std::string>{"2 | Added sticky note “a”", "1 | Oldest saved version"}));
}

// The edge's target id matches no item. The label falls back to “a card”, and the target in
// `values` is null rather than a title.
TEST(FolderChanges, ConnectionToAnEndNotFoundNamesACard) {
  const Json before =
      testing_history::Folder("x", "F", {Card("t", "text", 0, 0, R"({"text":"t"})")});
  Json after = before;
  after.Set("edges", J(R"([{"id":"e","source":"t","target":"ghost"}])"));
  const VersionView a = VersionView::FromData(Data(Root({before})));
  const VersionView b = VersionView::FromData(Data(Root({after})));
  const std::vector<Change> changes = FolderChanges(before, after, a, b);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].label, "Connected “t” → “a card”");
  EXPECT_EQ(changes[0].values.Dump(), R"({"source":"t","target":null})");
}

}  // namespace
}  // namespace orvane
