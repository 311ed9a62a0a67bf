#include "engine/study/wiki_links.h"

#include "engine/core/percent.h"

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

std::string WikiHref(std::string_view id) {
  std::string href(kWikiHrefPrefix);
  href.append(EncodeUriComponent(id));
  return href;
}

std::optional<std::string> ParseWikiHref(std::string_view href) {
  if (!href.starts_with(kWikiHrefPrefix)) return std::nullopt;
  // decodeURIComponent's reading, so a link the interface reads as a wiki link is one here.
  std::optional<std::string> id =
      PercentDecode(href.substr(kWikiHrefPrefix.size()), {.utf8_escapes = true});
  if (!id || id->empty()) return std::nullopt;
  return id;
}

}  // namespace orvane
