/*
 * Tests the values derived from note content: the plain text and wiki-link targets taken from
 * block JSON, the preview cut in UTF-16 units, asset references and asset ids, and the check on
 * editor-sent blocks. Table cases are written as JSON or Markdown text containing the tokens $A,
 * $B, $C and $U. WithIds swaps those tokens for full 64-character ids before Parse reads the text.
 * Each parameterised suite takes its test names from the cases' `name` fields, so those names must
 * be unique and valid identifiers.
 */
#include "engine/storage/note_content.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/json.h"

namespace orvane {
namespace {

using Strings = std::vector<std::string>;

// Asset ids for the tables: $A, $B and $C in a JSON or Markdown text stand for these; $U is
// upper-case hex, which is not an asset id.
const std::string kIdA(64, 'a');
// Sixty-four lower-case hex digits that differ from kIdA, so order and de-duplication can be told
// apart in expectations.
const std::string kIdB = std::string(63, '0') + "f";
// Uses all sixteen hex digits, so a check limited to a subset of digits would reject it.
const std::string kIdC = "0123456789abcdef" + std::string(48, '9');
// Right length but upper case, so IsAssetReference and the Markdown scan must both ignore it.
const std::string kIdUpper(64, 'A');

// Replaces every $A, $B, $C and $U in `text` with its id; other text is left as it is. Case names
// and single expected ids go through it too.
std::string WithIds(std::string text) {
  // Tokens are two characters long, which the replace call below relies on.
  const std::pair<const char*, const std::string*> ids[] = {
      {"$A", &kIdA}, {"$B", &kIdB}, {"$C", &kIdC}, {"$U", &kIdUpper}};
  // The tokens share no text, so the order of this loop does not change the result.
  for (const auto& [token, id] : ids) {
    // The search resumes at the inserted id itself. Hex ids hold no '$', so no token is found
    // inside one and the loop ends. "$Cf" becomes kIdC followed by "f", a 65-digit run.
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
      text.replace(at, 2, *id);
    }
  }
  return text;
}

// Parses a case's JSON after token substitution. A parse error fails the current test, with the
// offending text in the message.
Json Parse(const std::string& text) {
  Result<Json> parsed = ParseJson(WithIds(text));
  EXPECT_TRUE(parsed.ok()) << parsed.status().ToString() << " in " << text;
  // On failure, a default Json is returned so the test still runs its remaining expectations
  // instead of stopping.
  return parsed.ok() ? parsed.value() : Json();
}

// Builds `unit` n times. With a multi-byte unit (an emoji or é), the byte length differs from the
// UTF-16 length, which the preview cases depend on.
std::string Repeat(std::string_view unit, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out.append(unit);
  return out;
}

// --- Plain text and links ---

struct BlocksCase {
  // Used as the test name by the instantiation's name generator.
  const char* name;
  // Raw JSON text, passed through Parse and so through WithIds.
  const char* blocks;  // JSON
  std::string plain_text;
  // Expected distinct targets in first-seen order.
  Strings links;
};

class NoteBlocksTest : public testing::TestWithParam<BlocksCase> {};

// Checks NotePlainText, NoteLinks and the combined single-walk function against the same
// expectations, so the combined result can never drift from the separate ones.
TEST_P(NoteBlocksTest, DerivesPlainTextAndLinks) {
  const Json blocks = Parse(GetParam().blocks);
  EXPECT_EQ(NotePlainText(blocks), GetParam().plain_text);
  EXPECT_EQ(NoteLinks(blocks), GetParam().links);
  // The save's single walk gives both.
  const NoteTextAndLinks both = NotePlainTextAndLinks(blocks);
  EXPECT_EQ(both.plain_text, GetParam().plain_text);
  EXPECT_EQ(both.links, GetParam().links);
}

// Each case's JSON covers one rule of the walk: depth-first order, skipped empty blocks, joining
// with nothing, link and table flattening, properties excluded, whole-text trimming, and malformed
// pieces skipped without error.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoteBlocksTest,
    testing::Values(BlocksCase{"NestedChildrenDepthFirst",
                               R"j([
          {"type":"paragraph","content":[{"type":"text","text":"A","styles":{}}],"children":[
            {"type":"bulletListItem","content":[{"type":"text","text":"B"}],"children":[
              {"type":"bulletListItem","content":[{"type":"text","text":"C"}]}]}]},
          {"type":"paragraph","content":[{"type":"text","text":"D"}],"children":[]}])j",
                               "A\nB\nC\nD",
                               {}},
                    BlocksCase{"EmptyBlocksLeftOut",
                               R"j([
          {"type":"paragraph","content":[{"type":"text","text":"one"}]},
          {"type":"paragraph","content":[]},
          {"type":"divider"},
          {"type":"paragraph","content":[{"type":"text","text":"two"}]}])j",
                               "one\ntwo",
                               {}},
                    BlocksCase{"StyledRunsJoinWithNothing",
                               R"j([
          {"type":"paragraph","content":[{"type":"text","text":"Hel","styles":{"bold":true}},
                                         {"type":"text","text":"lo"}]}])j",
                               "Hello",
                               {}},
                    // A link contributes itself (no text) and then its content.
                    BlocksCase{"LinkContent",
                               R"j([
          {"type":"paragraph","content":[{"type":"text","text":"see "},
            {"type":"link","href":"https://x.org","content":[{"type":"text","text":"the site"}]}]}])j",
                               "see the site",
                               {}},
                    BlocksCase{"WikiLabelsInOrder",
                               R"j([
          {"type":"paragraph","content":[{"type":"text","text":"go to "},
            {"type":"wikiLink","props":{"targetId":"n1","label":"First"}},
            {"type":"text","text":" or "},
            {"type":"wikiLink","props":{"targetId":"n2","label":""}},
            {"type":"wikiLink","props":{"targetId":"n1","label":"again"}}]}])j",
                               "go to First or again",
                               {"n1", "n2"}},
                    // An item's own text is its text, even on a wiki link; its target
                    // still counts.
                    BlocksCase{"WikiLinkWithTextOfItsOwn",
                               R"j([
          {"type":"paragraph","content":[
            {"type":"wikiLink","text":"own","props":{"targetId":"w","label":"L"}}]}])j",
                               "own",
                               {"w"}},
                    BlocksCase{"LinkTargetsDistinctAcrossBlocks",
                               R"j([
          {"type":"paragraph","content":[{"type":"wikiLink","props":{"targetId":"b"}}]},
          {"type":"paragraph","content":[{"type":"wikiLink","props":{"targetId":""}},
                                         {"type":"wikiLink","props":{"targetId":7}},
                                         {"type":"wikiLink","props":{}}],
           "children":[{"type":"paragraph","content":[
                        {"type":"wikiLink","props":{"targetId":"a"}},
                        {"type":"wikiLink","props":{"targetId":"b"}}]}]}])j",
                               "",
                               {"b", "a"}},
                    // Cells in row order: plain lists and cell objects alike; one block, one line.
                    BlocksCase{"TableCellsRowByRow",
                               R"j([
          {"type":"table","content":{"type":"tableContent","rows":[
            {"cells":[[{"type":"text","text":"a1"}],
                      {"type":"tableCell","content":[{"type":"text","text":"b1"}]}]},
            {"cells":[[],
                      {"type":"tableCell","content":[
                        {"type":"wikiLink","props":{"targetId":"t","label":"L"}}]}]}]}},
          {"type":"paragraph","content":[{"type":"text","text":"after"}]}])j",
                               "a1b1L\nafter",
                               {"t"}},
                    BlocksCase{"PropertiesAreNotText",
                               R"j([
          {"type":"image","props":{"url":"asset:$A","name":"cat.png","caption":"A cat"}},
          {"type":"pdf","props":{"name":"paper.pdf"}},
          {"type":"codeBlock","props":{"language":"js"},
           "content":[{"type":"text","text":"let x = 1;"}]}])j",
                               "let x = 1;",
                               {}},
                    // Only the joined result is trimmed.
                    BlocksCase{"TrimsTheWholeText",
                               R"j([
          {"type":"paragraph","content":[{"type":"text","text":"  a  "}]},
          {"type":"paragraph","content":[{"type":"text","text":" \u00a0"}]},
          {"type":"paragraph","content":[{"type":"text","text":" b\n"}]}])j",
                               "a  \n \u00a0\n b",
                               {}},
                    BlocksCase{"NoBlocks", "null", "", {}},
                    BlocksCase{"MalformedPiecesSkipped",
                               R"j([
          "text", {"type":"paragraph","content":"plain string"},
          {"type":"paragraph","content":[5, null, {"type":"text","text":3},
                                         {"type":"text","text":"kept"}]}])j",
                               "kept",
                               {}}),
    [](const testing::TestParamInfo<BlocksCase>& info) { return info.param.name; });

// --- Preview ---

struct PreviewCase {
  // Used as the test name.
  const char* name;
  // Input Markdown. Trimming happens before any measuring, so leading white space never counts
  // toward the limit.
  std::string markdown;
  std::string preview;
};

class NotePreviewTest : public testing::TestWithParam<PreviewCase> {};

// Uses the default limit of 2400 units, so the cut point a line break needs is after unit 1200.
TEST_P(NotePreviewTest, Cuts) { EXPECT_EQ(NotePreview(GetParam().markdown), GetParam().preview); }

// The limit is 2400 UTF-16 units; a line break cuts only beyond unit 1200.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotePreviewTest,
    testing::Values(
        PreviewCase{"ShortIsTrimmed", "\n  # Title\n\nbody  \n", "# Title\n\nbody"},
        PreviewCase{"ExactlyTheLimit", Repeat("a", 2400), Repeat("a", 2400)},
        // Trimming happens before measuring.
        PreviewCase{"LimitAfterTrim", "  " + Repeat("a", 2400) + "\n", Repeat("a", 2400)},
        PreviewCase{"OneOverWithoutBreak", Repeat("a", 2401), Repeat("a", 2400)},
        PreviewCase{"BreakAfterHalfCuts", Repeat("a", 1201) + "\n" + Repeat("b", 1500),
                    Repeat("a", 1201)},
        PreviewCase{"BreakAtHalfKept", Repeat("a", 1200) + "\n" + Repeat("b", 1500),
                    Repeat("a", 1200) + "\n" + Repeat("b", 1199)},
        PreviewCase{"BreakBeforeHalfKept", Repeat("a", 1199) + "\n" + Repeat("b", 1500),
                    Repeat("a", 1199) + "\n" + Repeat("b", 1200)},
        PreviewCase{"LastBreakWins",
                    Repeat("a", 1300) + "\n" + Repeat("b", 500) + "\n" + Repeat("c", 1000),
                    Repeat("a", 1300) + "\n" + Repeat("b", 500)},
        PreviewCase{"CutThenTrimEnd", Repeat("a", 1300) + " \t\n" + Repeat("b", 2000),
                    Repeat("a", 1300)},
        PreviewCase{"UncutTrimEnd", Repeat("a", 2398) + "  " + Repeat("b", 10), Repeat("a", 2398)},
        // Emoji are two units each: 1200 of them are exactly the limit.
        PreviewCase{"EmojiAtLimit", Repeat("\U0001F600", 1200), Repeat("\U0001F600", 1200)},
        PreviewCase{"EmojiOverLimit", Repeat("\U0001F600", 1200) + "x", Repeat("\U0001F600", 1200)},
        // The 1200th emoji would straddle the limit: it is left out whole.
        PreviewCase{"EmojiStraddlingLimit", "x" + Repeat("\U0001F600", 1200),
                    "x" + Repeat("\U0001F600", 1199)},
        // The break position is counted in units, not bytes: 700 two-byte characters are
        // 700 units, below the half, so no cut.
        PreviewCase{"BreakPositionInUnits", Repeat("\u00e9", 700) + "\n" + Repeat("b", 2000),
                    Repeat("\u00e9", 700) + "\n" + Repeat("b", 1699)},
        PreviewCase{"EmojiBeforeBreakCount", Repeat("\U0001F600", 601) + "\n" + Repeat("b", 2000),
                    Repeat("\U0001F600", 601)}),
    [](const testing::TestParamInfo<PreviewCase>& info) { return info.param.name; });

// Small limits make the half-limit rule easy to trace by hand.
TEST(NotePreview, OtherLimits) {
  // Trimmed length is 7, over 5. The first 5 units are "abc\nd", and the break at 3 is beyond 2.5,
  // so the text is cut there.
  EXPECT_EQ(NotePreview("abc\ndef", 5), "abc");  // break at 3 > 2.5
  // The break at 2 is not beyond 2.5, so all 5 units "ab\ncd" are kept.
  EXPECT_EQ(NotePreview("ab\ncdef", 5), "ab\ncd");
  // Empty input stays empty, with no cut or trim to do.
  EXPECT_EQ(NotePreview("", 5), "");
}

// --- Asset ids ---

TEST(AssetReference, ExactlySixtyFourLowerCaseHexDigits) {
  EXPECT_TRUE(IsAssetReference("asset:" + kIdA));
  EXPECT_TRUE(IsAssetReference("asset:" + kIdC));
  // Sixty-three digits is too short: the length must be exact.
  EXPECT_FALSE(IsAssetReference("asset:" + std::string(63, 'a')));
  // Sixty-five digits is too long for a whole-string check, unlike the Markdown scan, which
  // accepts a longer run.
  EXPECT_FALSE(IsAssetReference("asset:" + std::string(65, 'a')));
  EXPECT_FALSE(IsAssetReference("asset:" + std::string(64, 'A')));
  // One non-hex character at the end rejects the whole string.
  EXPECT_FALSE(IsAssetReference("asset:" + std::string(63, 'a') + "g"));
  // The prefix is case-sensitive.
  EXPECT_FALSE(IsAssetReference("Asset:" + kIdA));
  // No trimming: leading white space rejects the string.
  EXPECT_FALSE(IsAssetReference(" asset:" + kIdA));
  EXPECT_FALSE(IsAssetReference(kIdA));
}

struct AssetCase {
  const char* name;
  const char* note;  // JSON; $A, $B, $C are asset ids
  Strings ids;
};

class NoteAssetIdsTest : public testing::TestWithParam<AssetCase> {};

// Each expected entry is a token such as "$B", expanded here into its full id before comparing.
TEST_P(NoteAssetIdsTest, Finds) {
  Strings expected;
  for (const std::string& id : GetParam().ids) expected.push_back(WithIds(id));
  EXPECT_EQ(NoteAssetIds(Parse(GetParam().note)), expected);
}

// Cases cover block URLs (nested children, a duplicate, wrong prefix case, a 65-digit run, a
// non-string url and a link href that does not count), Markdown used only when blocks are null or
// absent, and a note with neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoteAssetIdsTest,
    testing::Values(
        AssetCase{"BlockUrls",
                  R"j({"blocks":[
          {"type":"image","props":{"url":"asset:$B"}},
          {"type":"file","props":{"url":"https://example.org/a.pdf"}},
          {"type":"paragraph","content":[],"children":[
            {"type":"video","props":{"url":"asset:$A"}},
            {"type":"audio","props":{"url":"asset:$B"}}]},
          {"type":"pdf","props":{"url":"ASSET:$C"}},
          {"type":"image","props":{"url":"asset:$Cf"}},
          {"type":"image","props":{"url":7}},
          {"type":"paragraph","content":[{"type":"link","href":"asset:$C","content":[]}]}],
          "markdown":"asset:$C"})j",
                  {"$B", "$A"}},
        // A note with blocks is read from its blocks only, even an empty list.
        AssetCase{
            "EmptyBlocksIgnoreMarkdown", R"j({"blocks":[],"markdown":"![x](asset:$A)"})j", {}},
        AssetCase{"MarkdownOnly",
                  R"j({"blocks":null,"markdown":
          "![pic](asset:$B) [doc](asset:$A)\nasset:$B again, asset:short, ASSET:$C"})j",
                  {"$B", "$A"}},
        // Like a pattern search: the 64 digits after "asset:" count whatever follows them.
        AssetCase{"MarkdownLongerRun", R"j({"markdown":"asset:$Ceee asset:$A"})j", {"$C", "$A"}},
        AssetCase{"MarkdownUpperCaseIsNotAReference", R"j({"markdown":"asset:$U"})j", {}},
        AssetCase{"NoContent", R"j({"id":"n"})j", {}}),
    [](const testing::TestParamInfo<AssetCase>& info) { return info.param.name; });

// Walks three notes, mixing block-based and Markdown-only content.
TEST(NotesAssetIds, UnionWithoutRepeatsInFirstSeenOrder) {
  const std::vector<Json> notes = {
      Parse(R"j({"blocks":[{"type":"image","props":{"url":"asset:$B"}}]})j"),
      Parse(R"j({"blocks":null,"markdown":"asset:$A asset:$B"})j"),
      Parse(R"j({"blocks":[{"type":"file","props":{"url":"asset:$C"}},
                          {"type":"file","props":{"url":"asset:$A"}}]})j"),
  };
  // Note 1 gives B. Note 2 gives A, then B again, which is dropped. Note 3 gives C, then A again,
  // which is dropped. The result is B, A, C.
  EXPECT_EQ(NotesAssetIds(notes), (Strings{kIdB, kIdA, kIdC}));
  // An empty span gives an empty list.
  EXPECT_TRUE(NotesAssetIds({}).empty());
}

// Runs each case through CheckNoteBlocks and compares the failure message exactly, so any
// rewording of a message must be made here too.
TEST(CheckNoteBlocks, AcceptsTheEditorsShapesAndNamesTheFirstFault) {
  struct Case {
    std::string blocks;
    // Empty means the case must pass. Otherwise it is the exact message expected.
    std::string fault;  // empty: accepted
  };
  // The first two cases must pass: an empty list, and blocks with extra members, an empty
  // wiki-link props and a null content. The rest each fail at one fault.
  for (const Case& c : std::vector<Case>{
           {"[]", ""},
           {R"([{"id":"a","type":"paragraph","props":{"textColor":"default"},"content":[
              {"type":"text","text":"x","styles":{}},{"type":"wikiLink","props":{}}],
              "children":[{"type":"bulletListItem","content":[]}],"extra":1},
              {"type":"table","content":{"type":"tableContent","rows":[]}},
              {"type":"divider","content":null}])",
            ""},
           {"{}", "The note's blocks must be a list of blocks."},
           {R"("text")", "The note's blocks must be a list of blocks."},
           {"[1]", "The note's blocks are malformed: block 1 is not a block."},
           {R"([{"type":""}])", "The note's blocks are malformed: block 1 has no type."},
           {R"([{"type":"paragraph"},{"content":[]}])",
            "The note's blocks are malformed: block 2 has no type."},
           {R"([{"type":"paragraph","id":3}])",
            "The note's blocks are malformed: block 1 has an id that is not text."},
           {R"([{"type":"paragraph","props":[]}])",
            "The note's blocks are malformed: block 1 has properties that are not an object."},
           {R"([{"type":"paragraph","content":"hi"}])",
            "The note's blocks are malformed: block 1 has content that is neither text nor a "
            "table."},
           {R"([{"type":"paragraph","content":["hi"]}])",
            "The note's blocks are malformed: block 1 has text that is not a list of inline "
            "items."},
           {R"([{"type":"p","children":{}}])",
            "The note's blocks are malformed: block 1 has children that are not a list."},
           {R"([{"type":"p"},{"type":"p","children":[{"type":"p"},{"type":"p","children":[
              {"type":"p","props":7}]}]}])",
            "The note's blocks are malformed: block 2.2.1 has properties that are not an "
            "object."},
       }) {
    Status st = CheckNoteBlocks(Parse(c.blocks));
    // A passing status maps to "", matching the accepted cases' empty `fault`.
    EXPECT_EQ(st.ok() ? "" : st.message(), c.fault) << c.blocks;
  }
  // Deep nesting is checked without recursion.
  Json deep = Json::Array();
  // Each pass wraps the previous value as the `children` of a new single block, giving 1500 levels
  // of nesting.
  for (int i = 0; i < 1500; ++i) {
    deep = Json::Array({Json::Object({{"type", "p"}, {"children", deep}})});
  }
  // A checker that recursed once per level could exhaust the stack at this depth; the iterative
  // check must accept it.
  EXPECT_TRUE(CheckNoteBlocks(deep).ok());
}

}  // namespace
}  // namespace orvane
