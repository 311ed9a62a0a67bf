/*
 * Tests the block-level diff of note JSON through BlockDiff, BlockSummary, BlockDiffToJson,
 * ParagraphDiff and StyleFingerprint. Helpers build paragraph blocks as JSON and flatten each diff
 * into short strings, so table-driven cases can compare the shape of a result with a single
 * EXPECT_EQ.
 */
#include "engine/history/block_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/test_json.h"

namespace orvane {
namespace {

// Builds a paragraph block with default props and one text run. The text goes through
// Json(text).Dump(), so quotes and backslashes in it stay valid JSON, while styles is spliced in
// raw and must itself be JSON object text.
Json Paragraph(std::string_view text, std::string_view styles = "{}") {
  return J(R"({"type":"paragraph","props":{"textColor":"default","textAlignment":"left"},)"
           R"("content":[{"type":"text","text":)" +
           Json(text).Dump() + R"(,"styles":)" + std::string(styles) + "}]}");
}

Json Blocks(std::initializer_list<Json> blocks) { return Json::Array(blocks); }

// "change:text" per entry, "edited" entries as "edited:old->new".
std::vector<std::string> Shape(const std::vector<BlockDiffEntry>& diff) {
  std::vector<std::string> out;
  for (const BlockDiffEntry& e : diff) {
    std::string s(BlockChangeName(e.change));
    s += ":";
    // Only edited entries carry a meaningful previous line, so only they show both sides, as in
    // "edited:the quick brown fox->the quick red fox".
    if (e.change == BlockChange::kEdited) s += e.previous.text + "->";
    s += e.line.text;
    out.push_back(s);
  }
  return out;
}

TEST(BlockDiff, EditedRemovedAndAddedLines) {
  struct Case {
    std::string name;
    Json before;
    Json after;
    std::vector<std::string> want;
    std::string summary;
  };
  // Two cases here are easy to misread. The heading case has identical text but levels 1 and 2, so
  // block props take part in line matching and the result is "edited:T->T". In the last case bold
  // styling alone keeps the line "same", and the summary then reads "whitespace only".
  const std::vector<Case> cases = {
      {"a one-word change is an edit",
       Blocks({Paragraph("intro"), Paragraph("the quick brown fox")}),
       Blocks({Paragraph("intro"), Paragraph("the quick red fox")}),
       {"same:intro", "edited:the quick brown fox->the quick red fox"},
       "1 block edited"},
      {"an unrelated paragraph is removed and added",
       Blocks({Paragraph("alpha beta gamma")}),
       Blocks({Paragraph("nothing in common")}),
       {"removed:alpha beta gamma", "added:nothing in common"},
       "1 block added, 1 block removed"},
      {"an emptied note removes every line",
       Blocks({Paragraph("one"), Paragraph("two")}),
       Blocks({Paragraph("")}),
       {"removed:one", "removed:two"},
       "2 blocks removed"},
      {"a heading level change is a different line",
       J(R"([{"type":"heading","props":{"level":1},"content":[{"type":"text","text":"T","styles":{}}]}])"),
       J(R"([{"type":"heading","props":{"level":2},"content":[{"type":"text","text":"T","styles":{}}]}])"),
       {"edited:T->T"},
       "1 block edited"},
      {"only styling changed",
       Blocks({Paragraph("bold me")}),
       Blocks({Paragraph("bold me", R"({"bold":true})")}),
       {"same:bold me"},
       "whitespace only"},
  };
  for (const Case& c : cases) {
    const std::vector<BlockDiffEntry> diff = BlockDiff(c.before, c.after);
    EXPECT_EQ(Shape(diff), c.want) << c.name;
    EXPECT_EQ(BlockSummary(diff), c.summary) << c.name;
  }
}

// The segments show a word-level diff. "a " and " c" stay same and keep their surrounding spaces,
// and the added "x" is listed before the removed "b" it replaces.
TEST(BlockDiff, EditedEntryCarriesPreviousLineAndWordSegments) {
  const std::vector<BlockDiffEntry> diff =
      BlockDiff(Blocks({Paragraph("a b c")}), Blocks({Paragraph("a x c")}));
  EXPECT_EQ(BlockDiffToJson(diff).Dump(),
            R"([{"change":"edited","line":{"type":"paragraph","depth":0,"text":"a x c"},)"
            R"("previous":{"type":"paragraph","depth":0,"text":"a b c"},)"
            R"("segments":[{"value":"a ","change":"same"},{"value":"x","change":"added"},)"
            R"({"value":"b","change":"removed"},{"value":" c","change":"same"}]}])");
}

// 201 old lines × 200 new lines is 40,200 pairs, above the 40,000 limit. The diff then skips
// alignment entirely and lists every old line as removed, followed by every new line as added.
TEST(BlockDiff, GivesUpAboveFortyThousandLinePairs) {
  Json before = Json::Array();
  Json after = Json::Array();
  for (int i = 0; i < 201; ++i) before.PushBack(Paragraph("line " + std::to_string(i)));
  for (int i = 0; i < 200; ++i) after.PushBack(Paragraph("line " + std::to_string(i)));
  const std::vector<BlockDiffEntry> diff = BlockDiff(before, after);
  // 201 removals plus 200 additions, with all removals first.
  ASSERT_EQ(diff.size(), 401u);
  for (size_t k = 0; k < 201; ++k) EXPECT_EQ(diff[k].change, BlockChange::kRemoved);
  for (size_t k = 201; k < 401; ++k) EXPECT_EQ(diff[k].change, BlockChange::kAdded);
  // One line fewer fits: only the last line is removed.
  after.PushBack(Paragraph("line 200"));
  before.EraseAt(200);
  before.EraseAt(199);
  const std::vector<BlockDiffEntry> walked = BlockDiff(before, after);
  EXPECT_EQ(BlockSummary(walked), "2 blocks added");
}

TEST(ParagraphDiff, TakesEachLineAsAParagraph) {
  EXPECT_EQ(Shape(ParagraphDiff("keep\nold words here", "keep\nold words there\nnew")),
            (std::vector<std::string>{"same:keep", "edited:old words here->old words there",
                                      "added:new"}));
  // Two empty texts give no entries at all, not one "same" empty line.
  EXPECT_TRUE(ParagraphDiff("", "").empty());
}

TEST(StyleFingerprint, KeepsOnlyStyling) {
  const Json plain = Blocks({Paragraph("text")});
  const Json bold = Blocks({Paragraph("text", R"({"bold":true})")});
  const Json not_bold = Blocks({Paragraph("other text", R"({"bold":false})")});
  const Json centred = J(
      R"([{"type":"paragraph","props":{"textAlignment":"center"},"content":[{"type":"text","text":"t","styles":{}}]}])");
  // Plain paragraphs, and styles set to false/default/left, vanish whatever the text.
  EXPECT_EQ(StyleFingerprint(plain), "[]");
  // Different text and an explicit "bold":false still leave nothing, so the fingerprint ignores
  // text and false styles.
  EXPECT_EQ(StyleFingerprint(not_bold), "[]");
  // A styled run keeps its block type and its styles, but its text is dropped.
  EXPECT_EQ(StyleFingerprint(bold),
            R"([{"type":"paragraph","content":[{"type":"text","styles":{"bold":true}}]}])");
  // Only the non-default alignment prop survives. The run with empty styles drops out, and the
  // content key goes with it.
  EXPECT_EQ(StyleFingerprint(centred),
            R"([{"type":"paragraph","props":{"textAlignment":"center"}}])");
  // Other block types are kept even without styling: a list item is a format of its own.
  EXPECT_EQ(StyleFingerprint(J(R"([{"type":"bulletListItem","props":{},"content":[]}])")),
            R"([{"type":"bulletListItem"}])");
}

}  // namespace
}  // namespace orvane
