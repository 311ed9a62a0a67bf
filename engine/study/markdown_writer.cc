#include "engine/study/markdown_writer.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/storage/note_content.h"
#include "engine/storage/note_text.h"
#include "engine/study/wiki_links.h"

namespace orvane {
namespace {

// Emphasis marks, in the order their markers are opened.
enum Mark : uint8_t { kBold = 1, kItalic = 2, kStrike = 4 };
constexpr Mark kMarks[] = {kBold, kItalic, kStrike};

std::string_view MarkerOf(uint8_t mark) {
  switch (mark) {
    case kBold:
      return "**";
    case kItalic:
      return "*";
    default:
      return "~~";
  }
}

struct InlineOptions {
  bool line_start_escapes = false;  // escape block syntax at the start of every line
  bool breaks_as_spaces = false;    // the block cannot hold a line break (headings, cells)
  bool table_cell = false;          // '|' must be escaped everywhere, code and urls included
  bool strip_edge_breaks = false;   // line breaks at the start or end are dropped
};

// One run of flattened inline content.
struct Piece {
  enum class Kind : uint8_t { kText, kCode, kBreak, kRaw };
  Kind kind;
  uint8_t marks = 0;
  std::string text;  // kText: plain text; kCode: the code; kRaw: finished Markdown
};

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiPunct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// `s` without spaces and tabs at either end (the white space a reader trims from lines).
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Whether `s` at `i` (an '&') starts what a reader takes for a character reference:
// "&name;", "&#123;" or "&#x1F;".
bool StartsCharacterReference(std::string_view s, size_t i) {
  size_t j = i + 1;
  auto is_hex = [](char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  if (j < s.size() && s[j] == '#') {
    ++j;
    const bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
    if (hex) ++j;
    const size_t from = j;
    while (j < s.size() && j - from < 8 && (hex ? is_hex(s[j]) : IsDigit(s[j]))) ++j;
    return j > from && j < s.size() && s[j] == ';';
  }
  const size_t from = j;
  while (j < s.size() && j - from < 32 && IsAsciiAlnum(s[j])) ++j;
  return j > from && IsAsciiLetter(s[from]) && j < s.size() && s[j] == ';';
}

// Appends `s` with the escapes listed in the header. `line_start` says whether only spaces and
// tabs have been written on the current line; it is updated.
void AppendEscaped(std::string_view s, bool line_start_escapes, bool* line_start,
                   std::string* out) {
  const size_t n = s.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (*line_start) {
      if (c == ' ' || c == '\t') {
        out->push_back(c);
        continue;
      }
      *line_start = false;
      if (line_start_escapes) {
        // '=' only matters as a setext underline: a line of '=' alone.
        const bool underline = c == '=' && s.find_first_not_of("= \t", i) == std::string_view::npos;
        if (c == '#' || c == '>' || c == '-' || c == '+' || underline) {
          out->push_back('\\');
          out->push_back(c);
          continue;
        }
        if (IsDigit(c)) {
          size_t j = i;
          while (j < n && IsDigit(s[j]) && j - i < 10) ++j;
          const bool marker_end = j + 1 == n || s[j + 1] == ' ' || s[j + 1] == '\t';
          if (j - i <= 9 && j < n && (s[j] == '.' || s[j] == ')') && marker_end) {
            out->append(s.substr(i, j - i));
            out->push_back('\\');
            out->push_back(s[j]);
            i = j;
            continue;
          }
        }
      }
    }
    const bool at_end = i + 1 == n;
    const char next = at_end ? '\0' : s[i + 1];
    bool escape = false;
    switch (c) {
      case '*':
      case '`':
      case '[':
      case ']':
      case '|':
        escape = true;
        break;
      case '\\':
        escape = at_end || IsAsciiPunct(next);
        break;
      case '_':
        escape = i == 0 || at_end || !IsAsciiAlnum(s[i - 1]) || !IsAsciiAlnum(next);
        break;
      case '~':
        escape = i == 0 || at_end || s[i - 1] == '~' || next == '~';
        break;
      case '<':
        escape = at_end || IsAsciiLetter(next) || next == '/' || next == '!' || next == '?';
        break;
      case '!':
        escape = at_end;  // a link may follow and would read as a picture
        break;
      case '&':
        // Readers decode character references: the '&' of one written as itself.
        if (StartsCharacterReference(s, i)) {
          out->append("&amp;");
          continue;
        }
        break;
      default:
        break;
    }
    if (escape) out->push_back('\\');
    out->push_back(c);
  }
}

// A link address. As a destination (`escape_parens`): \ ( ) backslash-escaped, an '&' that
// starts a character reference written "&amp;" (readers decode references there), and the
// whole between '<' and '>' (those two escaped inside) when it holds white space or a control
// character or starts with '<', which would otherwise end it or make it no destination.
// Line breaks are percent-encoded either way (a destination is one line).
void AppendUrl(std::string_view url, bool escape_parens, bool table_cell, std::string* out) {
  bool angle = false;
  if (escape_parens) {
    angle = url.starts_with('<');
    for (char c : url) {
      if (c != '\n' && c != '\r' && (c == ' ' || (static_cast<unsigned char>(c) < 0x20))) {
        angle = true;
      }
    }
  }
  if (angle) out->push_back('<');
  for (size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    if (c == '\n') {
      out->append("%0A");
    } else if (c == '\r') {
      out->append("%0D");
    } else if (escape_parens && c == '&' && StartsCharacterReference(url, i)) {
      out->append("&amp;");
    } else {
      if ((escape_parens && (c == '\\' || c == '(' || c == ')')) ||
          (angle && (c == '<' || c == '>')) || (table_cell && c == '|')) {
        out->push_back('\\');
      }
      out->push_back(c);
    }
  }
  if (angle) out->push_back('>');
}

// Text of a link label or image alt written from a plain string.
void AppendLabel(std::string_view s, std::string* out) {
  std::string flat(s);
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  bool line_start = false;
  AppendEscaped(flat, false, &line_start, out);
}

// "[label](url)", or the bare url when the label is empty or equals it.
// (File blocks only: they never sit in a table cell.)
std::string LinkMarkdown(std::string_view label, std::string_view url) {
  std::string out;
  if (label.empty() || label == url) {
    AppendUrl(url, false, false, &out);
    return out;
  }
  out.push_back('[');
  AppendLabel(label, &out);
  out.append("](");
  AppendUrl(url, true, false, &out);
  out.push_back(')');
  return out;
}

void AppendCodeSpan(std::string_view code, bool table_cell, std::string* out) {
  size_t longest = 0;
  for (size_t i = 0; i < code.size();) {
    if (code[i] != '`') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < code.size() && code[j] == '`') ++j;
    longest = std::max(longest, j - i);
    i = j;
  }
  const std::string fence(longest + 1, '`');
  // The reader strips one space on both sides when both are there and the code is not all
  // spaces; such code is padded so that its own spaces survive.
  const bool spaced = code.size() >= 2 && code.front() == ' ' && code.back() == ' ' &&
                      code.find_first_not_of(' ') != std::string_view::npos;
  const bool pad = code.front() == '`' || code.back() == '`' || spaced;
  out->append(fence);
  if (pad) out->push_back(' ');
  for (char c : code) {
    if (table_cell && c == '|') out->push_back('\\');
    out->push_back(c);
  }
  if (pad) out->push_back(' ');
  out->append(fence);
}

// Which characters a delimiter run sees on either side, as CommonMark classifies them (bytes
// of non-ASCII characters count as word characters).
enum class CharClass : uint8_t { kSpace, kPunct, kWord };

CharClass ClassOf(char c) {
  if (c == ' ' || c == '\t' || c == '\n') return CharClass::kSpace;
  return IsAsciiPunct(c) ? CharClass::kPunct : CharClass::kWord;
}

// A run of text that markers can surround: not a break, a link or bare white space.
bool InSegment(const Piece& piece) {
  return piece.kind == Piece::Kind::kCode ||
         (piece.kind == Piece::Kind::kText && !JsTrim(piece.text).empty());
}

// What the markers around a piece touch: its first and last written characters, and whether
// white space is moved outside them at either end.
struct Edges {
  bool lead_space = false;
  bool trail_space = false;
  CharClass first = CharClass::kPunct;  // a code span starts and ends with a backtick
  CharClass last = CharClass::kPunct;
};

Edges EdgesOf(const Piece& piece) {
  Edges edges;
  if (piece.kind != Piece::Kind::kText) return edges;
  const std::string_view text = piece.text;
  const std::string_view core = JsTrim(text);
  edges.lead_space = core.data() != text.data();
  edges.trail_space = core.data() + core.size() != text.data() + text.size();
  // An escaped character is punctuation, as is the backslash written before it.
  edges.first = ClassOf(core.front());
  edges.last = ClassOf(core.back());
  return edges;
}

// The class of what lies next to a segment: a line start or end, white space, or the first
// or last character of a break ('\') or link.
CharClass OutsideClass(const std::vector<Piece>& pieces, size_t i, bool after) {
  if (i >= pieces.size()) return CharClass::kSpace;
  const Piece& piece = pieces[i];
  switch (piece.kind) {
    case Piece::Kind::kBreak:
      return after ? CharClass::kPunct : CharClass::kSpace;
    case Piece::Kind::kRaw:
      return ClassOf(after ? piece.text.front() : piece.text.back());
    default:
      return CharClass::kSpace;
  }
}

struct Span {
  Mark mark;
  size_t first;  // pieces first..last, inclusive
  size_t last;
};

bool StarFamily(Mark mark) { return mark == kBold || mark == kItalic; }

// Decides which marks each piece of the segment [begin, end) is written with. A marker must
// be able to open (left-flanking) and close (right-flanking) where it lands, or the reader
// shows it as a literal '*' or '~~': a span that cannot is written without that mark. Spans
// are made to nest (a crossing span is split at the edge of the one it crosses), longest
// first, and two '*'-family spans may not meet at one boundary (their markers would merge
// into one run).
void ResolveMarks(std::vector<Piece>* pieces, size_t begin, size_t end) {
  std::vector<Piece>& p = *pieces;
  std::vector<Edges> edges(end - begin);
  for (size_t i = begin; i < end; ++i) edges[i - begin] = EdgesOf(p[i]);
  const CharClass before = begin == 0 ? CharClass::kSpace : OutsideClass(p, begin - 1, false);
  const CharClass after = OutsideClass(p, end, true);
  const auto edge = [&](size_t i) -> const Edges& { return edges[i - begin]; };
  const auto can_open = [&](size_t i) {
    CharClass prev =
        i == begin ? before : (edge(i - 1).trail_space ? CharClass::kSpace : edge(i - 1).last);
    if (edge(i).lead_space) prev = CharClass::kSpace;
    return !(edge(i).first == CharClass::kPunct && prev == CharClass::kWord);
  };
  const auto can_close = [&](size_t i) {
    CharClass next = after;
    if (edge(i).trail_space) {
      next = CharClass::kSpace;
    } else if (i + 1 < end) {
      next = edge(i + 1).lead_space ? CharClass::kSpace : edge(i + 1).first;
    }
    return !(edge(i).last == CharClass::kPunct && next == CharClass::kWord);
  };

  std::vector<Span> work;
  for (Mark mark : kMarks) {
    for (size_t i = begin; i < end;) {
      if (!(p[i].marks & mark)) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j + 1 < end && (p[j + 1].marks & mark)) ++j;
      work.push_back(Span{mark, i, j});
      i = j + 1;
    }
  }
  if (work.empty()) return;
  std::vector<Span> accepted;
  while (!work.empty()) {
    // The longest remaining span, the earliest among equals.
    auto pick = std::min_element(work.begin(), work.end(), [](const Span& a, const Span& b) {
      const size_t la = a.last - a.first;
      const size_t lb = b.last - b.first;
      return la != lb ? la > lb : a.first < b.first;
    });
    const Span span = *pick;
    work.erase(pick);
    bool split = false;
    bool rejected = false;
    for (const Span& other : accepted) {
      if (span.first < other.first && other.first <= span.last && span.last < other.last) {
        work.push_back(Span{span.mark, span.first, other.first - 1});
        work.push_back(Span{span.mark, other.first, span.last});
        split = true;
        break;
      }
      if (other.first < span.first && span.first <= other.last && other.last < span.last) {
        work.push_back(Span{span.mark, span.first, other.last});
        work.push_back(Span{span.mark, other.last + 1, span.last});
        split = true;
        break;
      }
      if (StarFamily(span.mark) && StarFamily(other.mark) &&
          (other.last + 1 == span.first || span.last + 1 == other.first)) {
        rejected = true;
      }
    }
    if (split || rejected || !can_open(span.first) || !can_close(span.last)) continue;
    accepted.push_back(span);
  }
  for (size_t i = begin; i < end; ++i) p[i].marks = 0;
  for (const Span& span : accepted) {
    for (size_t i = span.first; i <= span.last; ++i) p[i].marks |= span.mark;
  }
}

std::string WriteInline(const Json& content, const InlineOptions& options, bool start_of_line);

// The members of an inline item the writer reads, found in one pass over them (a null value
// for those absent).
struct ItemFields {
  const Json* type;
  const Json* text;
  const Json* styles;
};

ItemFields FieldsOf(const Json& item) {
  static const Json kAbsent;
  ItemFields fields{&kAbsent, &kAbsent, &kAbsent};
  for (const Json::Member& m : item.members()) {
    if (m.first == "type") {
      fields.type = &m.second;
    } else if (m.first == "text") {
      fields.text = &m.second;
    } else if (m.first == "styles") {
      fields.styles = &m.second;
    }
  }
  return fields;
}

// Appends the runs of `content` to `pieces`.
void Flatten(const Json& content, const InlineOptions& options, std::vector<Piece>* pieces) {
  for (const Json& item : content.items()) {
    if (!item.is_object()) continue;
    const ItemFields fields = FieldsOf(item);
    const std::string_view type = fields.type->AsString();
    if (type == "text") {
      std::string_view text = fields.text->AsString();
      if (text.empty()) continue;
      // Where a break cannot be written it is a space of the run it is in, escaped with it.
      std::string spaced;
      if (options.breaks_as_spaces && text.find('\n') != std::string_view::npos) {
        spaced = text;
        std::replace(spaced.begin(), spaced.end(), '\n', ' ');
        text = spaced;
      }
      // One pass over the styles: most runs have none or one.
      uint8_t marks = 0;
      bool code = false;
      for (const Json::Member& style : fields.styles->members()) {
        if (!style.second.AsBool()) continue;
        if (style.first == "bold") {
          marks |= kBold;
        } else if (style.first == "italic") {
          marks |= kItalic;
        } else if (style.first == "strike") {
          marks |= kStrike;
        } else if (style.first == "code") {
          code = true;
        }
      }
      const Piece::Kind kind = code ? Piece::Kind::kCode : Piece::Kind::kText;
      while (true) {
        const size_t line_break = text.find('\n');
        const std::string_view line = text.substr(0, line_break);
        if (!line.empty()) {
          if (!pieces->empty() && pieces->back().kind == kind && pieces->back().marks == marks) {
            pieces->back().text.append(line);  // runs differing only in dropped styles join
          } else {
            pieces->push_back(Piece{kind, marks, std::string(line)});
          }
        }
        if (line_break == std::string_view::npos) break;
        if (options.breaks_as_spaces) {
          pieces->push_back(Piece{Piece::Kind::kText, 0, " "});
        } else {
          pieces->push_back(Piece{Piece::Kind::kBreak, 0, {}});
        }
        text.remove_prefix(line_break + 1);
      }
    } else if (type == "link") {
      const std::string_view href = item["href"].AsString();
      const Json& inner = item["content"];
      if (href.empty()) {
        Flatten(inner, options, pieces);
        continue;
      }
      // Line breaks that end the link's text are written after it: a reader joins a break to
      // the item before it, so they read back the same, and the text stays one form.
      Json trimmed = inner;
      size_t trailing_breaks = 0;
      while (trimmed.is_array() && !trimmed.empty()) {
        Json& last = trimmed.MutableAt(trimmed.size() - 1);
        std::string_view text = last["text"].AsString();
        if (!last.is_object() || !last["text"].is_string() || !text.ends_with('\n')) break;
        while (text.ends_with('\n')) {
          text.remove_suffix(1);
          ++trailing_breaks;
        }
        if (text.empty()) {
          trimmed.EraseAt(trimmed.size() - 1);
        } else {
          last.Set("text", std::string(text));
        }
      }
      const std::string label = InlineText(trimmed);
      std::string raw;
      if (label.empty() || label == href) {
        AppendUrl(href, false, options.table_cell, &raw);
      } else {
        InlineOptions inner_options = options;
        inner_options.strip_edge_breaks = false;
        raw.push_back('[');
        raw.append(WriteInline(trimmed, inner_options, false));
        raw.append("](");
        AppendUrl(href, true, options.table_cell, &raw);
        raw.push_back(')');
      }
      pieces->push_back(Piece{Piece::Kind::kRaw, 0, std::move(raw)});
      for (size_t k = 0; k < trailing_breaks; ++k) {
        if (options.breaks_as_spaces) {
          pieces->push_back(Piece{Piece::Kind::kText, 0, " "});
        } else {
          pieces->push_back(Piece{Piece::Kind::kBreak, 0, {}});
        }
      }
    } else if (type == "wikiLink") {
      const Json& props = item["props"];
      std::string raw = "[";
      AppendLabel(props["label"].AsString(), &raw);
      raw.append("](");
      AppendUrl(WikiHref(props["targetId"].AsString()), true, options.table_cell, &raw);
      raw.push_back(')');
      pieces->push_back(Piece{Piece::Kind::kRaw, 0, std::move(raw)});
    }
  }
}

// Writes the runs, opening and closing emphasis markers as the header describes.
std::string WriteInline(const Json& content, const InlineOptions& options, bool start_of_line) {
  std::vector<Piece> pieces;
  Flatten(content, options, &pieces);
  size_t begin = 0;
  size_t end = pieces.size();
  if (options.strip_edge_breaks) {
    while (begin < end && pieces[begin].kind == Piece::Kind::kBreak) ++begin;
    while (end > begin && pieces[end - 1].kind == Piece::Kind::kBreak) --end;
  }
  for (size_t i = begin; i < end;) {
    if (!InSegment(pieces[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < end && InSegment(pieces[j])) ++j;
    ResolveMarks(&pieces, i, j);
    i = j;
  }

  std::string out;
  std::vector<uint8_t> stack;  // open marks, innermost last
  uint8_t open = 0;
  std::string pending;  // trailing white space of the last run, written after any closers
  bool line_start = start_of_line;

  const auto close_outside = [&](uint8_t keep) {
    while (open & ~keep) {
      out.append(MarkerOf(stack.back()));
      open &= ~stack.back();
      stack.pop_back();
    }
    out.append(pending);
    pending.clear();
  };
  // Opens the marks of piece `i` not yet open, the one that stays open longest outermost, so
  // that inner marks close first and no mark is closed and reopened.
  const auto open_marks = [&](size_t i) {
    Mark order[3];
    size_t ends[3];
    int count = 0;
    for (Mark mark : kMarks) {
      if (!(pieces[i].marks & mark) || (open & mark)) continue;
      size_t j = i;
      while (j + 1 < end && InSegment(pieces[j + 1]) && (pieces[j + 1].marks & mark)) ++j;
      int k = count++;
      for (; k > 0 && ends[k - 1] < j; --k) {
        order[k] = order[k - 1];
        ends[k] = ends[k - 1];
      }
      order[k] = mark;
      ends[k] = j;
    }
    for (int k = 0; k < count; ++k) {
      out.append(MarkerOf(order[k]));
      stack.push_back(order[k]);
      open |= order[k];
      line_start = false;
    }
  };

  for (size_t i = begin; i < end; ++i) {
    const Piece& piece = pieces[i];
    switch (piece.kind) {
      case Piece::Kind::kText: {
        const std::string_view text = piece.text;
        const std::string_view core = JsTrim(text);
        if (core.empty()) {  // white space only: written bare
          close_outside(0);
          out.append(text);
          break;
        }
        const size_t lead = static_cast<size_t>(core.data() - text.data());
        close_outside(piece.marks);
        out.append(text.substr(0, lead));
        open_marks(i);
        AppendEscaped(core, options.line_start_escapes, &line_start, &out);
        pending.assign(text.substr(lead + core.size()));
        break;
      }
      case Piece::Kind::kCode:
        close_outside(piece.marks);
        open_marks(i);
        AppendCodeSpan(piece.text, options.table_cell, &out);
        line_start = false;
        break;
      case Piece::Kind::kBreak:
        close_outside(0);
        out.append("\\\n");
        line_start = true;
        break;
      case Piece::Kind::kRaw:
        close_outside(0);
        out.append(piece.text);
        line_start = false;
        break;
    }
  }
  close_outside(0);
  return out;
}

// A heading's text ending in a run of '#' after white space would lose the run as a closing
// sequence: its first '#' is escaped.
void EscapeClosingHashes(std::string* text) {
  size_t end = text->find_last_not_of(" \t");
  if (end == std::string::npos || (*text)[end] != '#') return;
  size_t start = end;
  while (start > 0 && (*text)[start - 1] == '#') --start;
  if (start == 0 || (*text)[start - 1] == ' ' || (*text)[start - 1] == '\t') {
    text->insert(start, 1, '\\');
  }
}

void AppendHtmlEscaped(std::string_view s, bool quotes, std::string* out) {
  for (char c : s) {
    switch (c) {
      case '&':
        out->append("&amp;");
        break;
      case '<':
        out->append("&lt;");
        break;
      case '>':
        out->append("&gt;");
        break;
      case '"':
        if (quotes) {
          out->append("&quot;");
        } else {
          out->push_back(c);
        }
        break;
      case '\n':
        out->append("&#10;");
        break;
      case '\r':
        out->append("&#13;");
        break;
      default:
        out->push_back(c);
    }
  }
}

enum class ListKind { kNone, kBullet, kNumbered };

ListKind ListKindOf(std::string_view type) {
  if (type == "bulletListItem" || type == "checkListItem" || type == "toggleListItem") {
    return ListKind::kBullet;
  }
  if (type == "numberedListItem") return ListKind::kNumbered;
  return ListKind::kNone;
}

bool IsFileKind(std::string_view type) {
  return type == "image" || type == "video" || type == "audio" || type == "file" || type == "pdf";
}

class MarkdownWriter {
 public:
  // Writes `blocks` with every line prefixed by `indent`. `nested`: inside a list item.
  void Blocks(const Json& blocks, const std::string& indent, bool nested) {
    const std::vector<Entry> items = Sequence(blocks);
    for (size_t i = 0; i < items.size();) {
      const Json& block = *items[i].block;
      // The first block under a list item without text follows the marker line directly:
      // after a blank line it would not belong to the item.
      const bool under_empty_item = std::exchange(under_empty_item_, false);
      const ListKind kind = items[i].kind;
      if (kind == ListKind::kNone) {
        // Inside a list item a block other than a list item is set off by a blank line, so
        // that it does not run on into the item's text.
        if (nested && !under_empty_item) EnsureBlankLine();
        Block(block, indent, nested);
        ++i;
        continue;
      }
      int64_t number = 1;
      const Json& start = block["props"]["start"];
      if (kind == ListKind::kNumbered && start.is_integral()) number = start.AsInt();
      // Neither a number other than 1 nor an item without text can interrupt a paragraph: a
      // nested list starting so is set off from the text before it by a blank line, else it
      // reads as more of that text.
      if (nested && !under_empty_item &&
          ((kind == ListKind::kNumbered && number != 1) ||
           (block["type"].AsString() != "checkListItem" && ItemText(block).empty()))) {
        EnsureBlankLine();
      }
      for (; i < items.size() && items[i].kind == kind; ++i) {
        ListItem(*items[i].block, indent, kind, number++);
      }
      if (!nested) out_.push_back('\n');
    }
  }

  std::string Finish() && {
    // Trimmed in place: a copy of a long note's text would be fresh memory.
    const std::string_view trimmed = JsTrim(out_);
    const size_t from = static_cast<size_t>(trimmed.data() - out_.data());
    const size_t length = trimmed.size();
    if (from > 0) out_.erase(0, from);
    out_.resize(length);
    out_.push_back('\n');
    return std::move(out_);
  }

 private:
  // The blocks written at one level, in order: each block, then (unless it is a list item,
  // whose children are indented under it) its children, which follow it at its own level and
  // read back as the blocks after it. So they are written as those: a list among them runs on
  // into a list that follows the block, as it does when read back. Iterative: stored blocks
  // may nest deeply.
  struct Entry {
    const Json* block;
    ListKind kind;
  };
  static std::vector<Entry> Sequence(const Json& blocks) {
    std::vector<Entry> out;
    std::vector<std::pair<std::span<const Json>, size_t>> stack = {{blocks.items(), 0}};
    while (!stack.empty()) {
      auto& [list, next] = stack.back();
      if (next == list.size()) {
        stack.pop_back();
        continue;
      }
      const Json& block = list[next++];
      if (!block.is_object()) continue;
      const ListKind kind = ListKindOf(block["type"].AsString());
      out.push_back({&block, kind});
      const Json& children = block["children"];
      if (kind == ListKind::kNone && !children.empty()) stack.emplace_back(children.items(), 0);
    }
    return out;
  }

  static std::string ItemText(const Json& item) {
    InlineOptions options;
    options.line_start_escapes = true;
    return WriteInline(item["content"], options, true);
  }

  void ListItem(const Json& item, const std::string& indent, ListKind kind, int64_t number) {
    std::string marker;
    if (kind == ListKind::kNumbered) {
      marker = std::to_string(number) + ". ";
    } else if (item["type"].AsString() == "checkListItem") {
      marker = item["props"]["checked"].AsBool() ? "* [x] " : "* [ ] ";
    } else {
      marker = "* ";
    }
    const size_t width = kind == ListKind::kNumbered ? marker.size() : 2;
    const std::string child_indent = indent + std::string(width, ' ');
    const std::string text = ItemText(item);
    Lines(text, indent + marker, child_indent);
    under_empty_item_ = text.empty();
    Blocks(item["children"], child_indent, true);
    under_empty_item_ = false;
  }

  void Block(const Json& block, const std::string& indent, bool nested) {
    const std::string_view type = block["type"].AsString();
    const Json& props = block["props"];
    const Json& content = block["content"];
    if (type == "heading") {
      int level = 1;
      if (props["level"].is_integral() && props["level"].AsDouble() >= 1 &&
          props["level"].AsDouble() <= 6) {
        level = static_cast<int>(props["level"].AsInt());
      }
      InlineOptions options;
      options.breaks_as_spaces = true;
      // White space at either end is dropped on reading (a break there is a space now).
      std::string text(TrimSpaces(WriteInline(content, options, false)));
      EscapeClosingHashes(&text);
      out_.append(indent).append(static_cast<size_t>(level), '#').append(" ");
      out_.append(text).append("\n\n");
    } else if (type == "quote") {
      InlineOptions options;
      options.line_start_escapes = true;
      // As in a paragraph: a break at either end would read back as a literal backslash.
      options.strip_edge_breaks = true;
      Lines(WriteInline(content, options, true), indent + "> ", indent + "> ");
      out_.push_back('\n');
    } else if (type == "codeBlock") {
      CodeBlock(block, indent);
    } else if (type == "table") {
      Table(content, indent);
    } else if (type == "divider") {
      out_.append(indent).append("***\n\n");
    } else if (IsFileKind(type)) {
      FileBlock(type, props, indent);
    } else if (type == "paragraph" || content.is_array()) {
      // Unknown kinds with inline content are written as paragraphs so their text survives.
      InlineOptions options;
      options.line_start_escapes = true;
      options.strip_edge_breaks = true;
      const std::string text = WriteInline(content, options, true);
      // Inside a list item a paragraph needs no blank line after it: the next item's marker
      // ends it, and the list stays without blank lines between its items.
      if (text.empty()) {
        out_.append(nested ? "\n" : "\n\n");
      } else {
        Lines(text, indent, indent);
        if (!nested) out_.push_back('\n');
      }
    }
    // The block's children follow it in Blocks' sequence.
  }

  void CodeBlock(const Json& block, const std::string& indent) {
    const std::string code = InlineText(block["content"]);
    const Json& language_prop = block["props"]["language"];
    std::string language =
        language_prop.is_string() ? std::string(language_prop.AsString()) : "text";
    // An info string of a backtick fence cannot hold a backtick, nor a line break.
    std::erase_if(language, [](char c) { return c == '`' || c == '\n' || c == '\r'; });
    language = std::string(TrimSpaces(language));  // as a reader trims the info string
    size_t longest = 0;
    for (size_t i = 0; i < code.size();) {
      if (code[i] != '`') {
        ++i;
        continue;
      }
      const size_t j = code.find_first_not_of('`', i);
      const size_t run = (j == std::string::npos ? code.size() : j) - i;
      longest = std::max(longest, run);
      i += run;
    }
    const std::string fence(std::max<size_t>(3, longest + 1), '`');
    out_.append(indent).append(fence).append(language).push_back('\n');
    // Line breaks at the end of the code are dropped, all of them, as the editor's converter
    // does: dropping only some would leave text that reads back shorter every round.
    std::string_view body = code;
    while (body.ends_with('\n')) body.remove_suffix(1);
    if (!body.empty()) {
      while (true) {
        const size_t line_break = body.find('\n');
        const std::string_view line = body.substr(0, line_break);
        if (!line.empty()) out_.append(indent).append(line);
        out_.push_back('\n');
        if (line_break == std::string_view::npos) break;
        body.remove_prefix(line_break + 1);
      }
    }
    out_.append(indent).append(fence).append("\n\n");
  }

  void Table(const Json& content, const std::string& indent) {
    if (!content.is_object()) return;
    std::vector<std::vector<std::string>> rows;
    size_t columns = 0;
    InlineOptions options;
    options.breaks_as_spaces = true;
    options.table_cell = true;
    for (const Json& row : content["rows"].items()) {
      std::vector<std::string>& cells = rows.emplace_back();
      for (const Json& cell : row["cells"].items()) {
        const std::string text =
            WriteInline(cell.is_array() ? cell : cell["content"], options, false);
        cells.emplace_back(JsTrim(text));
      }
      columns = std::max(columns, cells.size());
    }
    if (columns == 0) return;
    std::vector<size_t> widths(columns, 10);
    for (const auto& cells : rows) {
      for (size_t c = 0; c < cells.size(); ++c) {
        widths[c] = std::max(widths[c], Utf16Length(cells[c]));
      }
    }
    const auto write_row = [&](const std::vector<std::string>& cells) {
      out_.append(indent).push_back('|');
      for (size_t c = 0; c < columns; ++c) {
        const std::string_view cell = c < cells.size() ? std::string_view(cells[c]) : "";
        out_.push_back(' ');
        out_.append(cell).append(widths[c] - Utf16Length(cell), ' ').append(" |");
      }
      out_.push_back('\n');
    };
    const Json& header_rows = content["headerRows"];
    const bool has_header = header_rows.is_number() && header_rows.AsDouble() >= 1;
    size_t first = 0;
    if (has_header && !rows.empty()) {
      write_row(rows[0]);
      first = 1;
    } else {
      write_row({});
    }
    out_.append(indent).push_back('|');
    for (size_t c = 0; c < columns; ++c) {
      out_.push_back(' ');
      out_.append(widths[c], '-').append(" |");
    }
    out_.push_back('\n');
    for (size_t r = first; r < rows.size(); ++r) write_row(rows[r]);
    out_.push_back('\n');
  }

  void FileBlock(std::string_view type, const Json& props, const std::string& indent) {
    const std::string_view url = props["url"].AsString();
    if (url.empty()) {
      out_.append("\n\n");
      return;
    }
    std::string_view name = props["name"].AsString();
    const std::string_view caption = JsTrim(props["caption"].AsString());
    const bool show_preview = props["showPreview"].is_bool() ? props["showPreview"].AsBool() : true;
    out_.append(indent);
    if (type == "pdf") {
      if (name.empty()) name = "PDF";
      out_.append(LinkMarkdown(name, url)).append("\n\n");
    } else if (type == "file") {
      out_.append(LinkMarkdown(name, url)).append("\n\n");
      if (!caption.empty()) {
        const Json text = Json::Array({Json::Object({{"type", "text"}, {"text", caption}})});
        InlineOptions options;
        options.line_start_escapes = true;
        Lines(WriteInline(text, options, true), indent, indent);
        out_.push_back('\n');
      }
    } else if (type != "audio" && !show_preview) {
      out_.append(LinkMarkdown(name, url)).append("\n\n");
    } else if (!caption.empty() || type == "audio") {
      const bool named = !name.empty() && name != caption;
      if (!caption.empty()) out_.append("<figure>");
      if (type == "image") {
        out_.append("<img");
        if (named) {
          out_.append(" alt=\"");
          AppendHtmlEscaped(name, true, &out_);
          out_.push_back('"');
        }
        out_.append(" src=\"");
        AppendHtmlEscaped(url, true, &out_);
        out_.append("\">");
      } else {
        out_.append("<").append(type).append(" src=\"");
        AppendHtmlEscaped(url, true, &out_);
        out_.push_back('"');
        if (named && type == "video") {
          out_.append(" data-name=\"");
          AppendHtmlEscaped(name, true, &out_);
          out_.push_back('"');
        }
        out_.append(" controls></").append(type).append(">");
      }
      if (!caption.empty()) {
        out_.append("<figcaption>");
        AppendHtmlEscaped(caption, false, &out_);
        out_.append("</figcaption></figure>");
      }
      out_.append("\n\n");
    } else {
      out_.append("![");
      AppendLabel(name, &out_);
      out_.append("](");
      AppendUrl(url, true, false, &out_);
      out_.append(")\n\n");
    }
  }

  // Writes the lines of `text`, the first prefixed by `first`, the others by `rest`.
  void Lines(std::string_view text, std::string_view first, std::string_view rest) {
    std::string_view prefix = first;
    while (true) {
      const size_t line_break = text.find('\n');
      out_.append(prefix).append(text.substr(0, line_break)).push_back('\n');
      if (line_break == std::string_view::npos) break;
      text.remove_prefix(line_break + 1);
      prefix = rest;
    }
  }

  void EnsureBlankLine() {
    if (out_.empty()) return;
    while (!out_.ends_with("\n\n")) out_.push_back('\n');
  }

  std::string out_;
  bool under_empty_item_ = false;  // the next block is the first under an item without text
};

}  // namespace

std::string BlocksToMarkdown(const Json& blocks) {
  MarkdownWriter writer;
  writer.Blocks(blocks, "", false);
  return std::move(writer).Finish();
}

}  // namespace orvane
