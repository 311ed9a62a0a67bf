/*
 * Table-driven gtest cases for the text diffs. They cover token splitting, word and line diffs
 * with their tie order, the choice TextDiff makes, Similarity, PairBySimilarity and the product
 * limits. Words and Lines build inputs with known token and line counts, so the limit tests sit
 * just above and just below kMaxWordPairs and kMaxLinePairs. S, A and R shorten the expected
 * segment lists.
 */
#include "engine/history/text_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

constexpr SegmentChange S = SegmentChange::kSame;
constexpr SegmentChange A = SegmentChange::kAdded;
constexpr SegmentChange R = SegmentChange::kRemoved;

// n copies of word joined by single spaces, which gives 2n - 1 tokens and n non-space words.
std::string Words(int n, std::string_view word) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += ' ';
    out += word;
  }
  return out;
}

// n lines "prefix0" to "prefix(n-1)" joined by "\n" with none at the end, which SplitLines counts
// as exactly n lines.
std::string Lines(int n, std::string_view prefix) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += '\n';
    out += std::string(prefix) + std::to_string(i);
  }
  return out;
}

struct TokenCase {
  std::string name;
  std::string text;
  std::vector<std::string> tokens;
};

TEST(WordTokens, SplitsRunsAndSingleCjkCharacters) {
  const std::vector<TokenCase> cases = {
      {"empty", "", {}},
      {"words and spaces", "a  b\tc", {"a", "  ", "b", "\t", "c"}},
      {"letters digits underscores stay one word", "snake_case 42x", {"snake_case", " ", "42x"}},
      {"punctuation is its own run", "end.)!", {"end", ".)!"}},
      {"accented and Cyrillic letters are letters", "café мир", {"café", " ", "мир"}},
      {"Han characters one each", "漢字です", {"漢", "字", "で", "す"}},
      {"Katakana one each, Latin run kept", "カタABC", {"カ", "タ", "ABC"}},
      {"Hangul one each", "한국어 ok", {"한", "국", "어", " ", "ok"}},
      {"non-breaking and ideographic spaces are white space",
       "a\u00a0\u3000b",
       {"a", "\u00a0\u3000", "b"}},
      {"emoji is another character", "hi😀!", {"hi", "😀!"}},
  };
  for (const TokenCase& c : cases) {
    std::vector<std::string> got;
    // The views are copied into strings so the vectors compare by content and a failure prints
    // them.
    for (std::string_view t : WordTokens(c.text)) got.emplace_back(t);
    EXPECT_EQ(got, c.tokens) << c.name;
  }
}

struct DiffCase {
  std::string name;
  std::string before;
  std::string after;
  std::vector<TextSegment> want;
};

TEST(WordDiff, WalksTheTableWithAdditionsFirstOnTies) {
  // In "word dropped" the walk removes the token b and the space after it before c matches, so
  // AppendSegment merges them into one removed "b ".
  const std::vector<DiffCase> cases = {
      {"both empty", "", "", {}},
      {"equal", "same text", "same text", {{"same text", S}}},
      // On the tie between keeping b and keeping x, the addition is taken first.
      {"one word replaced", "a b c", "a x c", {{"a ", S}, {"x", A}, {"b", R}, {" c", S}}},
      {"word appended", "a b", "a b c", {{"a b", S}, {" c", A}}},
      {"word dropped", "a b c", "a c", {{"a ", S}, {"b ", R}, {"c", S}}},
      {"from empty", "", "new", {{"new", A}}},
      {"to empty", "old", "", {{"old", R}}},
      {"CJK by character", "我爱你", "我恨你", {{"我", S}, {"恨", A}, {"爱", R}, {"你", S}}},
  };
  for (const DiffCase& c : cases) EXPECT_EQ(WordDiff(c.before, c.after), c.want) << c.name;
}

TEST(WordDiff, GivesUpAboveFortyThousandTokenPairs) {
  // n words joined by spaces are 2n - 1 tokens.
  const std::string old201 = Words(101, "w");        // 201 tokens
  // Words(100, "w") ends in "w", so the trailing space is one more token, making 200.
  const std::string new200 = Words(100, "w") + " ";  // 200 tokens
  EXPECT_EQ(WordTokens(old201).size(), 201u);
  EXPECT_EQ(WordTokens(new200).size(), 200u);
  // 201 x 200 = 40,200 pairs is above kMaxWordPairs, so the whole old text is removed and the
  // whole new text added.
  EXPECT_EQ(WordDiff(old201, new200), (std::vector<TextSegment>{{old201, R}, {new200, A}}));
  // Within the limit (200 x 199) the walk still runs and finds the common words.
  const std::string new199 = Words(100, "w") + "x";  // 199 tokens: "x" joins the last word
  const std::string old200 = Words(100, "w") + " ";
  // 200 x 199 = 39,800 pairs.
  ASSERT_LE(WordTokens(old200).size() * WordTokens(new199).size(), kMaxWordPairs);
  std::vector<TextSegment> walked = WordDiff(old200, new199);
  ASSERT_FALSE(walked.empty());
  // Both texts start with the token "w", so the first segment is same.
  EXPECT_EQ(walked.front().change, S);
}

TEST(LineDiff, PairsSimilarLinesAndKeepsUnrelatedOnesWhole) {
  // In "unrelated line replaced whole" the middle lines share no word (Similarity 0), so the
  // removed line is emitted alone and the added one follows at the end of the run. In "added line
  // before a paired one", "old line one two" against "old line one three" scores 2 x 3 / 8 = 0.75
  // while "new inserted" scores 0, so the skipped added line comes first.
  const std::vector<DiffCase> cases = {
      {"one word edited in a line",
       "keep\nthe quick brown fox\nend",
       "keep\nthe quick red fox\nend",
       {{"keep\nthe quick ", S}, {"red", A}, {"brown", R}, {" fox\nend", S}}},
      {"unrelated line replaced whole",
       "keep\nalpha beta gamma\nend",
       "keep\nsomething else entirely\nend",
       {{"keep\n", S}, {"alpha beta gamma\n", R}, {"something else entirely\n", A}, {"end", S}}},
      {"added line before a paired one is emitted first",
       "x\nold line one two\n",
       "x\nnew inserted\nold line one three\n",
       {{"x\n", S},
        {"new inserted\n", A},
        {"old line one ", S},
        {"three", A},
        {"two", R},
        {"\n", S}}},
      // "b" and "b\n" differ as lines but pair as one edited line.
      {"line added at the end", "a\nb", "a\nb\nc", {{"a\nb", S}, {"\nc", A}}},
  };
  for (const DiffCase& c : cases) EXPECT_EQ(LineDiff(c.before, c.after), c.want) << c.name;
}

TEST(LineDiff, GivesUpAboveTenThousandLinePairs) {
  const std::string a = Lines(101, "line ");
  const std::string b = Lines(100, "line ");
  // 101 x 100 = 10,100 line pairs is above kMaxLinePairs.
  EXPECT_EQ(LineDiff(a, b), (std::vector<TextSegment>{{a, R}, {b, A}}));
  // 100 x 100 is within the limit: the common lines are found.
  const std::string c = Lines(100, "line ");
  const std::string d = Lines(99, "line ") + "\nline changed";
  const std::vector<TextSegment> walked = LineDiff(c, d);
  ASSERT_FALSE(walked.empty());
  EXPECT_EQ(walked.front().change, S);
}

TEST(TextDiff, ChoosesLinesOnlyWhenALineBreakIsPresent) {
  EXPECT_EQ(TextDiff("a b", "a c"), WordDiff("a b", "a c"));
  EXPECT_EQ(TextDiff("a b", "a\nb"), LineDiff("a b", "a\nb"));
  // Equal multi-line texts go to WordDiff and stay one same segment.
  EXPECT_EQ(TextDiff("x\ny", "x\ny"), (std::vector<TextSegment>{{"x\ny", S}}));
}

TEST(Similarity, IgnoresWhiteSpaceAndHasLimits) {
  EXPECT_EQ(Similarity("same", "same"), 1);
  // An empty text has no words, so the score is 0.
  EXPECT_EQ(Similarity("", "word"), 0);
  // Unequal texts made only of white space have no words on either side.
  EXPECT_EQ(Similarity("   ", "  "), 0);
  EXPECT_DOUBLE_EQ(Similarity("a b c d", "a  b   x y"), 2.0 * 2 / 8);
  // The space and tab runs are dropped, leaving a and b on both sides: 2 x 2 / 4.
  EXPECT_DOUBLE_EQ(Similarity("a b", "a\tb"), 1.0);
  // 201 x 200 words are above the limit: no similarity at all.
  EXPECT_EQ(Similarity(Words(201, "w"), Words(200, "w")), 0);
}

TEST(PairBySimilarity, KeepsOrderAndMovesTheCursorPastPartners) {
  const std::vector<std::string_view> removed = {"alpha beta", "unrelated text", "gamma delta"};
  const std::vector<std::string_view> added = {"zzz", "alpha beta!", "gamma delta", "tail"};
  std::vector<std::pair<ptrdiff_t, ptrdiff_t>> got;
  for (const PairedStep& p : PairBySimilarity(removed, added)) got.emplace_back(p.removed, p.added);
  // "alpha beta" pairs with "alpha beta!" (words alpha, beta and "!": 2 x 2 / 5 = 0.8) after "zzz"
  // is skipped. "unrelated text" matches nothing at or after the cursor, and "gamma delta" pairs
  // with its equal, leaving "tail" alone.
  const std::vector<std::pair<ptrdiff_t, ptrdiff_t>> want = {
      {-1, 0}, {0, 1}, {1, -1}, {0 + 2, 2}, {-1, 3}};
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace orvane
