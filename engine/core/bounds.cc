#include "engine/core/bounds.h"

#include <cmath>
#include <cstdint>

#include "engine/core/json.h"

namespace orvane {

std::string FormatLimit(double value) {
  std::string out;
  if (!(std::abs(value) < 1e15) || std::trunc(value) != value) {
    AppendJsNumber(value, &out);
    return out;
  }
  const std::string digits = std::to_string(static_cast<int64_t>(std::abs(value)));
  if (value < 0) out.push_back('-');
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

size_t Utf16Units(std::string_view text) {
  size_t units = 0;
  for (unsigned char c : text) {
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
  if (std::isnan(value)) return TooLargeError(subject, max);
  return Status::Ok();
}

}  // namespace orvane
