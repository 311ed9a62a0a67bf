#include "engine/study/markdown_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/storage/note_content.h"
#include "engine/storage/note_text.h"
#include "engine/study/wiki_links.h"

namespace orvane {
namespace {

// ---------------------------------------------------------------------------------------------
// UTF-8 repair

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at s[i], or 0 when ill-formed. `*subpart` receives the
// length of the maximal ill-formed subpart (at least 1) when the sequence is ill-formed.
size_t Utf8Sequence(std::string_view s, size_t i, size_t* subpart) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned c = at(i);
  *subpart = 1;
  if (c < 0x80) return 1;
  size_t n;
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k < n; ++k) {
    if (i + k >= s.size()) return 0;
    const unsigned b = at(i + k);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return 0;
    *subpart = k + 1;
  }
  return n;
}

// Whether any of the eight bytes in `v` is a NUL or a non-ASCII byte.
bool NeedsUtf8Check(uint64_t v) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  return ((v & kHigh) | ((v - kOnes) & ~v & kHigh)) != 0;
}

// `s` with ill-formed UTF-8 and NUL bytes replaced by U+FFFD: `s` itself when it has neither
// (the usual case: no copy is made), else a view of `*repaired`.
std::string_view RepairText(std::string_view s, std::string* repaired) {
  size_t i = 0;
  // Eight ASCII bytes at a time, then one well-formed sequence at a time, up to the first
  // byte that needs repair.
  while (i < s.size()) {
    if (s.size() - i >= 8) {
      uint64_t v;
      std::memcpy(&v, s.data() + i, 8);
      if (!NeedsUtf8Check(v)) {
        i += 8;
        continue;
      }
    }
    size_t subpart;
    const size_t n = Utf8Sequence(s, i, &subpart);
    if (n == 0 || (n == 1 && s[i] == '\0')) break;
    i += n;
  }
  if (i == s.size()) return s;
  repaired->reserve(s.size() + 16);
  repaired->assign(s.substr(0, i));
  while (i < s.size()) {
    size_t subpart;
    const size_t n = Utf8Sequence(s, i, &subpart);
    if (n == 0) {
      *repaired += kReplacement;
      i += subpart;
    } else if (n == 1 && s[i] == '\0') {
      *repaired += kReplacement;
      ++i;
    } else {
      repaired->append(s.substr(i, n));
      i += n;
    }
  }
  return *repaired;
}

void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    *out += kReplacement;
  } else if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// ---------------------------------------------------------------------------------------------
// Characters

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAlnum(char c) { return IsAlpha(c) || IsDigit(c); }
bool IsAsciiPunct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}
bool IsEscapable(char c) {
  // '<' and '=' too: the writer escapes them where they would start HTML or underline a
  // heading, as the editor's reader allows.
  return std::string_view("\\`*_{}[]()#+-.!~|<>=").find(c) != std::string_view::npos;
}
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view TrimWhite(std::string_view s) {
  while (!s.empty() && IsWhite(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsWhite(s.back())) s.remove_suffix(1);
  return s;
}

// Decodes the character reference at s[i] ('&'). Returns its length, 0 when it is none.
size_t DecodeEntity(std::string_view s, size_t i, std::string* out) {
  static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"amp", "&"},
      {"lt", "<"},
      {"gt", ">"},
      {"quot", "\""},
      {"apos", "'"},
      {"nbsp", "\xC2\xA0"},
      {"copy", "\xC2\xA9"},
      {"reg", "\xC2\xAE"},
      {"hellip", "\xE2\x80\xA6"},
      {"mdash", "\xE2\x80\x94"},
      {"ndash", "\xE2\x80\x93"},
      {"lsquo", "\xE2\x80\x98"},
      {"rsquo", "\xE2\x80\x99"},
      {"ldquo", "\xE2\x80\x9C"},
      {"rdquo", "\xE2\x80\x9D"},
  };
  size_t j = i + 1;
  if (j < s.size() && s[j] == '#') {
    ++j;
    const bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
    if (hex) ++j;
    const size_t start = j;
    uint32_t cp = 0;
    while (j < s.size() && j - start < 7 && (hex ? HexValue(s[j]) >= 0 : IsDigit(s[j]))) {
      cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(hex ? HexValue(s[j]) : s[j] - '0');
      ++j;
    }
    if (j == start || j >= s.size() || s[j] != ';') return 0;
    AppendUtf8(cp, out);
    return j + 1 - i;
  }
  const size_t start = j;
  while (j < s.size() && j - start < 8 && IsAlnum(s[j])) ++j;
  if (j >= s.size() || s[j] != ';') return 0;
  const std::string_view name = s.substr(start, j - start);
  for (const auto& [n, text] : kNamed) {
    if (n == name) {
      *out += text;
      return j + 1 - i;
    }
  }
  return 0;
}

std::string DecodeEntities(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '&') {
      const size_t n = DecodeEntity(s, i, &out);
      if (n > 0) {
        i += n;
        continue;
      }
    }
    out.push_back(s[i++]);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Blocks as BlockNote writes them

// Values repeated in every block are made once and shared: Json nodes are copy-on-write, so
// a later edit of one block copies only what it changes. This keeps the allocations per
// block few, which is most of the reader's cost. Objects are made whole from their members
// (Json::Object), never member by member.

// A shared string value for the names the reader writes again and again.
Json Name(std::string_view name) {
  static constexpr std::string_view kKnown[] = {"text",
                                                "link",
                                                "wikiLink",
                                                "paragraph",
                                                "heading",
                                                "bulletListItem",
                                                "numberedListItem",
                                                "checkListItem",
                                                "toggleListItem",
                                                "quote",
                                                "codeBlock",
                                                "table",
                                                "image",
                                                "video",
                                                "audio",
                                                "divider",
                                                "tableCell",
                                                "tableContent"};
  static const std::vector<Json>* const kNames = [] {
    auto* names = new std::vector<Json>;
    for (std::string_view n : kKnown) names->emplace_back(n);
    return names;
  }();
  for (size_t i = 0; i < std::size(kKnown); ++i) {
    if (kKnown[i] == name) return (*kNames)[i];
  }
  return Json(name);
}

Json EmptyArray() {
  static const Json* const kEmpty = new Json(Json::Array());
  return *kEmpty;
}

Json TextProps() {
  static const Json* const kProps = new Json(Json::Object(
      {{"backgroundColor", "default"}, {"textColor", "default"}, {"textAlignment", "left"}}));
  return *kProps;
}

// A heading's props (not toggleable). REQUIRES: 1 <= level <= 6.
Json HeadingProps(int level) {
  static const std::array<Json, 6>* const kProps = [] {
    auto* all = new std::array<Json, 6>;
    for (int l = 1; l <= 6; ++l) {
      (*all)[l - 1] = Json::Object({{"backgroundColor", "default"},
                                    {"textColor", "default"},
                                    {"textAlignment", "left"},
                                    {"level", l},
                                    {"isToggleable", false}});
    }
    return all;
  }();
  return (*kProps)[level - 1];
}

// A check list item's props.
Json CheckProps(bool checked) {
  static const std::array<Json, 2>* const kProps = [] {
    auto* both = new std::array<Json, 2>;
    for (bool c : {false, true}) {
      (*both)[c] = Json::Object({{"backgroundColor", "default"},
                                 {"textColor", "default"},
                                 {"textAlignment", "left"},
                                 {"checked", c}});
    }
    return both;
  }();
  return (*kProps)[checked];
}

// A table cell's props for a column's alignment ("left", "center", "right" or "" for none).
Json CellProps(std::string_view alignment) {
  static const std::array<Json, 3>* const kProps = [] {
    auto* all = new std::array<Json, 3>;
    const std::string_view kinds[] = {"left", "center", "right"};
    for (size_t k = 0; k < 3; ++k) {
      (*all)[k] = Json::Object({{"colspan", 1},
                                {"rowspan", 1},
                                {"backgroundColor", "default"},
                                {"textColor", "default"},
                                {"textAlignment", Json(kinds[k])}});
    }
    return all;
  }();
  return (*kProps)[alignment == "center" ? 1 : alignment == "right" ? 2 : 0];
}

enum Style : uint8_t { kBold = 1, kItalic = 2, kStrike = 4, kCode = 8 };

Json StylesJson(uint8_t styles) {
  static const std::array<Json, 16>* const kStyles = [] {
    auto* all = new std::array<Json, 16>;
    for (uint8_t bits = 0; bits < 16; ++bits) {
      Json out = Json::Object();
      if (bits & kBold) out.Set("bold", true);
      if (bits & kItalic) out.Set("italic", true);
      if (bits & kStrike) out.Set("strike", true);
      if (bits & kCode) out.Set("code", true);
      (*all)[bits] = std::move(out);
    }
    return all;
  }();
  return (*kStyles)[styles & 15];
}

// The editor's code style excludes every other mark (bold, italic, strike, and a link around
// it): code text keeps the code style alone, and code inside a link is plain link text, or the
// editor refuses the whole note.
Json TextItem(std::string_view text, uint8_t styles) {
  static const Json* const kText = new Json(Name("text"));
  if (styles & kCode) styles = kCode;
  return Json::Object({{"type", *kText}, {"text", Json(text)}, {"styles", StylesJson(styles)}});
}

class BlockMaker {
 public:
  explicit BlockMaker(Random* random) : random_(random) {}

  Json Make(std::string_view type, Json props, Json content, bool has_content,
            Json children = EmptyArray()) {
    if (!children.is_array()) children = EmptyArray();
    if (!has_content) {
      return Json::Object({{"id", NewId()},
                           {"type", Name(type)},
                           {"props", std::move(props)},
                           {"children", std::move(children)}});
    }
    return Json::Object({{"id", NewId()},
                         {"type", Name(type)},
                         {"props", std::move(props)},
                         {"content", std::move(content)},
                         {"children", std::move(children)}});
  }

  Json Media(std::string_view type, std::string url, std::string name, std::string caption) {
    Json props;
    if (type == "audio") {
      props = Json::Object({{"backgroundColor", "default"},
                            {"name", Json(name)},
                            {"url", Json(url)},
                            {"caption", Json(caption)},
                            {"showPreview", true}});
    } else {
      props = Json::Object({{"textAlignment", "left"},
                            {"backgroundColor", "default"},
                            {"name", Json(name)},
                            {"url", Json(url)},
                            {"caption", Json(caption)},
                            {"showPreview", true}});
    }
    return Make(type, std::move(props), Json(), false);
  }

 private:
  // A version 4 UUID from the generator's bytes, drawn for many ids at once: one system call
  // per batch instead of one per block when the generator is the system's.
  Json NewId() {
    if (id_bytes_used_ == id_bytes_.size()) {
      random_->Fill(id_bytes_.data(), id_bytes_.size());
      id_bytes_used_ = 0;
    }
    const std::array<char, 36> id = UuidFromBytes(id_bytes_.data() + id_bytes_used_);
    id_bytes_used_ += 16;
    return Json(std::string_view(id.data(), id.size()));
  }

  Random* random_;
  std::array<uint8_t, 16 * 32> id_bytes_{};
  size_t id_bytes_used_ = id_bytes_.size();
};

bool IsVideoUrl(std::string_view url) {
  size_t end = url.find_first_of("?#");
  std::string_view path = url.substr(0, end);
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return false;
  const std::string_view ext = path.substr(dot + 1);
  for (std::string_view video : {"mp4", "webm", "ogg", "mov", "mkv", "flv", "avi", "wmv", "m4v"}) {
    if (EqualsIgnoreCase(ext, video)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Inline content
//
// A paragraph's text is cut into atoms (literal text, code, breaks, delimiter runs, brackets);
// emphasis is matched over a delimiter list (CommonMark's algorithm with per-kind lower bounds,
// so no opener is looked at twice for the same kind of closer) and recorded as +1/-1 marks per
// atom, summed up once at the end; links and images mark the atoms they span.

struct Atom {
  enum Kind : uint8_t { kText, kBracket, kCode, kBreak, kDelim, kLinkStart, kLinkEnd, kImageStart };
  Kind kind = kText;
  std::string text;    // literal text; for delimiters the characters left unmatched
  int link = -1;       // kLinkStart/kLinkEnd/kImageStart: index into links
  int image_end = -1;  // kImageStart: atom index after the image's alt text
};

struct Delim {
  int atom;
  char ch;
  int count;
  int orig;
  bool can_open;
  bool can_close;
  int prev;
  int next;
  bool live = true;
};

// The characters that may start something other than plain text inside a paragraph.
bool IsInlineSpecial(char c) {
  static constexpr auto kTable = [] {
    std::array<bool, 256> table{};
    for (char special : std::string_view("\\\n`*_~![]&")) {
      table[static_cast<unsigned char>(special)] = true;
    }
    return table;
  }();
  return kTable[static_cast<unsigned char>(c)];
}

// Brackets waiting for their closer, at most: a `[` beyond these is text. Real text never
// comes near it; it keeps a megabyte of `[` from holding a megabyte of open brackets.
constexpr size_t kMaxOpenBrackets = 1000;

struct Bracket {
  int atom;
  bool image;
  bool active;
  int delim_bottom;  // first delimiter index pushed after this bracket
};

struct LinkTarget {
  std::string href;
};

// One piece of a paragraph's result: inline items, or a media block that splits it.
struct Segment {
  Json items;  // an array; null until made (Reserve makes it)
  Json media;  // an image/video block, or null
};

// One parser serves every paragraph of a document: its working lists keep their capacity
// from one paragraph to the next.
class InlineParser {
 public:
  // The segments of `text`, which must outlive the call.
  std::vector<Segment> Parse(std::string_view text, BlockMaker* maker);

 private:
  void IndexBacktickRuns();
  void AddText(std::string_view text);
  void AddDelimRun(size_t* i);
  bool TryCodeSpan(size_t* i);
  void CloseBracket(size_t* i);
  bool ParseInlineLink(size_t pos, std::string* href, size_t* end);
  bool ParseTitle(size_t* pos);
  void ProcessEmphasis(int bottom);
  void Unlink(int d);
  void MarkStyle(int from_atom, int to_atom, uint8_t style);

  std::string_view s_;
  std::vector<Atom> atoms_;
  std::vector<Delim> delims_;
  int delim_head_ = -1;
  int delim_tail_ = -1;
  std::vector<Bracket> brackets_;
  std::vector<LinkTarget> links_;
  // Per style bit: +1/-1 marks at atom indices.
  std::vector<std::array<int, 3>> marks_;
  // Backtick run length -> sorted start positions of maximal runs.
  std::map<size_t, std::vector<size_t>> backtick_runs_;
  // Title quote char -> position from which no closing quote exists.
  std::array<size_t, 3> title_fail_{SIZE_MAX, SIZE_MAX, SIZE_MAX};
  // Runs of atoms with the same styles and link, per part of the paragraph (a picture is a
  // part of its own).
  struct Run {
    int atom;  // holds the run's text
    uint8_t styles;
    int link;  // index into links_, or -1
  };
  struct Part {
    std::vector<Run> runs;
    Json media;
  };
  std::vector<Part> parts_;
};

void InlineParser::IndexBacktickRuns() {
  for (size_t i = s_.find('`'); i != std::string_view::npos; i = s_.find('`', i)) {
    size_t j = i;
    while (j < s_.size() && s_[j] == '`') ++j;
    backtick_runs_[j - i].push_back(i);
    i = j;
  }
}

void InlineParser::AddText(std::string_view text) {
  if (!atoms_.empty() && atoms_.back().kind == Atom::kText) {
    atoms_.back().text.append(text);
    return;
  }
  Atom atom;
  atom.text = std::string(text);
  atoms_.push_back(std::move(atom));
}

void InlineParser::AddDelimRun(size_t* i) {
  const char ch = s_[*i];
  size_t j = *i;
  while (j < s_.size() && s_[j] == ch) ++j;
  const size_t count = j - *i;
  // Only `~~` strikes through; any other tilde run is text.
  if (ch == '~' && count != 2) {
    AddText(s_.substr(*i, count));
    *i = j;
    return;
  }
  const char before = *i == 0 ? '\n' : s_[*i - 1];
  const char after = j >= s_.size() ? '\n' : s_[j];
  const bool before_white = IsWhite(before);
  const bool after_white = IsWhite(after);
  const bool before_punct = IsAsciiPunct(before);
  const bool after_punct = IsAsciiPunct(after);
  const bool left = !after_white && (!after_punct || before_white || before_punct);
  const bool right = !before_white && (!before_punct || after_white || after_punct);
  bool can_open = left;
  bool can_close = right;
  if (ch == '_') {
    can_open = left && (!right || before_punct);
    can_close = right && (!left || after_punct);
  }
  Atom atom;
  atom.kind = Atom::kDelim;
  atom.text = std::string(s_.substr(*i, count));
  atoms_.push_back(std::move(atom));
  *i = j;
  if (!can_open && !can_close) {
    atoms_.back().kind = Atom::kText;
    return;
  }
  Delim d{static_cast<int>(atoms_.size() - 1),
          ch,
          static_cast<int>(count),
          static_cast<int>(count),
          can_open,
          can_close,
          delim_tail_,
          -1};
  delims_.push_back(d);
  const int index = static_cast<int>(delims_.size() - 1);
  if (delim_tail_ >= 0) delims_[delim_tail_].next = index;
  if (delim_head_ < 0) delim_head_ = index;
  delim_tail_ = index;
}

bool InlineParser::TryCodeSpan(size_t* i) {
  size_t j = *i;
  while (j < s_.size() && s_[j] == '`') ++j;
  const size_t count = j - *i;
  const auto found = backtick_runs_.find(count);
  if (found != backtick_runs_.end()) {
    const std::vector<size_t>& starts = found->second;
    const auto next = std::upper_bound(starts.begin(), starts.end(), *i);
    if (next != starts.end() && *next >= j) {
      std::string code(s_.substr(j, *next - j));
      std::replace(code.begin(), code.end(), '\n', ' ');
      if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ' &&
          code.find_first_not_of(' ') != std::string::npos) {
        code = code.substr(1, code.size() - 2);
      }
      Atom atom;
      atom.kind = Atom::kCode;
      atom.text = std::move(code);
      atoms_.push_back(std::move(atom));
      *i = *next + count;
      return true;
    }
  }
  AddText(s_.substr(*i, count));
  *i = j;
  return false;
}

bool InlineParser::ParseTitle(size_t* pos) {
  const char open = s_[*pos];
  const char close = open == '(' ? ')' : open;
  const int slot = open == '"' ? 0 : open == '\'' ? 1 : 2;
  if (*pos >= title_fail_[slot]) return false;
  for (size_t j = *pos + 1; j < s_.size(); ++j) {
    if (s_[j] == '\\' && j + 1 < s_.size()) {
      ++j;
      continue;
    }
    if (open == '(' && s_[j] == '(') break;
    if (s_[j] == close) {
      *pos = j + 1;
      return true;
    }
  }
  title_fail_[slot] = std::min(title_fail_[slot], *pos);
  return false;
}

// Reads `(destination "title")` at `pos`; on success sets the unescaped destination and the
// position after `)`.
bool InlineParser::ParseInlineLink(size_t pos, std::string* href, size_t* end) {
  if (pos >= s_.size() || s_[pos] != '(') return false;
  size_t j = pos + 1;
  const auto skip_space = [&] {
    bool newline = false;
    while (j < s_.size() && (IsSpaceOrTab(s_[j]) || (s_[j] == '\n' && !newline))) {
      if (s_[j] == '\n') newline = true;
      ++j;
    }
  };
  skip_space();
  std::string dest;
  if (j < s_.size() && s_[j] == '<') {
    ++j;
    while (true) {
      if (j >= s_.size() || s_[j] == '\n' || s_[j] == '<') return false;
      if (s_[j] == '>') {
        ++j;
        break;
      }
      if (s_[j] == '\\' && j + 1 < s_.size() && IsAsciiPunct(s_[j + 1])) ++j;
      dest.push_back(s_[j++]);
    }
  } else {
    int depth = 0;
    while (j < s_.size()) {
      const char c = s_[j];
      if (IsWhite(c) || static_cast<unsigned char>(c) < 0x20) break;
      if (c == '\\' && j + 1 < s_.size() && IsAsciiPunct(s_[j + 1])) {
        dest.push_back(s_[j + 1]);
        j += 2;
        continue;
      }
      if (c == '(') {
        if (++depth > 32) return false;
      } else if (c == ')') {
        if (depth == 0) break;
        --depth;
      }
      dest.push_back(c);
      ++j;
    }
    if (depth != 0) return false;
  }
  const size_t before_space = j;
  skip_space();
  if (j < s_.size() && (s_[j] == '"' || s_[j] == '\'' || s_[j] == '(') && j > before_space) {
    if (!ParseTitle(&j)) return false;
    skip_space();
  }
  if (j >= s_.size() || s_[j] != ')') return false;
  *href = DecodeEntities(dest);
  *end = j + 1;
  return true;
}

void InlineParser::Unlink(int d) {
  Delim& del = delims_[d];
  if (!del.live) return;
  del.live = false;
  if (del.prev >= 0)
    delims_[del.prev].next = del.next;
  else
    delim_head_ = del.next;
  if (del.next >= 0)
    delims_[del.next].prev = del.prev;
  else
    delim_tail_ = del.prev;
}

void InlineParser::MarkStyle(int from_atom, int to_atom, uint8_t style) {
  const int slot = style == kBold ? 0 : style == kItalic ? 1 : 2;
  if (marks_.size() < atoms_.size() + 1) marks_.resize(atoms_.size() + 1, {0, 0, 0});
  marks_[from_atom][slot] += 1;
  marks_[to_atom][slot] -= 1;
}

void InlineParser::ProcessEmphasis(int bottom) {
  // Lower bounds per closer kind: '*' and '_' by can_open and length mod 3, '~' one.
  std::array<int, 13> openers_bottom;
  openers_bottom.fill(bottom - 1);
  const auto key = [](const Delim& d) {
    if (d.ch == '~') return 12;
    return (d.ch == '*' ? 0 : 6) + (d.can_open ? 3 : 0) + d.orig % 3;
  };
  int closer = -1;
  for (int k = std::max(bottom, 0); k < static_cast<int>(delims_.size()); ++k) {
    if (delims_[k].live) {
      closer = k;
      break;
    }
  }
  while (closer >= 0) {
    Delim& c = delims_[closer];
    if (!c.can_close) {
      closer = c.next;
      continue;
    }
    const int floor = openers_bottom[key(c)];
    int opener = c.prev;
    bool found = false;
    while (opener >= bottom && opener > floor) {
      const Delim& o = delims_[opener];
      if (o.ch == c.ch && o.can_open) {
        const bool odd = (c.can_open || o.can_close) && (o.orig + c.orig) % 3 == 0 &&
                         !(o.orig % 3 == 0 && c.orig % 3 == 0);
        if (c.ch == '~' || !odd) {
          found = true;
          break;
        }
      }
      opener = o.prev;
    }
    if (found) {
      Delim& o = delims_[opener];
      const int use = (c.ch == '~' || (c.count >= 2 && o.count >= 2)) ? 2 : 1;
      MarkStyle(o.atom + 1, c.atom, c.ch == '~' ? kStrike : use == 2 ? kBold : kItalic);
      o.count -= use;
      c.count -= use;
      atoms_[o.atom].text.resize(o.count);
      atoms_[c.atom].text.resize(c.count);
      for (int k = o.next; k >= 0 && k != closer;) {
        const int next = delims_[k].next;
        Unlink(k);
        k = next;
      }
      if (o.count == 0) Unlink(opener);
      if (c.count == 0) {
        const int next = c.next;
        Unlink(closer);
        closer = next;
      }
    } else {
      openers_bottom[key(c)] = c.prev;
      const int next = c.next;
      if (!c.can_open) Unlink(closer);
      closer = next;
    }
  }
  // Everything above the bottom is settled: unmatched runs stay as text.
  for (int k = std::max(bottom, 0); k < static_cast<int>(delims_.size()); ++k) Unlink(k);
}

void InlineParser::CloseBracket(size_t* i) {
  // At s_[*i] == ']'.
  if (brackets_.empty()) {
    AddText("]");
    ++*i;
    return;
  }
  const Bracket opener = brackets_.back();
  brackets_.pop_back();
  if (!opener.active) {
    AddText("]");
    ++*i;
    return;
  }
  std::string href;
  size_t end;
  if (!ParseInlineLink(*i + 1, &href, &end)) {
    AddText("]");
    ++*i;
    return;
  }
  ProcessEmphasis(opener.delim_bottom);
  const int link = static_cast<int>(links_.size());
  links_.push_back({std::move(href)});
  Atom& start = atoms_[opener.atom];
  start.kind = opener.image ? Atom::kImageStart : Atom::kLinkStart;
  start.text.clear();
  start.link = link;
  Atom close;
  close.kind = Atom::kLinkEnd;
  close.link = link;
  atoms_.push_back(std::move(close));
  if (opener.image) {
    atoms_[opener.atom].image_end = static_cast<int>(atoms_.size());
  } else {
    for (Bracket& b : brackets_) {
      if (!b.image) b.active = false;
    }
  }
  *i = end;
}

std::vector<Segment> InlineParser::Parse(std::string_view text, BlockMaker* maker) {
  s_ = text;
  atoms_.clear();
  delims_.clear();
  delim_head_ = -1;
  delim_tail_ = -1;
  brackets_.clear();
  links_.clear();
  marks_.clear();
  backtick_runs_.clear();
  title_fail_.fill(SIZE_MAX);
  IndexBacktickRuns();
  std::string entity;
  size_t i = 0;
  while (i < s_.size()) {
    const char c = s_[i];
    switch (c) {
      case '\\':
        if (i + 1 < s_.size() && IsEscapable(s_[i + 1])) {
          AddText(s_.substr(i + 1, 1));
          i += 2;
        } else {
          AddText("\\");
          ++i;
        }
        break;
      case '\n': {
        Atom atom;
        atom.kind = Atom::kBreak;
        atoms_.push_back(std::move(atom));
        ++i;
        break;
      }
      case '`':
        TryCodeSpan(&i);
        break;
      case '*':
      case '_':
      case '~':
        AddDelimRun(&i);
        break;
      case '!':
        if (i + 1 < s_.size() && s_[i + 1] == '[' && brackets_.size() < kMaxOpenBrackets) {
          Atom atom;
          atom.kind = Atom::kBracket;
          atom.text = "![";
          atoms_.push_back(std::move(atom));
          brackets_.push_back(
              {static_cast<int>(atoms_.size() - 1), true, true, static_cast<int>(delims_.size())});
          i += 2;
        } else {
          AddText("!");
          ++i;
        }
        break;
      case '[': {
        if (brackets_.size() >= kMaxOpenBrackets) {
          AddText("[");
          ++i;
          break;
        }
        Atom atom;
        atom.kind = Atom::kBracket;
        atom.text = "[";
        atoms_.push_back(std::move(atom));
        brackets_.push_back(
            {static_cast<int>(atoms_.size() - 1), false, true, static_cast<int>(delims_.size())});
        ++i;
        break;
      }
      case ']':
        CloseBracket(&i);
        break;
      case '&': {
        entity.clear();
        const size_t n = DecodeEntity(s_, i, &entity);
        if (n > 0) {
          AddText(entity);
          i += n;
        } else {
          AddText("&");
          ++i;
        }
        break;
      }
      default: {
        size_t j = i + 1;
        while (j < s_.size() && !IsInlineSpecial(s_[j])) ++j;
        AddText(s_.substr(i, j - i));
        i = j;
        break;
      }
    }
  }
  ProcessEmphasis(0);

  // Styles per atom from the marks, then runs of atoms with the same styles and link. A run's
  // text is gathered into its first atom's string (appended to, never copied over and over);
  // Json is made once per run.
  marks_.resize(atoms_.size() + 1, {0, 0, 0});
  // Parts in use: parts_[0, used); their lists are kept for the next paragraph.
  size_t used = 0;
  const auto next_part = [&]() -> Part& {
    if (used == parts_.size()) parts_.emplace_back();
    Part& part = parts_[used++];
    part.runs.clear();
    part.media = Json();
    return part;
  };
  next_part();
  std::array<int, 3> depth{0, 0, 0};
  int open_link = -1;
  const auto append_text = [&](size_t k, uint8_t styles) {
    if (atoms_[k].text.empty()) return;
    std::vector<Run>& runs = parts_[used - 1].runs;
    if (!runs.empty() && runs.back().styles == styles && runs.back().link == open_link) {
      atoms_[runs.back().atom].text.append(atoms_[k].text);
      return;
    }
    runs.push_back({static_cast<int>(k), styles, open_link});
  };
  const auto append_break = [&](size_t k) {
    // A line break joins the text before it, whatever its styles; but not the text of a wiki
    // link it follows, which would end its label with the break.
    std::vector<Run>& runs = parts_[used - 1].runs;
    if (runs.empty() || (runs.back().link >= 0 && runs.back().link != open_link &&
                         ParseWikiHref(links_[runs.back().link].href))) {
      atoms_[k].text = "\n";
      runs.push_back({static_cast<int>(k), 0, open_link});
      return;
    }
    atoms_[runs.back().atom].text.push_back('\n');
  };

  for (size_t k = 0; k < atoms_.size(); ++k) {
    for (int slot = 0; slot < 3; ++slot) depth[slot] += marks_[k][slot];
    const Atom& atom = atoms_[k];
    uint8_t styles = 0;
    if (depth[0] > 0) styles |= kBold;
    if (depth[1] > 0) styles |= kItalic;
    if (depth[2] > 0) styles |= kStrike;
    switch (atom.kind) {
      case Atom::kText:
      case Atom::kBracket:
      case Atom::kDelim:
        append_text(k, styles);
        break;
      case Atom::kCode:
        append_text(k, styles | kCode);
        break;
      case Atom::kBreak:
        append_break(k);
        break;
      case Atom::kLinkStart:
        open_link = atom.link;
        break;
      case Atom::kLinkEnd:
        if (open_link == atom.link) open_link = -1;
        break;
      case Atom::kImageStart: {
        const size_t end = std::min(static_cast<size_t>(atom.image_end), atoms_.size());
        std::string alt;
        for (size_t a = k + 1; a + 1 < end; ++a) {
          const Atom& inner = atoms_[a];
          if (inner.kind == Atom::kText || inner.kind == Atom::kBracket ||
              inner.kind == Atom::kDelim || inner.kind == Atom::kCode) {
            alt += inner.text;
          } else if (inner.kind == Atom::kBreak) {
            alt += ' ';
          }
        }
        const std::string& url = links_[atom.link].href;
        next_part().media = maker->Media(IsVideoUrl(url) ? "video" : "image", url, alt, "");
        next_part();
        // The skipped atoms' style marks still count; an enclosing link continues after.
        for (size_t a = k + 1; a < end; ++a) {
          for (int slot = 0; slot < 3; ++slot) depth[slot] += marks_[a][slot];
        }
        k = end - 1;
        break;
      }
    }
  }

  std::vector<Segment> segments;
  segments.reserve(used);
  for (size_t p = 0; p < used; ++p) {
    Part& part = parts_[p];
    Segment segment;
    segment.media = std::move(part.media);
    const std::vector<Run>& runs = part.runs;
    segment.items.Reserve(runs.size());
    for (size_t r = 0; r < runs.size();) {
      if (runs[r].link < 0) {
        segment.items.PushBack(TextItem(atoms_[runs[r].atom].text, runs[r].styles));
        ++r;
        continue;
      }
      // Adjacent links to one address are one link, as the editor keeps them.
      const std::string& href = links_[runs[r].link].href;
      size_t end = r + 1;
      while (end < runs.size() && runs[end].link >= 0 && links_[runs[end].link].href == href) {
        ++end;
      }
      // The wiki-link pass, done here while the link's text is at hand (the result is what
      // ApplyWikiLinkPass would make of the link).
      if (std::optional<std::string> target = ParseWikiHref(href)) {
        std::string label;
        for (size_t k = r; k < end; ++k) label += atoms_[runs[k].atom].text;
        segment.items.PushBack(Json::Object(
            {{"type", Name("wikiLink")},
             {"props", Json::Object({{"targetId", Json(*target)}, {"label", Json(label)}})}}));
        r = end;
        continue;
      }
      Json content = Json::Array();
      content.Reserve(end - r);
      const auto link_styles = [&](size_t k) {
        return static_cast<uint8_t>(runs[k].styles & ~kCode);
      };
      for (size_t k = r; k < end; ++k) {
        // Runs of two links that meet may have equal styles: one text item then.
        if (k > r && link_styles(k) == link_styles(k - 1)) {
          Json& last = content.MutableAt(content.size() - 1);
          last.Set("text", std::string(last["text"].AsString()) + atoms_[runs[k].atom].text);
          continue;
        }
        content.PushBack(TextItem(atoms_[runs[k].atom].text, link_styles(k)));
      }
      segment.items.PushBack(
          Json::Object({{"type", Name("link")}, {"href", Json(href)}, {"content", content}}));
      r = end;
    }
    segments.push_back(std::move(segment));
  }
  return segments;
}

// Trims line breaks and spaces at the start and end of a split part of a paragraph.
bool IsBlankItems(const Json& items) {
  for (const Json& item : items.items()) {
    if (item["type"].AsString() != "text") return false;
    if (!TrimWhite(item["text"].AsString()).empty()) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Lines

struct LineInfo {
  int indent = 0;    // columns of leading white space (tabs to the next multiple of 4)
  size_t first = 0;  // byte offset of the first non-white character
  bool blank = true;
};

LineInfo Measure(std::string_view line) {
  LineInfo info;
  size_t i = 0;
  int col = 0;
  while (i < line.size() && IsSpaceOrTab(line[i])) {
    col = line[i] == '\t' ? (col / 4 + 1) * 4 : col + 1;
    ++i;
  }
  info.indent = col;
  info.first = i;
  info.blank = i == line.size() || TrimWhite(line.substr(i)).empty();
  return info;
}

// `line` with `columns` columns of leading white space removed (tabs expanded as needed).
std::string StripColumns(std::string_view line, int columns) {
  int col = 0;
  size_t i = 0;
  while (i < line.size() && col < columns && IsSpaceOrTab(line[i])) {
    const int next = line[i] == '\t' ? (col / 4 + 1) * 4 : col + 1;
    if (next > columns) {
      // A tab straddling the cut: keep its remaining columns as spaces.
      return std::string(static_cast<size_t>(next - columns), ' ') +
             std::string(line.substr(i + 1));
    }
    col = next;
    ++i;
  }
  return std::string(line.substr(i));
}

struct Fence {
  char ch = 0;
  size_t length = 0;
  int indent = 0;
  std::string info;
};

std::optional<Fence> OpenFence(std::string_view line) {
  const LineInfo m = Measure(line);
  if (m.blank || m.indent > 3) return std::nullopt;
  const char ch = line[m.first];
  if (ch != '`' && ch != '~') return std::nullopt;
  size_t j = m.first;
  while (j < line.size() && line[j] == ch) ++j;
  if (j - m.first < 3) return std::nullopt;
  const std::string_view info = TrimWhite(line.substr(j));
  if (ch == '`' && info.find('`') != std::string_view::npos) return std::nullopt;
  std::string unescaped;
  for (size_t k = 0; k < info.size(); ++k) {
    if (info[k] == '\\' && k + 1 < info.size() && IsAsciiPunct(info[k + 1])) ++k;
    unescaped.push_back(info[k]);
  }
  return Fence{ch, j - m.first, m.indent, DecodeEntities(unescaped)};
}

bool ClosesFence(std::string_view line, const Fence& fence) {
  const LineInfo m = Measure(line);
  if (m.blank || m.indent > 3) return false;
  size_t j = m.first;
  while (j < line.size() && line[j] == fence.ch) ++j;
  return j - m.first >= fence.length && TrimWhite(line.substr(j)).empty();
}

// The level and text of an ATX heading, or level 0.
int AtxHeading(std::string_view line, std::string_view* text) {
  const LineInfo m = Measure(line);
  if (m.blank || m.indent > 3 || line[m.first] != '#') return 0;
  size_t j = m.first;
  while (j < line.size() && line[j] == '#') ++j;
  const int level = static_cast<int>(j - m.first);
  if (level > 6) return 0;
  if (j < line.size() && !IsSpaceOrTab(line[j])) return 0;
  std::string_view rest = TrimWhite(line.substr(j));
  // A closing run of # preceded by white space (or alone) is dropped.
  size_t end = rest.size();
  while (end > 0 && rest[end - 1] == '#') --end;
  if (end == 0) {
    rest = {};
  } else if (end < rest.size() && IsSpaceOrTab(rest[end - 1])) {
    rest = TrimWhite(rest.substr(0, end));
  }
  *text = rest;
  return level;
}

bool IsThematicBreak(std::string_view line) {
  const LineInfo m = Measure(line);
  if (m.blank || m.indent > 3) return false;
  const char ch = line[m.first];
  if (ch != '*' && ch != '-' && ch != '_') return false;
  int count = 0;
  for (size_t j = m.first; j < line.size(); ++j) {
    if (line[j] == ch) {
      ++count;
    } else if (!IsSpaceOrTab(line[j])) {
      return false;
    }
  }
  return count >= 3;
}

// 1 for a line of `=`, 2 for a line of `-`, else 0.
int SetextLevel(std::string_view line) {
  const LineInfo m = Measure(line);
  if (m.blank || m.indent > 3) return 0;
  const char ch = line[m.first];
  if (ch != '=' && ch != '-') return 0;
  size_t j = m.first;
  while (j < line.size() && line[j] == ch) ++j;
  if (!TrimWhite(line.substr(j)).empty()) return 0;
  return ch == '=' ? 1 : 2;
}

bool IsQuoteLine(std::string_view line) {
  const LineInfo m = Measure(line);
  return !m.blank && m.indent <= 3 && line[m.first] == '>';
}

struct ListMarker {
  bool ordered = false;
  char delimiter = 0;  // '-', '*', '+', '.', ')'
  long number = 1;
  int marker_indent = 0;
  int content_indent = 0;  // columns from the line start to the item's text
  std::string_view first;  // the first line's text (a view into the line)
  int first_pad = 0;       // columns of white space that belong before `first`
  bool empty = false;
};

std::optional<ListMarker> ParseListMarker(std::string_view line) {
  const LineInfo m = Measure(line);
  if (m.blank || m.indent > 3) return std::nullopt;
  ListMarker marker;
  marker.marker_indent = m.indent;
  size_t j = m.first;
  const char c = line[j];
  if (c == '-' || c == '*' || c == '+') {
    marker.delimiter = c;
    ++j;
  } else if (IsDigit(c)) {
    long number = 0;
    while (j < line.size() && IsDigit(line[j]) && j - m.first < 9)
      number = number * 10 + (line[j++] - '0');
    if (j >= line.size() || (line[j] != '.' && line[j] != ')')) return std::nullopt;
    marker.ordered = true;
    marker.number = number;
    marker.delimiter = line[j++];
  } else {
    return std::nullopt;
  }
  const int marker_end = m.indent + static_cast<int>(j - m.first);
  if (j < line.size() && !IsSpaceOrTab(line[j])) return std::nullopt;
  const std::string_view rest = line.substr(j);
  if (TrimWhite(rest).empty()) {
    marker.empty = true;
    marker.content_indent = marker_end + 1;
    return marker;
  }
  // Columns of white space after the marker: 1 to 4 belong to the marker; with 5 or more the
  // text starts one column after it.
  int col = marker_end;
  size_t k = 0;
  while (k < rest.size() && IsSpaceOrTab(rest[k])) {
    col = rest[k] == '\t' ? (col / 4 + 1) * 4 : col + 1;
    ++k;
  }
  const int padding = col - marker_end;
  if (padding > 4) {
    marker.content_indent = marker_end + 1;
    // The text starts one column after the marker: the other columns stay in front of it.
    marker.first_pad = padding - 1;
    marker.first = rest.substr(k);
  } else {
    marker.content_indent = col;
    marker.first = rest.substr(k);
  }
  return marker;
}

// Block-level HTML tags (an HTML block starts with one of these), plus the media tags the
// writer emits on lines of their own.
bool IsHtmlBlockStart(std::string_view line) {
  const LineInfo m = Measure(line);
  if (m.blank || m.indent > 3 || line[m.first] != '<') return false;
  std::string_view rest = line.substr(m.first + 1);
  if (rest.starts_with("!--") || rest.starts_with("?") ||
      (rest.size() >= 2 && rest[0] == '!' && IsAlpha(rest[1])) || rest.starts_with("![CDATA[")) {
    return true;
  }
  if (rest.starts_with("/")) rest.remove_prefix(1);
  size_t n = 0;
  while (n < rest.size() && IsAlnum(rest[n])) ++n;
  if (n == 0) return false;
  if (n < rest.size() && !IsWhite(rest[n]) && rest[n] != '>' && rest[n] != '/') return false;
  const std::string_view name = rest.substr(0, n);
  static constexpr std::string_view kTags[] = {
      "address", "article",  "aside",  "audio",    "base",     "basefont", "blockquote",
      "body",    "caption",  "center", "col",      "colgroup", "dd",       "details",
      "dialog",  "dir",      "div",    "dl",       "dt",       "fieldset", "figcaption",
      "figure",  "footer",   "form",   "frame",    "frameset", "h1",       "h2",
      "h3",      "h4",       "h5",     "h6",       "head",     "header",   "hr",
      "html",    "iframe",   "img",    "legend",   "li",       "link",     "main",
      "menu",    "menuitem", "nav",    "noframes", "ol",       "optgroup", "option",
      "p",       "param",    "pre",    "script",   "search",   "section",  "style",
      "summary", "table",    "tbody",  "td",       "textarea", "tfoot",    "th",
      "thead",   "title",    "tr",     "track",    "ul",       "video"};
  for (std::string_view tag : kTags) {
    if (EqualsIgnoreCase(tag, name)) return true;
  }
  return false;
}

// Cells of a table row: split at vertical bars not preceded by a backslash, outer bars and
// white space removed. An escaped bar becomes a bar before the cell's inline content is read,
// so it is a bar in code spans and link addresses too (as GitHub tables read it).
std::vector<std::string> SplitRow(std::string_view line) {
  std::string_view row = TrimWhite(line);
  if (!row.empty() && row.front() == '|') row.remove_prefix(1);
  if (!row.empty() && row.back() == '|' && !(row.size() >= 2 && row[row.size() - 2] == '\\')) {
    row.remove_suffix(1);
  }
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size()) {
      if (row[i + 1] != '|') cell.push_back(row[i]);
      cell.push_back(row[++i]);
    } else if (row[i] == '|') {
      cells.emplace_back(TrimWhite(cell));
      cell.clear();
    } else {
      cell.push_back(row[i]);
    }
  }
  cells.emplace_back(TrimWhite(cell));
  return cells;
}

// The alignments of a delimiter row ("left", "center", "right" or ""), or nothing.
std::optional<std::vector<std::string>> DelimiterRow(std::string_view line) {
  const LineInfo m = Measure(line);
  if (m.blank || m.indent > 3) return std::nullopt;
  const std::string_view t = TrimWhite(line);
  if (t.find('-') == std::string_view::npos) return std::nullopt;
  for (char c : t) {
    if (c != '|' && c != '-' && c != ':' && !IsSpaceOrTab(c)) return std::nullopt;
  }
  const std::vector<std::string> cells = SplitRow(line);
  if (cells.size() == 1 && t.find('|') == std::string_view::npos) return std::nullopt;
  std::vector<std::string> aligns;
  for (const std::string& cell : cells) {
    std::string_view c = cell;
    const bool left = !c.empty() && c.front() == ':';
    const bool right = !c.empty() && c.back() == ':';
    if (left) c.remove_prefix(1);
    if (right && !c.empty()) c.remove_suffix(1);
    if (c.empty() || c.find_first_not_of('-') != std::string_view::npos) return std::nullopt;
    aligns.push_back(left && right ? "center" : right ? "right" : left ? "left" : "");
  }
  return aligns;
}

bool HasUnescapedBar(std::string_view line) {
  if (line.find('|') == std::string_view::npos) return false;  // most lines: one memchr
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '|') {
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// HTML blocks

struct HtmlToken {
  enum Kind { kText, kOpen, kClose } kind = kText;
  std::string name;  // lower case
  std::string text;  // kText: decoded text
  std::vector<std::pair<std::string, std::string>> attrs;
  bool self_closing = false;

  std::string Attr(std::string_view key) const {
    for (const auto& [k, v] : attrs) {
      if (k == key) return v;
    }
    return {};
  }
};

std::vector<HtmlToken> TokenizeHtml(std::string_view s) {
  std::vector<HtmlToken> tokens;
  size_t i = 0;
  std::string text;
  const auto flush = [&] {
    if (!text.empty()) {
      HtmlToken t;
      t.text = DecodeEntities(text);
      tokens.push_back(std::move(t));
      text.clear();
    }
  };
  while (i < s.size()) {
    if (s[i] != '<') {
      text.push_back(s[i++]);
      continue;
    }
    if (s.substr(i).starts_with("<!--")) {
      const size_t end = s.find("-->", i + 4);
      flush();
      i = end == std::string_view::npos ? s.size() : end + 3;
      continue;
    }
    if (i + 1 < s.size() && (s[i + 1] == '!' || s[i + 1] == '?')) {
      const size_t end = s.find('>', i);
      flush();
      i = end == std::string_view::npos ? s.size() : end + 1;
      continue;
    }
    size_t j = i + 1;
    const bool closing = j < s.size() && s[j] == '/';
    if (closing) ++j;
    const size_t name_start = j;
    while (j < s.size() && (IsAlnum(s[j]) || s[j] == '-')) ++j;
    if (j == name_start) {
      text.push_back(s[i++]);
      continue;
    }
    HtmlToken tag;
    tag.kind = closing ? HtmlToken::kClose : HtmlToken::kOpen;
    for (size_t k = name_start; k < j; ++k) tag.name.push_back(Lower(s[k]));
    // Attributes.
    bool ok = false;
    while (j < s.size()) {
      while (j < s.size() && IsWhite(s[j])) ++j;
      if (j >= s.size()) break;
      if (s[j] == '>') {
        ok = true;
        ++j;
        break;
      }
      if (s[j] == '/' && j + 1 < s.size() && s[j + 1] == '>') {
        tag.self_closing = true;
        ok = true;
        j += 2;
        break;
      }
      const size_t key_start = j;
      while (j < s.size() && !IsWhite(s[j]) && s[j] != '=' && s[j] != '>' && s[j] != '/') ++j;
      if (j == key_start) {
        ++j;
        continue;
      }
      std::string key;
      for (size_t k = key_start; k < j; ++k) key.push_back(Lower(s[k]));
      std::string value;
      while (j < s.size() && IsWhite(s[j])) ++j;
      if (j < s.size() && s[j] == '=') {
        ++j;
        while (j < s.size() && IsWhite(s[j])) ++j;
        if (j < s.size() && (s[j] == '"' || s[j] == '\'')) {
          const char q = s[j];
          const size_t end = s.find(q, j + 1);
          if (end == std::string_view::npos) break;
          value = DecodeEntities(s.substr(j + 1, end - j - 1));
          j = end + 1;
        } else {
          const size_t start = j;
          while (j < s.size() && !IsWhite(s[j]) && s[j] != '>') ++j;
          value = DecodeEntities(s.substr(start, j - start));
        }
      }
      tag.attrs.emplace_back(std::move(key), std::move(value));
    }
    if (!ok) {
      // Not a complete tag: the '<' is text.
      text.push_back(s[i++]);
      continue;
    }
    flush();
    tokens.push_back(std::move(tag));
    i = j;
  }
  flush();
  return tokens;
}

bool IsHtmlBlockTag(std::string_view name) {
  static constexpr std::string_view kBreaking[] = {
      "p",       "div",    "h1",      "h2",         "h3",   "h4",      "h5", "h6",
      "li",      "ul",     "ol",      "blockquote", "pre",  "table",   "tr", "section",
      "article", "header", "footer",  "aside",      "nav",  "main",    "hr", "dl",
      "dt",      "dd",     "address", "center",     "form", "fieldset"};
  for (std::string_view tag : kBreaking) {
    if (tag == name) return true;
  }
  return false;
}

// The blocks of an HTML block: media tags (in or out of a <figure>, with its <figcaption>),
// <details> as toggles (a heading in the <summary> makes a toggleable heading), every other
// element's text as paragraphs. Nesting of <details> is capped; the walk is iterative.
Json HtmlToBlocks(std::string_view html, BlockMaker* maker) {
  const std::vector<HtmlToken> tokens = TokenizeHtml(html);
  struct Container {
    Json block;     // the toggle block (null for the top level)
    Json children;  // blocks inside
  };
  std::vector<Container> stack;
  stack.push_back({Json(), Json::Array()});
  std::string text;
  bool in_figure = false;
  Json figure_media;
  std::string caption;
  bool in_caption = false;
  bool in_summary = false;
  std::string summary;
  int summary_level = 0;
  int ignored_details = 0;

  const auto flush_text = [&] {
    const std::string collapsed = CollapseAsciiWhiteSpace(text);
    text.clear();
    if (collapsed.empty()) return;
    stack.back().children.PushBack(
        maker->Make("paragraph", TextProps(), Json::Array({TextItem(collapsed, 0)}), true));
  };
  const auto media_of = [&](const HtmlToken& tag) -> Json {
    if (tag.name == "img") return maker->Media("image", tag.Attr("src"), tag.Attr("alt"), "");
    if (tag.name == "video")
      return maker->Media("video", tag.Attr("src"), tag.Attr("data-name"), "");
    return maker->Media("audio", tag.Attr("src"), tag.Attr("data-name"), "");
  };

  for (const HtmlToken& token : tokens) {
    if (token.kind == HtmlToken::kText) {
      if (in_caption) {
        caption += token.text;
      } else if (in_summary) {
        summary += token.text;
      } else {
        text += token.text;
      }
      continue;
    }
    const std::string& name = token.name;
    const bool open = token.kind == HtmlToken::kOpen;
    if (name == "br") {
      (in_caption ? caption : in_summary ? summary : text) += "\n";
      continue;
    }
    if (name == "figure") {
      flush_text();
      if (open) {
        in_figure = true;
        figure_media = Json();
        caption.clear();
      } else if (in_figure) {
        in_figure = false;
        if (!figure_media.is_null()) {
          Json* props = figure_media.MutableFind("props");
          props->Set("caption", CollapseAsciiWhiteSpace(caption));
          stack.back().children.PushBack(figure_media);
        } else if (!CollapseAsciiWhiteSpace(caption).empty()) {
          text = caption;
          flush_text();
        }
        caption.clear();
      }
      continue;
    }
    if (name == "figcaption") {
      if (in_figure) in_caption = open;
      continue;
    }
    if (open && (name == "img" || name == "video" || name == "audio")) {
      if (in_figure) {
        if (figure_media.is_null()) figure_media = media_of(token);
      } else {
        flush_text();
        stack.back().children.PushBack(media_of(token));
      }
      continue;
    }
    if (name == "details") {
      flush_text();
      if (open) {
        if (static_cast<int>(stack.size()) <= kMaxMarkdownNesting) {
          stack.push_back({Json(), Json::Array()});
          summary.clear();
          summary_level = 0;
        } else {
          ++ignored_details;
        }
      } else if (ignored_details > 0) {
        --ignored_details;
      } else if (stack.size() > 1) {
        Container inner = std::move(stack.back());
        stack.pop_back();
        Json block = inner.block;
        if (block.is_null()) {
          block = maker->Make("toggleListItem", TextProps(), Json::Array(), true);
        }
        block.Set("children", inner.children);
        stack.back().children.PushBack(block);
      }
      continue;
    }
    if (name == "summary") {
      if (open) {
        flush_text();
        in_summary = true;
        summary.clear();
      } else if (in_summary) {
        in_summary = false;
        if (stack.size() > 1) {
          const std::string label = CollapseAsciiWhiteSpace(summary);
          Json content = Json::Array();
          if (!label.empty()) content.PushBack(TextItem(label, 0));
          if (summary_level > 0) {
            Json props = TextProps();
            props.Set("level", summary_level);
            props.Set("isToggleable", true);
            stack.back().block = maker->Make("heading", std::move(props), std::move(content), true);
          } else {
            stack.back().block =
                maker->Make("toggleListItem", TextProps(), std::move(content), true);
          }
        }
      }
      continue;
    }
    if (in_summary && open && name.size() == 2 && name[0] == 'h' && name[1] >= '1' &&
        name[1] <= '6') {
      summary_level = name[1] - '0';
      continue;
    }
    if (IsHtmlBlockTag(name) && !in_caption && !in_summary) flush_text();
  }
  flush_text();
  // Unclosed toggles end with the block.
  while (stack.size() > 1) {
    Container inner = std::move(stack.back());
    stack.pop_back();
    Json block = inner.block.is_null()
                     ? maker->Make("toggleListItem", TextProps(), Json::Array(), true)
                     : inner.block;
    block.Set("children", inner.children);
    stack.back().children.PushBack(block);
  }
  return stack.back().children;
}

// ---------------------------------------------------------------------------------------------
// Block reader

class BlockReader {
 public:
  explicit BlockReader(Random* random) : maker_(random) {}

  // REQUIRES: depth <= kMaxMarkdownNesting (recursion is bounded by it).
  Json Read(const std::vector<std::string_view>& lines, int depth);

 private:
  bool StartsBlock(std::string_view line, int depth, bool in_paragraph) const;
  void AddParagraph(std::string_view type, Json props, const std::vector<std::string_view>& lines,
                    Json* out);
  Json InlineOf(std::string_view text);
  // Into `text` (cleared first).
  void JoinParagraph(const std::vector<std::string_view>& lines, std::string* text) const;
  void ReadTable(const std::vector<std::string_view>& lines, size_t* i,
                 const std::vector<std::string>& aligns, Json* out);
  // `line` without `columns` columns of leading white space; a view into `line` unless a tab
  // had to be split, then a view of a string kept for the reader's lifetime.
  std::string_view Strip(std::string_view line, int columns);
  std::string_view Keep(std::string text) {
    arena_.push_back(std::move(text));
    return arena_.back();
  }

  std::deque<std::string> arena_;

  BlockMaker maker_;
  InlineParser inline_;
  std::string paragraph_;
};

bool BlockReader::StartsBlock(std::string_view line, int depth, bool in_paragraph) const {
  const LineInfo m = Measure(line);
  if (m.blank) return true;
  if (m.indent > 3) return false;
  // Every construct tested below starts with one of these characters: most lines of prose
  // are told apart by their first one.
  switch (line[m.first]) {
    case '`':
    case '~':
    case '#':
    case '*':
    case '-':
    case '_':
    case '+':
    case '<':
    case '>':
      break;
    default:
      if (!IsDigit(line[m.first])) return false;
  }
  std::string_view text;
  if (OpenFence(line) || AtxHeading(line, &text) > 0 || IsThematicBreak(line) ||
      IsHtmlBlockStart(line)) {
    return true;
  }
  if (depth < kMaxMarkdownNesting) {
    if (IsQuoteLine(line)) return true;
    if (const auto marker = ParseListMarker(line)) {
      // An empty item or a number other than 1 does not break a paragraph.
      if (!in_paragraph) return true;
      return !marker->empty && (!marker->ordered || marker->number == 1);
    }
  }
  return false;
}

// The paragraph's text: lines joined by "\n", leading white space of each line and trailing
// white space of the last dropped; a hard break's backslash or trailing spaces removed.
void BlockReader::JoinParagraph(const std::vector<std::string_view>& lines,
                                std::string* text) const {
  std::string& out = *text;
  out.clear();
  for (size_t k = 0; k < lines.size(); ++k) {
    std::string_view line = lines[k];
    while (!line.empty() && IsSpaceOrTab(line.front())) line.remove_prefix(1);
    while (!line.empty() && (IsSpaceOrTab(line.back()) || line.back() == '\r'))
      line.remove_suffix(1);
    if (k + 1 < lines.size() && !line.empty() && line.back() == '\\') {
      size_t slashes = 0;
      while (slashes < line.size() && line[line.size() - 1 - slashes] == '\\') ++slashes;
      if (slashes % 2 == 1) line.remove_suffix(1);
    }
    out.append(line);
    if (k + 1 < lines.size()) out.push_back('\n');
  }
}

Json BlockReader::InlineOf(std::string_view text) {
  std::vector<Segment> segments = inline_.Parse(text, &maker_);
  if (segments.size() == 1) return std::move(segments[0].items);
  Json items = Json::Array();
  for (Segment& segment : segments) {
    if (!segment.media.is_null()) {
      // Outside paragraphs a picture keeps its name as text.
      const std::string_view name = segment.media["props"]["name"].AsString();
      if (!name.empty()) items.PushBack(TextItem(name, 0));
      continue;
    }
    for (const Json& item : segment.items.items()) items.PushBack(item);
  }
  return items;
}

void BlockReader::AddParagraph(std::string_view type, Json props,
                               const std::vector<std::string_view>& lines, Json* out) {
  // The text's buffer is kept from one paragraph to the next.
  JoinParagraph(lines, &paragraph_);
  const std::string_view text = paragraph_;
  std::vector<Segment> segments = inline_.Parse(text, &maker_);
  if (segments.size() == 1) {
    if (type != "paragraph" || !segments[0].items.empty()) {
      out->PushBack(maker_.Make(type, std::move(props), std::move(segments[0].items), true));
    }
    return;
  }
  // A picture splits the block: the text around it stays in blocks of this kind (headings
  // keep their kind for the first part only), blank parts are left out.
  bool first = true;
  for (Segment& segment : segments) {
    if (!segment.media.is_null()) {
      out->PushBack(segment.media);
      continue;
    }
    Json items = std::move(segment.items);
    if (IsBlankItems(items)) continue;
    // Line breaks and white space at the cut belong to neither part: written as paragraphs
    // of their own they would be dropped, or (a tab) start indented code, on reading. Code
    // keeps its spaces; a break joined to it is still cut off.
    const auto trim = [](const Json& item, bool front) -> std::optional<std::string> {
      if (item["type"].AsString() != "text") return std::nullopt;
      const bool code = item["styles"].Has("code");
      const auto cut = [&](char c) { return c == '\n' || (!code && (c == ' ' || c == '\t')); };
      std::string_view t = item["text"].AsString();
      if (front) {
        while (!t.empty() && cut(t.front())) t.remove_prefix(1);
      } else {
        while (!t.empty() && cut(t.back())) t.remove_suffix(1);
      }
      return std::string(t);
    };
    while (!items.empty()) {
      std::optional<std::string> t = trim(items[0], true);
      if (!t) break;
      if (t->empty()) {
        items.EraseAt(0);
        continue;
      }
      items.MutableAt(0).Set("text", std::move(*t));
      break;
    }
    while (!items.empty()) {
      std::optional<std::string> t = trim(items[items.size() - 1], false);
      if (!t) break;
      if (t->empty()) {
        items.EraseAt(items.size() - 1);
        continue;
      }
      items.MutableAt(items.size() - 1).Set("text", std::move(*t));
      break;
    }
    if (first) {
      out->PushBack(maker_.Make(type, props, std::move(items), true));
      first = false;
    } else {
      out->PushBack(maker_.Make("paragraph", TextProps(), std::move(items), true));
    }
  }
}

std::string_view BlockReader::Strip(std::string_view line, int columns) {
  int col = 0;
  size_t i = 0;
  while (i < line.size() && col < columns && IsSpaceOrTab(line[i])) {
    const int next = line[i] == '\t' ? (col / 4 + 1) * 4 : col + 1;
    if (next > columns) return Keep(StripColumns(line, columns));
    col = next;
    ++i;
  }
  return line.substr(i);
}

void BlockReader::ReadTable(const std::vector<std::string_view>& lines, size_t* i,
                            const std::vector<std::string>& aligns, Json* out) {
  const size_t columns = aligns.size();
  std::vector<std::vector<std::string>> rows;
  rows.push_back(SplitRow(lines[*i]));
  *i += 2;
  while (*i < lines.size()) {
    const std::string_view line = lines[*i];
    const LineInfo m = Measure(line);
    if (m.blank || !HasUnescapedBar(line)) break;
    if (m.indent <= 3 && (IsQuoteLine(line) || OpenFence(line) || IsHtmlBlockStart(line))) break;
    rows.push_back(SplitRow(line));
    ++*i;
  }
  bool header = false;
  for (const std::string& cell : rows[0]) {
    if (!cell.empty()) header = true;
  }
  Json table_rows = Json::Array();
  for (size_t r = header ? 0 : 1; r < rows.size(); ++r) {
    Json cells = Json::Array();
    for (size_t c = 0; c < columns; ++c) {
      const std::string cell = c < rows[r].size() ? rows[r][c] : std::string();
      cells.PushBack(Json::Object({{"type", Name("tableCell")},
                                   {"content", InlineOf(cell)},
                                   {"props", CellProps(aligns[c])}}));
    }
    table_rows.PushBack(Json::Object({{"cells", std::move(cells)}}));
  }
  Json widths = Json::Array();
  for (size_t c = 0; c < columns; ++c) widths.PushBack(Json());
  Json content = Json::Object({{"type", "tableContent"}, {"columnWidths", std::move(widths)}});
  if (header) content.Set("headerRows", 1);
  content.Set("rows", std::move(table_rows));
  out->PushBack(
      maker_.Make("table", Json::Object({{"textColor", "default"}}), std::move(content), true));
}

Json BlockReader::Read(const std::vector<std::string_view>& lines, int depth) {
  Json out = Json::Array();
  const bool nest = depth < kMaxMarkdownNesting;
  // The list the previous block belongs to, to give `start` only to a list's first item.
  char list_delimiter = 0;
  size_t i = 0;
  while (i < lines.size()) {
    const std::string_view line = lines[i];
    const LineInfo m = Measure(line);
    if (m.blank) {
      ++i;
      continue;
    }
    const char previous_list = list_delimiter;
    list_delimiter = 0;

    if (m.indent >= 4) {
      // Indented code runs to the first line indented less (blank lines included inside).
      size_t last = i;
      size_t j = i;
      while (j < lines.size()) {
        const LineInfo lm = Measure(lines[j]);
        if (!lm.blank && lm.indent < 4) break;
        if (!lm.blank) last = j;
        ++j;
      }
      std::string text;
      for (size_t k = i; k <= last; ++k) {
        if (k > i) text.push_back('\n');
        text += StripColumns(lines[k], 4);
      }
      i = last + 1;
      Json content = Json::Array({TextItem(text, 0)});
      out.PushBack(maker_.Make("codeBlock", Json::Object({{"language", "text"}}), content, true));
      continue;
    }

    if (const auto fence = OpenFence(line)) {
      std::string text;
      size_t j = i + 1;
      bool first = true;
      while (j < lines.size() && !ClosesFence(lines[j], *fence)) {
        if (!first) text.push_back('\n');
        first = false;
        text += StripColumns(lines[j], fence->indent);
        ++j;
      }
      i = j < lines.size() ? j + 1 : j;
      Json content = Json::Array();
      if (!text.empty()) content.PushBack(TextItem(text, 0));
      const std::string language = fence->info.empty() ? "text" : fence->info;
      out.PushBack(maker_.Make("codeBlock", Json::Object({{"language", language}}), content, true));
      continue;
    }

    std::string_view heading_text;
    if (const int level = AtxHeading(line, &heading_text)) {
      AddParagraph("heading", HeadingProps(level), {heading_text}, &out);
      ++i;
      continue;
    }

    if (IsThematicBreak(line)) {
      out.PushBack(maker_.Make("divider", Json::Object(), Json(), false));
      ++i;
      continue;
    }

    if (nest && IsQuoteLine(line)) {
      std::vector<std::string_view> inner;
      bool last_blank = false;
      while (i < lines.size()) {
        const std::string_view l = lines[i];
        if (IsQuoteLine(l)) {
          const LineInfo lm = Measure(l);
          std::string_view rest = l.substr(lm.first + 1);
          if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
          inner.push_back(!rest.empty() && rest[0] == '\t' ? Strip(rest, 1) : rest);
          last_blank = Measure(inner.back()).blank;
        } else if (!last_blank && !Measure(l).blank && !StartsBlock(l, depth, true) &&
                   !inner.empty() && !OpenFence(inner.front())) {
          inner.push_back(l);  // a lazy line continues the quoted paragraph
        } else {
          break;
        }
        ++i;
      }
      const Json blocks = Read(inner, depth + 1);
      // The quote's text is the text of the blocks read from it, one line each; blocks
      // without text (pictures, dividers, tables) and nested blocks follow as its children.
      Json content;   // null until a first item (an array then)
      Json children;  // likewise; a shared empty list when none is added
      for (const Json& block : blocks.items()) {
        const Json& c = block["content"];
        if (c.is_array() && !c.empty()) {
          if (!content.empty()) {
            content.PushBack(TextItem("\n", 0));
          }
          if (block["type"].AsString() == "codeBlock") {
            // Code becomes text of the quote: its lines lose their edge white space, as
            // lines of a paragraph do (indented, they would read back as code again).
            std::string text;
            std::string_view code = c[0]["text"].AsString();
            while (true) {
              const size_t line_break = code.find('\n');
              std::string_view line = TrimWhite(code.substr(0, line_break));
              text.append(line);
              if (line_break == std::string_view::npos) break;
              text.push_back('\n');
              code.remove_prefix(line_break + 1);
            }
            if (!text.empty()) content.PushBack(TextItem(text, 0));
          } else {
            for (const Json& item : c.items()) content.PushBack(item);
          }
        } else if (!c.is_array()) {
          children.PushBack(block);
          continue;
        }
        for (const Json& child : block["children"].items()) children.PushBack(child);
      }
      // Merge neighbours the joining made equal (a line break joins the item before it).
      Json merged = Json::Array();
      std::string pending;
      Json pending_styles;
      const auto flush_pending = [&] {
        if (pending_styles.is_null()) return;
        merged.PushBack(Json::Object(
            {{"type", "text"}, {"text", std::move(pending)}, {"styles", pending_styles}}));
        pending.clear();
        pending_styles = Json();
      };
      for (const Json& item : content.items()) {
        if (item["type"].AsString() == "text") {
          if (!pending_styles.is_null() &&
              (pending_styles == item["styles"] || item["text"].AsString() == "\n")) {
            pending.append(item["text"].AsString());
            continue;
          }
          flush_pending();
          pending = std::string(item["text"].AsString());
          pending_styles = item["styles"];
          continue;
        }
        flush_pending();
        merged.PushBack(item);
      }
      flush_pending();
      out.PushBack(maker_.Make(
          "quote", Json::Object({{"backgroundColor", "default"}, {"textColor", "default"}}),
          std::move(merged), true, std::move(children)));
      continue;
    }

    if (nest) {
      if (const auto marker = ParseListMarker(line)) {
        std::vector<std::string_view> inner;
        std::string_view first =
            marker->first_pad > 0 ? Keep(std::string(static_cast<size_t>(marker->first_pad), ' ') +
                                         std::string(marker->first))
                                  : marker->first;
        std::string_view type = marker->ordered ? "numberedListItem" : "bulletListItem";
        bool checked = false;
        bool check = false;
        if (first.size() >= 3 && first[0] == '[' && first[2] == ']' &&
            (first[1] == ' ' || first[1] == 'x' || first[1] == 'X') &&
            (first.size() == 3 || IsSpaceOrTab(first[3]))) {
          check = true;
          checked = first[1] != ' ';
          first = first.size() > 4 ? first.substr(4) : std::string_view();
          type = "checkListItem";
        }
        inner.push_back(first);
        ++i;
        bool last_blank = marker->empty;
        size_t blank_run = 0;
        while (i < lines.size()) {
          const std::string_view l = lines[i];
          const LineInfo lm = Measure(l);
          if (lm.blank) {
            // An empty item ends at a blank line; otherwise blank lines stay inside when an
            // indented line follows.
            if (marker->empty && inner.size() == 1) break;
            inner.emplace_back();
            ++blank_run;
            last_blank = true;
            ++i;
            continue;
          }
          const std::optional<ListMarker> nested = ParseListMarker(l);
          if (lm.indent >= marker->content_indent) {
            inner.push_back(Strip(l, marker->content_indent));
          } else if (nested && lm.indent > marker->marker_indent) {
            inner.push_back(Strip(l, lm.indent));
          } else if (!last_blank && !nested && !StartsBlock(l, depth, true) &&
                     !Measure(inner.back()).blank && !OpenFence(inner.back())) {
            inner.push_back(l);  // lazy continuation of the item's paragraph
          } else {
            break;
          }
          blank_run = 0;
          last_blank = false;
          ++i;
        }
        // Trailing blank lines belong to no item.
        inner.resize(inner.size() - blank_run);
        const Json blocks = Read(inner, depth + 1);
        Json content = EmptyArray();
        Json children;  // null until a first child; a shared empty list when none is added
        size_t start = 0;
        // An item whose first line has no text (a check box alone counts as none) has no
        // text: what follows on the next lines is its children.
        const bool no_text = marker->empty || (check && TrimWhite(first).empty());
        if (!blocks.empty() && blocks[0]["type"].AsString() == "paragraph" && !no_text) {
          content = blocks[0]["content"];
          for (const Json& child : blocks[0]["children"].items()) children.PushBack(child);
          start = 1;
        }
        for (size_t k = start; k < blocks.size(); ++k) children.PushBack(blocks[k]);
        Json props = check ? CheckProps(checked) : TextProps();
        if (!check && marker->ordered && previous_list != marker->delimiter &&
            marker->number != 1) {
          props.Set("start", static_cast<int64_t>(marker->number));
        }
        out.PushBack(
            maker_.Make(type, std::move(props), std::move(content), true, std::move(children)));
        list_delimiter = marker->delimiter;
        continue;
      }
    }

    if (IsHtmlBlockStart(line)) {
      std::string html;
      while (i < lines.size() && !Measure(lines[i]).blank) {
        html += lines[i];
        html.push_back('\n');
        ++i;
      }
      const Json blocks = HtmlToBlocks(html, &maker_);
      for (const Json& block : blocks.items()) out.PushBack(block);
      continue;
    }

    if (HasUnescapedBar(line) && i + 1 < lines.size()) {
      if (const auto aligns = DelimiterRow(lines[i + 1])) {
        if (aligns->size() == SplitRow(line).size()) {
          ReadTable(lines, &i, *aligns, &out);
          continue;
        }
      }
    }

    // Paragraph, or a setext heading when an underline ends it.
    std::vector<std::string_view> para{line};
    ++i;
    int setext = 0;
    while (i < lines.size()) {
      const std::string_view l = lines[i];
      if ((setext = SetextLevel(l)) > 0) {
        ++i;
        break;
      }
      if (StartsBlock(l, depth, true)) break;
      if (HasUnescapedBar(l) && i + 1 < lines.size() && DelimiterRow(lines[i + 1]) &&
          DelimiterRow(lines[i + 1])->size() == SplitRow(l).size()) {
        break;
      }
      para.push_back(l);
      ++i;
    }
    if (setext > 0) {
      AddParagraph("heading", HeadingProps(setext), para, &out);
    } else {
      AddParagraph("paragraph", TextProps(), para, &out);
    }
  }
  return out;
}

// Splits text into lines at "\n", "\r\n" and "\r".
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  if (text.find('\r') == std::string_view::npos) {
    // Line feeds only (the usual text): found with memchr rather than byte by byte.
    size_t start = 0;
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', start)) {
      lines.emplace_back(text.substr(start, at - start));
      start = at + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
  }
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      lines.emplace_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// Replaces wiki-link `link` items in one list of inline items.
void ReplaceWikiLinks(Json* items) {
  if (!items->is_array()) return;
  bool any = false;
  for (const Json& item : items->items()) {
    if (item["type"].AsString() == "link" && ParseWikiHref(item["href"].AsString())) any = true;
  }
  if (!any) return;
  for (Json& item : items->MutableItems()) {
    if (item["type"].AsString() != "link") continue;
    const std::optional<std::string> target = ParseWikiHref(item["href"].AsString());
    if (!target) continue;
    const std::string label = InlineText(item["content"]);
    item = Json::Object(
        {{"type", "wikiLink"}, {"props", Json::Object({{"targetId", *target}, {"label", label}})}});
  }
}

}  // namespace

void ApplyWikiLinkPass(Json* blocks) {
  if (blocks == nullptr || !blocks->is_array()) return;
  // Depth-first with an explicit stack: stored blocks may nest arbitrarily deep.
  std::vector<Json*> stack;
  for (Json& block : blocks->MutableItems()) stack.push_back(&block);
  while (!stack.empty()) {
    Json* block = stack.back();
    stack.pop_back();
    if (!block->is_object()) continue;
    if (Json* content = block->MutableFind("content")) {
      if (content->is_array()) {
        ReplaceWikiLinks(content);
      } else if (content->is_object()) {
        if (Json* rows = content->MutableFind("rows"); rows && rows->is_array()) {
          for (Json& row : rows->MutableItems()) {
            Json* cells = row.is_object() ? row.MutableFind("cells") : nullptr;
            if (cells == nullptr || !cells->is_array()) continue;
            for (Json& cell : cells->MutableItems()) {
              if (cell.is_array()) {
                ReplaceWikiLinks(&cell);
              } else if (Json* inner = cell.is_object() ? cell.MutableFind("content") : nullptr) {
                ReplaceWikiLinks(inner);
              }
            }
          }
        }
      }
    }
    if (Json* children = block->MutableFind("children"); children && children->is_array()) {
      for (Json& child : children->MutableItems()) stack.push_back(&child);
    }
  }
}

Json MarkdownToBlocks(std::string_view markdown, Random* random) {
  std::string repaired;
  const std::string_view text = RepairText(markdown, &repaired);
  BlockReader reader(random);
  // Wiki links are made as inline content is read (see InlineParser::Parse), so no second
  // walk over the blocks is needed.
  return reader.Read(SplitLines(text), 0);
}

}  // namespace orvane
