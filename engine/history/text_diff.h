// Word, line and text diffs, and the longest-common-subsequence walk they share.
//
// Every diff here walks one table: L[i][j], the length of the longest common subsequence of
// the token lists A[i..] and B[j..]. At positions i, j equal tokens are emitted as same and
// both advance; otherwise the next token of B is taken as added when B is not exhausted and
// either A is exhausted or L[i][j+1] >= L[i+1][j], else the next token of A as removed. So on
// a tie an addition comes before a removal, which every caller (and the interface showing
// the segments) may rely on.
//
// The table is quadratic, so each diff has a product limit above which it gives up on
// finding common parts and reports the whole old text removed and the whole new text added:
// kMaxWordPairs token pairs for word diffs and similarity, kMaxLinePairs line pairs for line
// diffs. With those limits every table entry fits in 16 bits.
//
// Text is UTF-8 as held by Json. Thread-safety: pure functions; any thread.
#ifndef ORVANE_ENGINE_HISTORY_TEXT_DIFF_H_
#define ORVANE_ENGINE_HISTORY_TEXT_DIFF_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"

namespace orvane {

inline constexpr size_t kMaxWordPairs = 40'000;
inline constexpr size_t kMaxLinePairs = 10'000;
// Two texts are paired as one edited line when their Similarity is at least this.
inline constexpr double kPairSimilarity = 0.45;

enum class SegmentChange { kSame, kAdded, kRemoved };
// "same", "added", "removed".
std::string_view SegmentChangeName(SegmentChange change);

struct TextSegment {
  std::string value;
  SegmentChange change = SegmentChange::kSame;
  bool operator==(const TextSegment&) const = default;
};

// Appends a segment, merged into the last one when it has the same change; an empty value
// is dropped. Every diff builds its list this way, so consecutive segments never share a
// change and none is empty.
void AppendSegment(std::vector<TextSegment>* out, std::string_view value, SegmentChange change);

// [{value, change}, ...].
Json SegmentsToJson(const std::vector<TextSegment>& segments);

// One step of a table walk: the kind and the index into A (same, removed) or B (added).
struct WalkStep {
  SegmentChange change;
  size_t a = 0;  // index into A for kSame and kRemoved
  size_t b = 0;  // index into B for kSame and kAdded
};

// The walk over A (size n) and B (size m) where equal(i, j) says whether A[i] equals B[j].
// REQUIRES: (n + 1) * (m + 1) entries fit in memory and every LCS length fits 16 bits (the
// callers' product limits guarantee both).
std::vector<WalkStep> WalkLcs(size_t n, size_t m, const std::function<bool(size_t, size_t)>& equal);

// The length of the longest common subsequence of two token lists.
size_t LcsLength(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b);

// The word tokens of a text, in order, each one of: a run of white space (JavaScript's \s);
// one Han, Hiragana, Katakana or Hangul character; a run of letters, digits and underscores;
// a run of other characters that are not white space. Joined, they give the text back.
std::vector<std::string_view> WordTokens(std::string_view text);

// The word diff: equal texts give one same segment (none when empty); a token product above
// kMaxWordPairs gives the whole old text removed and the whole new text added; otherwise the
// table walk over the word tokens.
std::vector<TextSegment> WordDiff(std::string_view old_text, std::string_view new_text);

// The line diff: both texts split into lines that keep their "\n" (the last without one); a
// line product above kMaxLinePairs gives the whole old text removed and the whole new text
// added; otherwise the table walk over whole lines, each run of unequal lines collected as
// removed and added lines and paired with PairBySimilarity: a pair becomes the WordDiff of
// its two lines, a lone line a whole removed or added segment.
std::vector<TextSegment> LineDiff(std::string_view old_text, std::string_view new_text);

// Equal texts as WordDiff; when either contains a line break the LineDiff, else the WordDiff.
std::vector<TextSegment> TextDiff(std::string_view old_text, std::string_view new_text);

// 1 for equal texts; otherwise 2 x LCS / (count A + count B) over their word tokens without
// the white-space ones; 0 when either has none or the product of the counts is above
// kMaxWordPairs.
double Similarity(std::string_view a, std::string_view b);

// The pairing of a run of removed elements with a run of added ones, in emission order. For
// each removed element (in order) the first added element at or after a cursor whose
// similarity to it is at least kPairSimilarity is its partner: the added elements skipped on
// the way are emitted alone first, then the pair, and the cursor moves past the partner. A
// removed element without partner is emitted alone; added elements left at the end follow
// alone. Indexes are into the two runs; -1 marks "no element".
struct PairedStep {
  ptrdiff_t removed = -1;
  ptrdiff_t added = -1;
};
std::vector<PairedStep> PairBySimilarity(const std::vector<std::string_view>& removed,
                                         const std::vector<std::string_view>& added);

}  // namespace orvane

#endif  // ORVANE_ENGINE_HISTORY_TEXT_DIFF_H_
