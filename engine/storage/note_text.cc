#include "engine/storage/note_text.h"

#include <cstdint>

namespace orvane {
namespace {

// Decodes the character starting at byte `i`. Malformed bytes decode as one character of
// one byte so that scanning always makes progress.
char32_t DecodeAt(std::string_view s, size_t i, size_t* len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  size_t n = 1;
  char32_t cp = b0;
  if (b0 >= 0xF0 && b0 <= 0xF7) {
    n = 4;
    cp = b0 & 0x07;
  } else if (b0 >= 0xE0) {
    n = b0 <= 0xEF ? 3 : 1;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xC0) {
    n = 2;
    cp = b0 & 0x1F;
  }
  if (n == 1 || i + n > s.size()) {
    *len = 1;
    return b0;
  }
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      *len = 1;
      return b0;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  *len = n;
  return cp;
}


// Byte position where the character that ends just before `end` starts.
size_t PreviousStart(std::string_view s, size_t end) {
  size_t start = end - 1;
  size_t steps = 0;
  while (start > 0 && steps < 3 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
    --start;
    ++steps;
  }
  size_t len = 0;
  DecodeAt(s, start, &len);
  // A stray continuation byte decodes as a character of its own.
  return start + len == end ? start : end - 1;
}

bool IsAsciiWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// ```word\n ... ``` -> the code between the fences.
std::string StripCodeFences(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    size_t open = in.find("```", i);
    if (open == std::string_view::npos) break;
    size_t body = open + 3;
    while (body < in.size() && IsAsciiWordChar(in[body])) ++body;
    if (body < in.size() && in[body] == '\n') ++body;
    size_t close = in.find("```", body);
    if (close == std::string_view::npos) break;  // an unclosed fence is left as it is
    out.append(in.substr(i, open - i));
    out.append(in.substr(body, close - body));
    i = close + 3;
  }
  out.append(in.substr(i));
  return out;
}

// `[label](target)` (or `![label](target)` when `image`) -> label. The label holds no `]`, the
// target no `)`; both may span lines.
std::string ReplaceBracketLinks(std::string_view in, bool image) {
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    size_t open = in.find(image ? "![" : "[", i);
    if (open == std::string_view::npos) break;
    size_t label = open + (image ? 2 : 1);
    size_t label_end = in.find(']', label);
    if (label_end != std::string_view::npos && label_end + 1 < in.size() &&
        in[label_end + 1] == '(') {
      size_t target_end = in.find(')', label_end + 2);
      if (target_end != std::string_view::npos) {
        out.append(in.substr(i, open - i));
        out.append(in.substr(label, label_end - label));
        i = target_end + 1;
        continue;
      }
    }
    out.append(in.substr(i, open + 1 - i));
    i = open + 1;
  }
  out.append(in.substr(i));
  return out;
}

// Length of the block marker prefix at a line start, or 0 when the line has none.
size_t LineMarkerLength(std::string_view s, size_t start) {
  size_t i = start;
  for (int k = 0; k < 3 && i < s.size() && (s[i] == ' ' || s[i] == '\t'); ++k) ++i;
  if (i >= s.size()) return 0;
  const char c = s[i];
  if (c == '#') {
    size_t hashes = 0;
    while (i < s.size() && s[i] == '#' && hashes < 6) {
      ++i;
      ++hashes;
    }
  } else if (c == '>' || c == '-' || c == '*' || c == '+') {
    ++i;
  } else if (IsDigit(c)) {
    size_t j = i;
    while (j < s.size() && IsDigit(s[j])) ++j;
    if (j >= s.size() || s[j] != '.') return 0;
    i = j + 1;
  } else {
    return 0;
  }
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i - start;
}

// Line starts are where a JavaScript multiline `^` matches: the text start and the position
// after \n, \r, U+2028 or U+2029.
std::string StripLineMarkers(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  bool line_start = true;
  while (i < in.size()) {
    if (line_start) {
      line_start = false;
      size_t skip = LineMarkerLength(in, i);
      if (skip > 0) {
        i += skip;
        continue;
      }
    }
    size_t len = 0;
    char32_t c = DecodeAt(in, i, &len);
    line_start = c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
    out.append(in.substr(i, len));
    i += len;
  }
  return out;
}

std::string DropEmphasisAndCollapseBreaks(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  size_t breaks = 0;
  for (char c : in) {
    if (c == '*' || c == '_' || c == '~' || c == '`') continue;
    if (c == '\n') {
      if (++breaks > 2) continue;
    } else {
      breaks = 0;
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string_view JsTrim(std::string_view s) {
  // Most text starts and ends with a printable ASCII character: nothing to trim.
  const auto printable = [](char c) { return c > ' ' && c < 0x7F; };
  if (s.empty() || (printable(s.front()) && printable(s.back()))) return s;
  size_t begin = 0;
  while (begin < s.size()) {
    size_t len = 0;
    if (!IsJsWhiteSpace(DecodeAt(s, begin, &len))) break;
    begin += len;
  }
  size_t end = s.size();
  while (end > begin) {
    size_t start = PreviousStart(s, end);
    size_t len = 0;
    if (!IsJsWhiteSpace(DecodeAt(s, start, &len))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

bool IsBlank(std::string_view s) { return JsTrim(s).empty(); }

size_t Utf16Length(std::string_view s) {
  size_t units = 0;
  for (size_t i = 0; i < s.size();) {
    size_t len = 0;
    char32_t c = DecodeAt(s, i, &len);
    units += c > 0xFFFF ? 2 : 1;
    i += len;
  }
  return units;
}

std::string_view Utf16Prefix(std::string_view s, size_t max_units) {
  size_t units = 0;
  size_t i = 0;
  while (i < s.size()) {
    size_t len = 0;
    char32_t c = DecodeAt(s, i, &len);
    size_t w = c > 0xFFFF ? 2 : 1;
    if (units + w > max_units) break;
    units += w;
    i += len;
  }
  return s.substr(0, i);
}

std::string MarkdownPlainText(std::string_view markdown) {
  std::string text = StripCodeFences(markdown);
  text = ReplaceBracketLinks(text, /*image=*/true);
  text = ReplaceBracketLinks(text, /*image=*/false);
  text = StripLineMarkers(text);
  text = DropEmphasisAndCollapseBreaks(text);
  return std::string(JsTrim(text));
}

std::string CollapseAsciiWhiteSpace(std::string_view s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

bool IsJsWhiteSpace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace orvane
