/*
 * Builds the user-facing sentences for values outside their limits and counts text length in
 * UTF-16 code units. FormatLimit groups the digits of integers and leaves other numbers to
 * AppendJsNumber. The *Error helpers all build kInvalidArgument messages from a subject and a
 * limit passed through FormatLimit. CheckRange picks between the too-small and too-large messages.
 */
#include "engine/core/bounds.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/json.h"

namespace orvane {

std::string FormatLimit(double value) {
  std::string out;
  // `!(|v| < 1e15)` is also true for NaN and infinities, so these, like fractions and very large
  // integers, are written in JavaScript form. For example, 0.5 stays "0.5".
  if (!(std::abs(value) < 1e15) || std::trunc(value) != value) {
    AppendJsNumber(value, &out);
    return out;
  }
  // Below 1e15 the cast to int64_t is exact. The sign is written apart from the digits so that the
  // grouping sees only digits.
  const std::string digits = std::to_string(static_cast<int64_t>(std::abs(value)));
  if (value < 0) out.push_back('-');
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that starts a group of three counted from the right. For
    // "200000", i = 3 leaves 3 digits, giving "200,000".
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

size_t Utf16Units(std::string_view text) {
  size_t units = 0;
  size_t i = 0;
  // Eight bytes at a time: every byte but a continuation byte (10xxxxxx) starts a character,
  // and a four-byte sequence (lead 11110xxx) is a surrogate pair.
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t v;
    std::memcpy(&v, text.data() + i, 8);
    // b7 holds each byte's top bit in place. If it is zero, all eight bytes are ASCII and count
    // one unit each.
    const uint64_t b7 = v & kHigh;
    if (b7 == 0) {
      units += 8;
      continue;
    }
    // Shifting left by one moves each byte's bit 6 into its bit 7; masking with kHigh drops the
    // bits carried in from the byte below.
    const uint64_t b6 = (v << 1) & kHigh;  // each byte's bit 6 where its bit 7 is
    const uint64_t continuation = b7 & ~b6;
    // The shifts by 2 and 3 bring bits 5 and 4 up to bit 7 in the same way, so `four` marks bytes
    // whose top four bits are all set. Bytes 0xF8 and above count too, as in the byte loop below.
    const uint64_t four = b7 & b6 & (v << 2) & (v << 3) & kHigh;
    units += 8 - static_cast<size_t>(std::popcount(continuation)) +
             static_cast<size_t>(std::popcount(four));
  }
  // The last 0 to 7 bytes are counted one at a time by the same rule as the word loop.
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) ++units;  // a lead byte or ASCII starts a character
    if (c >= 0xF0) ++units;           // four-byte sequences are surrogate pairs
  }
  return units;
}

Status TooLongError(std::string_view subject, size_t max_units) {
  return InvalidArgument(std::string(subject) + " is too long: at most " +
                         FormatLimit(static_cast<double>(max_units)) + " characters.");
}

Status TooLargeError(std::string_view subject, double max) {
  return InvalidArgument(std::string(subject) + " is too large: at most " + FormatLimit(max) + ".");
}

Status TooSmallError(std::string_view subject, double min) {
  return InvalidArgument(std::string(subject) + " is too small: at least " + FormatLimit(min) +
                         ".");
}

Status TooManyError(std::string_view subject, size_t max_items) {
  return InvalidArgument(std::string(subject) + " has too many entries: at most " +
                         FormatLimit(static_cast<double>(max_items)) + ".");
}

Status CheckRange(std::string_view subject, double value, double min, double max) {
  if (value < min) return TooSmallError(subject, min);
  if (value > max) return TooLargeError(subject, max);
  // NaN fails both comparisons above and is reported as too large.
  if (std::isnan(value)) return TooLargeError(subject, max);
  return Status::Ok();
}

}  // namespace orvane
