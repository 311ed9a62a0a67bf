/*
 * Builds diffs of two texts as lists of segments tagged same, added or removed, merged by
 * AppendSegment so neighbouring segments never share a change. WordDiff splits each text with
 * WordTokens, which decodes characters with NextChar and groups them by Classify, then walks the
 * WalkLcs table over the tokens. LineDiff walks the same table over SplitLines lines, gathers each
 * run of unequal lines, pairs them with PairBySimilarity (Similarity over WordsOnly tokens and
 * LcsLength) and word-diffs each pair. TextDiff picks between the two, and no state is shared
 * between calls.
 */
#include "engine/history/text_diff.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>

#include "engine/storage/note_text.h"

namespace orvane {

namespace {

// Decodes the character at `*pos` and moves past it. Tolerates what Json may hold: lone
// surrogates as three-byte sequences decode to their code point.
char32_t NextChar(std::string_view s, size_t* pos) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(*pos);
  size_t len = 1;
  char32_t cp = c;
  // The lead byte gives the length and its own payload bits, and each continuation byte adds its
  // low six bits. For example, "é" as C3 A9 gives len 2 and cp 0x03, then (0x03 << 6) | 0x29 =
  // 0xE9. A continuation byte met here is read as a one-byte character with its own value.
  if (c >= 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else if (c >= 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xC0) {
    len = 2;
    cp = c & 0x1F;
  }
  // A sequence cut off by the end of the text is shortened, so *pos never passes s.size(); the
  // caller must start with *pos < s.size().
  if (*pos + len > s.size()) len = s.size() - *pos;
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (byte(*pos + k) & 0x3F);
  *pos += len;
  return cp;
}


enum class CharClass { kSpace, kSingle, kWord, kOther };

CharClass Classify(char32_t c) {
  // White space is tested first, so spaces of any script form their own runs, as U+00A0 and U+3000
  // do in the tests.
  if (IsJsWhiteSpace(c)) return CharClass::kSpace;
  if (c < 0x80) {
    const bool word =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return word ? CharClass::kWord : CharClass::kOther;
  }
  // Lone surrogates decoded by NextChar are kOther without an ICU lookup.
  if (c >= 0xD800 && c <= 0xDFFF) return CharClass::kOther;
  UErrorCode error = U_ZERO_ERROR;
  // A character whose script lookup fails falls through to the general-category test.
  const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &error);
  if (U_SUCCESS(error) && (script == USCRIPT_HAN || script == USCRIPT_HIRAGANA ||
                           script == USCRIPT_KATAKANA || script == USCRIPT_HANGUL)) {
    return CharClass::kSingle;
  }
  // Other letters and numbers, such as "é" or Cyrillic, join word runs; anything else, emoji
  // included, is kOther and runs together with nearby punctuation.
  const int32_t mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  if ((mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0) return CharClass::kWord;
  return CharClass::kOther;
}

// The lines of a text, each keeping its "\n"; the last one without (dropped when empty, so
// "a\n" is one line and "" none).
std::vector<std::string_view> SplitLines(std::string_view text) {
  // "a\nb" gives ["a\n", "b"]; joined, the lines give the text back, so the segments LineDiff
  // appends from them rejoin into the texts.
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    const size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::vector<TextSegment> WholeReplacement(std::string_view old_text, std::string_view new_text) {
  // AppendSegment drops an empty side, so "" against "x" gives only an added segment.
  std::vector<TextSegment> out;
  AppendSegment(&out, old_text, SegmentChange::kRemoved);
  AppendSegment(&out, new_text, SegmentChange::kAdded);
  return out;
}

std::vector<std::string_view> WordsOnly(std::string_view text) {
  std::vector<std::string_view> words;
  for (std::string_view t : WordTokens(text)) {
    size_t pos = 0;
    // A white-space token is a whole run of white space, so its first character decides; tokens
    // are never empty, so NextChar always has a character to read.
    if (!IsJsWhiteSpace(NextChar(t, &pos))) words.push_back(t);
  }
  return words;
}

}  // namespace

std::string_view SegmentChangeName(SegmentChange change) {
  switch (change) {
    case SegmentChange::kSame:
      return "same";
    case SegmentChange::kAdded:
      return "added";
    case SegmentChange::kRemoved:
      return "removed";
  }
  // Reached only for a value outside the three enumerators.
  return "same";
}

void AppendSegment(std::vector<TextSegment>* out, std::string_view value, SegmentChange change) {
  // Dropping empty values and merging a repeated change into the last segment keeps the list free
  // of empty segments and of adjacent segments with the same change.
  if (value.empty()) return;
  if (!out->empty() && out->back().change == change) {
    out->back().value.append(value);
    return;
  }
  out->push_back({std::string(value), change});
}

Json SegmentsToJson(const std::vector<TextSegment>& segments) {
  Json out = Json::Array();
  out.Reserve(segments.size());
  for (const TextSegment& s : segments) {
    out.PushBack(Json::Object({{"value", s.value}, {"change", SegmentChangeName(s.change)}}));
  }
  return out;
}

std::vector<WalkStep> WalkLcs(size_t n, size_t m,
                              const std::function<bool(size_t, size_t)>& equal) {
  // L is (n + 1) x (m + 1), row-major, zero past either end.
  const size_t width = m + 1;
  std::vector<uint16_t> table((n + 1) * width, 0);
  const auto at = [&](size_t i, size_t j) -> uint16_t& { return table[i * width + j]; };
  // The table is filled from the bottom-right, so L[i+1][j+1], L[i+1][j] and L[i][j+1] are ready
  // when needed; row n and column m stay zero as the empty-suffix base.
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      at(i, j) = equal(i, j) ? static_cast<uint16_t>(at(i + 1, j + 1) + 1)
                             : std::max(at(i + 1, j), at(i, j + 1));
    }
  }
  std::vector<WalkStep> steps;
  // Each step advances i, j or both, so there are at most n + m steps.
  steps.reserve(n + m);
  size_t i = 0;
  size_t j = 0;
  while (i < n || j < m) {
    // Equal tokens are always taken together.
    if (i < n && j < m && equal(i, j)) {
      steps.push_back({SegmentChange::kSame, i++, j++});
    } else if (j < m && (i == n || at(i, j + 1) >= at(i + 1, j))) {
      steps.push_back({SegmentChange::kAdded, i, j++});
    } else {
      steps.push_back({SegmentChange::kRemoved, i++, j});
    }
  }
  return steps;
}

size_t LcsLength(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  // One row at a time: only the length is wanted.
  std::vector<uint16_t> below(b.size() + 1, 0);
  // below holds row i + 1 while row is filled for row i, then they swap. After the last swap below
  // is row 0, which is also the all-zero start when a is empty.
  std::vector<uint16_t> row(b.size() + 1, 0);
  for (size_t i = a.size(); i-- > 0;) {
    // The sentinel column past b's end stays zero.
    row[b.size()] = 0;
    for (size_t j = b.size(); j-- > 0;) {
      row[j] =
          a[i] == b[j] ? static_cast<uint16_t>(below[j + 1] + 1) : std::max(below[j], row[j + 1]);
    }
    std::swap(row, below);
  }
  return below[0];
}

std::vector<std::string_view> WordTokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  size_t pos = 0;
  size_t start = 0;
  // run is read only while a token is open, so its starting value never matters.
  CharClass run = CharClass::kOther;
  bool open = false;
  while (pos < text.size()) {
    const size_t here = pos;
    const CharClass cls = Classify(NextChar(text, &pos));
    // An open token ends when the class changes, and a kSingle character always ends it, so each
    // Han, Hiragana, Katakana or Hangul character stands alone, even next to another.
    if (open && (cls != run || cls == CharClass::kSingle)) {
      // Cutting at here, the byte offset where the current character starts, keeps tokens
      // contiguous, so they rejoin into the text.
      tokens.push_back(text.substr(start, here - start));
      open = false;
    }
    if (!open) {
      start = here;
      run = cls;
      open = true;
    }
  }
  if (open) tokens.push_back(text.substr(start));
  return tokens;
}

std::vector<TextSegment> WordDiff(std::string_view old_text, std::string_view new_text) {
  std::vector<TextSegment> out;
  // Equal texts skip tokenizing, and two empty texts give no segment.
  if (old_text == new_text) {
    AppendSegment(&out, old_text, SegmentChange::kSame);
    return out;
  }
  const std::vector<std::string_view> a = WordTokens(old_text);
  const std::vector<std::string_view> b = WordTokens(new_text);
  // With the limit of 40,000, a 201-token text against a 200-token one (40,200 pairs) is replaced
  // whole.
  if (a.size() * b.size() > kMaxWordPairs) return WholeReplacement(old_text, new_text);
  for (const WalkStep& step :
       WalkLcs(a.size(), b.size(), [&](size_t i, size_t j) { return a[i] == b[j]; })) {
    // A same step reads A's token, which equals B's.
    AppendSegment(&out, step.change == SegmentChange::kAdded ? b[step.b] : a[step.a], step.change);
  }
  return out;
}

std::vector<PairedStep> PairBySimilarity(const std::vector<std::string_view>& removed,
                                         const std::vector<std::string_view>& added) {
  std::vector<PairedStep> out;
  // cursor only moves forward, so pairs never cross, both runs keep their order and each added
  // element is emitted exactly once.
  size_t cursor = 0;
  for (size_t r = 0; r < removed.size(); ++r) {
    size_t partner = added.size();
    // The first added element that is similar enough wins, not the most similar one.
    for (size_t k = cursor; k < added.size(); ++k) {
      if (Similarity(removed[r], added[k]) >= kPairSimilarity) {
        partner = k;
        break;
      }
    }
    if (partner == added.size()) {
      out.push_back({static_cast<ptrdiff_t>(r), -1});
      continue;
    }
    for (size_t k = cursor; k < partner; ++k) out.push_back({-1, static_cast<ptrdiff_t>(k)});
    out.push_back({static_cast<ptrdiff_t>(r), static_cast<ptrdiff_t>(partner)});
    cursor = partner + 1;
  }
  for (size_t k = cursor; k < added.size(); ++k) out.push_back({-1, static_cast<ptrdiff_t>(k)});
  return out;
}

std::vector<TextSegment> LineDiff(std::string_view old_text, std::string_view new_text) {
  const std::vector<std::string_view> a = SplitLines(old_text);
  const std::vector<std::string_view> b = SplitLines(new_text);
  if (a.size() * b.size() > kMaxLinePairs) return WholeReplacement(old_text, new_text);
  std::vector<TextSegment> out;
  std::vector<std::string_view> removed;
  std::vector<std::string_view> added;
  // flush_run turns the collected run into segments and empties it. It runs at each same line and
  // once after the walk, so no unequal line is lost.
  const auto flush_run = [&] {
    for (const PairedStep& p : PairBySimilarity(removed, added)) {
      if (p.removed >= 0 && p.added >= 0) {
        // The word-diff segments merge with their neighbours through AppendSegment. "a\nb" to
        // "a\nb\nc" pairs "b" with "b\n" (similarity 1), giving "a\nb" as same and "\nc" as added.
        for (const TextSegment& s : WordDiff(removed[p.removed], added[p.added])) {
          AppendSegment(&out, s.value, s.change);
        }
      } else if (p.removed >= 0) {
        AppendSegment(&out, removed[p.removed], SegmentChange::kRemoved);
      } else {
        AppendSegment(&out, added[p.added], SegmentChange::kAdded);
      }
    }
    removed.clear();
    added.clear();
  };
  for (const WalkStep& step :
       WalkLcs(a.size(), b.size(), [&](size_t i, size_t j) { return a[i] == b[j]; })) {
    switch (step.change) {
      case SegmentChange::kSame:
        flush_run();
        AppendSegment(&out, a[step.a], SegmentChange::kSame);
        break;
      // Unequal lines are only collected here; PairBySimilarity, not the walk, decides their order
      // among added and removed.
      case SegmentChange::kAdded:
        added.push_back(b[step.b]);
        break;
      case SegmentChange::kRemoved:
        removed.push_back(a[step.a]);
        break;
    }
  }
  flush_run();
  return out;
}

std::vector<TextSegment> TextDiff(std::string_view old_text, std::string_view new_text) {
  // Equal texts, even with line breaks, give one same segment without splitting.
  if (old_text == new_text) return WordDiff(old_text, new_text);
  if (old_text.find('\n') != std::string_view::npos ||
      new_text.find('\n') != std::string_view::npos) {
    return LineDiff(old_text, new_text);
  }
  return WordDiff(old_text, new_text);
}

double Similarity(std::string_view a, std::string_view b) {
  // Equal texts, two empty ones included, score 1 before any tokenizing.
  if (a == b) return 1;
  const std::vector<std::string_view> wa = WordsOnly(a);
  const std::vector<std::string_view> wb = WordsOnly(b);
  // The product limit also keeps LcsLength's 16-bit entries from overflowing.
  if (wa.empty() || wb.empty() || wa.size() * wb.size() > kMaxWordPairs) return 0;
  // For "a b c d" against "a  b   x y", each has four words and a, b are common, so 2 x 2 / 8 =
  // 0.5, above the 0.45 pairing threshold.
  return 2.0 * static_cast<double>(LcsLength(wa, wb)) / static_cast<double>(wa.size() + wb.size());
}

}  // namespace orvane
