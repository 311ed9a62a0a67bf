#include "engine/core/percent.h"

#include <cstdint>

namespace orvane {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte of the "%XX" escape at `pos` of `s`, or -1 when there is none.
int EscapedByte(std::string_view s, size_t pos) {
  if (pos + 3 > s.size() || s[pos] != '%') return -1;
  const int hi = HexValue(s[pos + 1]);
  const int lo = HexValue(s[pos + 2]);
  if (hi < 0 || lo < 0) return -1;
  return hi * 16 + lo;
}

// Appends the escapes of one UTF-8 character whose lead byte `lead` (>= 0x80) was already
// read; `*pos` is just past the lead's escape and moves past the character's last escape.
// False when the escapes do not spell one well-formed character.
bool AppendEscapedCharacter(std::string_view s, int lead, size_t* pos, std::string* out) {
  int length;
  uint32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return false;  // a continuation byte, an overlong C0/C1 or a byte beyond F4
  }
  char bytes[4] = {static_cast<char>(lead)};
  for (int k = 1; k < length; ++k) {
    const int b = EscapedByte(s, *pos);
    if (b < 0 || (b & 0xC0) != 0x80) return false;
    *pos += 3;
    code = (code << 6) | (b & 0x3F);
    bytes[k] = static_cast<char>(b);
  }
  static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kMinimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return false;
  }
  out->append(bytes, static_cast<size_t>(length));
  return true;
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view s, PercentDecodeOptions options) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c != '%') {
      if (c == '+' && options.plus_is_space) c = ' ';
      if (c == '\0' && options.reject_nul) return std::nullopt;
      out.push_back(c);
      ++i;
      continue;
    }
    const int byte = EscapedByte(s, i);
    if (byte < 0) return std::nullopt;
    i += 3;
    if (byte == 0 && options.reject_nul) return std::nullopt;
    if (byte >= 0x80 && options.utf8_escapes) {
      if (!AppendEscapedCharacter(s, byte, &i, &out)) return std::nullopt;
      continue;
    }
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

}  // namespace orvane
