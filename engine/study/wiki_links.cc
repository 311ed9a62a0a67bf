#include "engine/study/wiki_links.h"

#include <cstdint>

namespace orvane {
namespace {

// The characters encodeURIComponent leaves as they are.
bool IsUnreserved(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
      return true;
    default:
      return false;
  }
}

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

void AppendEscape(unsigned char c, std::string* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out->push_back('%');
  out->push_back(kHex[c >> 4]);
  out->push_back(kHex[c & 0xF]);
}

}  // namespace

std::string EncodeUriComponent(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (IsUnreserved(c)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // A lone surrogate (ED A0..BF xx) is not a character UTF-8 can carry: write U+FFFD.
    if (c == 0xED && i + 2 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0xA0) {
      for (unsigned char b : {0xEF, 0xBF, 0xBD}) AppendEscape(b, &out);
      i += 2;
      continue;
    }
    AppendEscape(c, &out);
  }
  return out;
}

std::optional<std::string> DecodeUriComponent(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '%') {
      out.push_back(s[i++]);
      continue;
    }
    const int lead = EscapedByte(s, i);
    if (lead < 0) return std::nullopt;
    i += 3;
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      continue;
    }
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
      return std::nullopt;  // a continuation byte, an overlong C0/C1 or a byte beyond F4
    }
    std::string bytes(1, static_cast<char>(lead));
    for (int k = 1; k < length; ++k) {
      const int b = EscapedByte(s, i);
      if (b < 0 || (b & 0xC0) != 0x80) return std::nullopt;
      i += 3;
      code = (code << 6) | (b & 0x3F);
      bytes.push_back(static_cast<char>(b));
    }
    static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kMinimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return std::nullopt;
    }
    out.append(bytes);
  }
  return out;
}

std::string WikiHref(std::string_view id) {
  std::string href(kWikiHrefPrefix);
  href.append(EncodeUriComponent(id));
  return href;
}

std::optional<std::string> ParseWikiHref(std::string_view href) {
  if (!href.starts_with(kWikiHrefPrefix)) return std::nullopt;
  std::optional<std::string> id = DecodeUriComponent(href.substr(kWikiHrefPrefix.size()));
  if (!id || id->empty()) return std::nullopt;
  return id;
}

}  // namespace orvane
