#include "host/db/utf8_lossy.h"

#include <cstdint>
#include <cstring>

namespace orvane {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Looks at the sequence starting at p (p < end). Returns its length (> 0) when it is
// well-formed, else minus the length of the maximal subpart to replace (< 0).
int ScanSequence(const unsigned char* p, const unsigned char* end) {
  const unsigned lead = p[0];
  if (lead < 0x80) return 1;
  int continuation;
  // The allowed range of the first continuation byte; later ones are always 80..BF.
  unsigned lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation = 1;
  } else if (lead == 0xE0) {
    continuation = 2;
    lo = 0xA0;  // below: overlong
  } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    continuation = 2;
  } else if (lead == 0xED) {
    continuation = 2;
    hi = 0x9F;  // above: surrogates
  } else if (lead == 0xF0) {
    continuation = 3;
    lo = 0x90;  // below: overlong
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    continuation = 3;
  } else if (lead == 0xF4) {
    continuation = 3;
    hi = 0x8F;  // above: beyond U+10FFFF
  } else {
    return -1;  // 80..C1, F5..FF never start a sequence
  }
  for (int i = 1; i <= continuation; ++i) {
    if (p + i >= end) return -i;
    const unsigned byte = p[i];
    if (byte < lo || byte > hi) return -i;
    lo = 0x80;
    hi = 0xBF;
  }
  return continuation + 1;
}

// Offset of the first ill-formed byte, or text.size() when there is none.
size_t FirstInvalid(std::string_view text) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* p = begin;
  const auto* end = begin + text.size();
  while (p < end) {
    // ASCII runs, eight bytes at a time: the common case for stored JSON and notes.
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if (word & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p == end) break;
    const int n = ScanSequence(p, end);
    if (n < 0) return static_cast<size_t>(p - begin);
    p += n;
  }
  return text.size();
}

}  // namespace

bool IsValidUtf8(std::string_view text) { return FirstInvalid(text) == text.size(); }

void MakeValidUtf8(std::string* text) {
  size_t bad = FirstInvalid(*text);
  if (bad == text->size()) return;
  std::string out;
  out.reserve(text->size() + 16);
  out.append(*text, 0, bad);
  const auto* p = reinterpret_cast<const unsigned char*>(text->data()) + bad;
  const auto* end = reinterpret_cast<const unsigned char*>(text->data()) + text->size();
  while (p < end) {
    const int n = ScanSequence(p, end);
    if (n > 0) {
      out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
      p += n;
    } else {
      out.append(kReplacement);
      p += -n;
    }
  }
  text->swap(out);
}

}  // namespace orvane
