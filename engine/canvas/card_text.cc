/*
 * Turns stored canvas items (Json) into the strings cards show: display names, unique names, the
 * subtitle of a collapsed card, file summaries, excerpt place labels, normalised tags and bullet
 * toggling. DisplayName and CollapsedSubtitle branch on ItemType and read fields under
 * item["xynode"]["data"], passing work to FirstLine, FileSummary, PlaceLabel and the byte and
 * duration formatters. The helpers in the anonymous namespace split lines, upper-case ASCII and
 * join parts. Nothing keeps state between calls, and lengths are measured with Utf16Length and
 * Utf16Prefix.
 */
#include "engine/canvas/card_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/storage/document.h"
#include "engine/storage/note_text.h"

namespace orvane {
namespace {

// A limit in UTF-16 units: a longer line keeps 119 units plus the one-unit "…", so the result is
// exactly 120 units.
constexpr size_t kMaxFirstLine = 120;

std::string Trimmed(std::string_view s) { return std::string(JsTrim(s)); }

// Keeps empty lines and always returns at least one element: "a\n" gives {"a", ""} and "" gives
// {""}.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// White space runs made single spaces, trimmed.
std::string OneLine(std::string_view text) { return CollapseAsciiWhiteSpace(JsTrim(text)); }

// The text after its first line that is not blank.
std::string_view AfterFirstLine(std::string_view text) {
  // The `<=` lets the empty line after a final '\n' be examined too; for example "\nTitle\nbody"
  // returns "body", and a text whose only non-blank line is its last returns "".
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    const std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!IsBlank(line)) return end == std::string_view::npos ? "" : text.substr(end + 1);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return "";
}

// The cast to unsigned char keeps std::toupper defined for bytes above 127, such as those inside
// UTF-8 sequences.
std::string Upper(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  });
  return out;
}

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The file name's extension in upper case when it is 1-8 letters or digits.
std::string ExtensionLabel(std::string_view name) {
  // Only the part after the last dot counts: "a.tar.gz" gives "GZ", while "file." and "x.tar-gz"
  // give "".
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  const std::string_view ext = name.substr(dot + 1);
  if (ext.empty() || ext.size() > 8 || !std::all_of(ext.begin(), ext.end(), IsAsciiAlnum)) {
    return "";
  }
  return Upper(ext);
}

// Empty parts are skipped, so separators never double or dangle: {"PDF", "", "2 MB"} gives "PDF ·
// 2 MB".
std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out.append(sep);
    out.append(p);
  }
  return out;
}

// "%.0f" prints a whole number, so 12.6 is shown as "13".
std::string FormatCount(double n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", n);
  return buf;
}

}  // namespace

std::string FirstLine(std::string_view text) {
  for (std::string_view line : Lines(text)) {
    if (IsBlank(line)) continue;
    const std::string_view trimmed = JsTrim(line);
    // The limit is tested in UTF-16 units rather than bytes, so a line of accented letters is not
    // cut early.
    if (Utf16Length(trimmed) <= kMaxFirstLine) return std::string(trimmed);
    return std::string(Utf16Prefix(trimmed, kMaxFirstLine - 1)) + "…";
  }
  return "";
}

std::string NoteTitle(std::string_view name, std::string_view plain_text,
                      std::string_view untitled) {
  // A name made only of white space counts as absent and falls through to the note's text.
  if (!IsBlank(name)) return Trimmed(name);
  std::string first = FirstLine(plain_text);
  if (!first.empty()) return first;
  return std::string(untitled);
}

std::string DisplayName(const Json& item, std::string_view note_plain_text) {
  const std::string_view name = item["name"].AsString();
  // Canvas records return the name as stored, untrimmed and possibly empty.
  if (IsCanvasRecord(item)) return std::string(name);
  const std::string_view type = ItemType(item);
  const Json& data = item["xynode"]["data"];
  // The item's trimmed name when it is not blank; otherwise the fallback that the type supplies.
  auto named_or = [&](std::string fallback) {
    return IsBlank(name) ? std::move(fallback) : Trimmed(name);
  };
  if (type == kTypeBlockNote) return NoteTitle(name, note_plain_text);
  if (type == kTypeImage) {
    return named_or(IsBlank(data["alt"].AsString()) ? "Image" : Trimmed(data["alt"].AsString()));
  }
  if (type == kTypeFile) return named_or(std::string(data["fileName"].AsString()));
  if (type == kTypeExcerpt) {
    std::string first = FirstLine(data["text"].AsString());
    if (first.empty()) first = data["image"].is_object() ? "Region excerpt" : "Excerpt";
    return named_or(std::move(first));
  }
  if (type == kTypeLink) {
    if (!IsBlank(name)) return Trimmed(name);
    if (!IsBlank(data["title"].AsString())) return Trimmed(data["title"].AsString());
    return HostOf(data["url"].AsString());
  }
  // Text and sticky cards ignore `name` entirely and take their title from their own text.
  if (type == kTypeText || type == kTypeSticky) {
    std::string first = FirstLine(data["text"].AsString());
    if (!first.empty()) return first;
    return type == kTypeText ? "Text" : "Sticky note";
  }
  if (type == kTypeArrow) return named_or("Arrow");
  if (type == kTypeSection) return named_or("Section");
  // Unknown types get the trimmed name, which may be empty.
  return Trimmed(name);
}

std::string UniqueName(std::string_view base, const std::unordered_set<std::string>& taken) {
  const std::string trimmed = Trimmed(base);
  // The trimmed base is both checked and returned, so "  Board " and "Board" clash; with taken
  // {"Board", "Board 2"} the loop returns "Board 3".
  if (taken.count(trimmed) == 0) return trimmed;
  for (int n = 2;; ++n) {
    std::string candidate = trimmed + " " + std::to_string(n);
    if (taken.count(candidate) == 0) return candidate;
  }
}

std::string UniqueNameIn(const Json& canvas, std::string_view base) {
  std::unordered_set<std::string> taken;
  // Items with the same name collapse into one set entry; that is enough, since only membership is
  // tested.
  for (const Json& item : canvas["items"].items()) taken.emplace(item["name"].AsString());
  return UniqueName(base, taken);
}

std::string CollapsedSubtitle(const Json& item, std::string_view note_plain_text) {
  const std::string_view type = ItemType(item);
  const Json& data = item["xynode"]["data"];
  if (type == kTypeBlockNote) {
    // An unnamed note already shows its first line as its title (NoteTitle), so the subtitle
    // starts after it; a named note shows all of its text on one line.
    if (IsBlank(item["name"].AsString())) return OneLine(AfterFirstLine(note_plain_text));
    return OneLine(note_plain_text);
  }
  if (type == kTypeLink) {
    const std::string_view description = data["description"].AsString();
    return std::string(description.empty() ? data["url"].AsString() : description);
  }
  if (type == kTypeImage) {
    const double w = data["naturalWidth"].AsDouble();
    const double h = data["naturalHeight"].AsDouble();
    // Both natural dimensions must be positive, giving for example "1920 × 1080"; a missing field
    // reads as 0 and falls back to "Image".
    if (w > 0 && h > 0) return FormatCount(w) + " × " + FormatCount(h);
    return "Image";
  }
  if (type == kTypeFile) return FileSummary(data);
  if (type == kTypeExcerpt) {
    const bool picture = data["image"].is_object();
    // The short place label and either "Region excerpt" (for an image excerpt) or the excerpt's
    // text; if the place label is empty, only the second part is shown.
    return Join({PlaceLabel(data["source"], /*short_form=*/true),
                 picture ? std::string("Region excerpt") : OneLine(data["text"].AsString())},
                " · ");
  }
  // Mirrors DisplayName, which uses the sticky's first non-blank line as its title.
  if (type == kTypeSticky) return OneLine(AfterFirstLine(data["text"].AsString()));
  return "";
}

std::string PlaceLabel(const Json& source, bool short_form) {
  const std::string_view unit = source["unit"].AsString();
  const double page = source["page"].AsDouble();
  // Time sources always produce a duration, even at 0 ("0:00"); any unit other than "time" or
  // "section" is labelled as a page.
  if (unit == "time") return FormatDuration(page);
  if (page == 0) return "";
  const std::string count = FormatCount(page);
  if (unit == "section") return (short_form ? "§ " : "Section ") + count;
  return (short_form ? "p. " : "Page ") + count;
}

std::string FileSummary(const Json& data) {
  const std::string_view mime = data["mimeType"].AsString();
  // An HTML file with an `article` object reads "Article · site", the site falling back to the
  // article URL's host; when both are empty Join leaves just "Article".
  if (mime == "text/html" && data["article"].is_object()) {
    const Json& article = data["article"];
    std::string site(article["siteName"].AsString());
    if (site.empty()) site = HostOf(article["url"].AsString());
    return Join({"Article", site}, " · ");
  }
  std::string kind = ExtensionLabel(data["fileName"].AsString());
  if (kind.empty()) {
    const size_t slash = mime.find('/');
    if (slash != std::string_view::npos && slash + 1 < mime.size()) {
      // With no usable extension the MIME subtype is used: "application/pdf" gives "PDF" and
      // "image/svg+xml" gives "SVG+XML".
      kind = Upper(mime.substr(slash + 1));
    }
  }
  if (kind.empty()) kind = "File";
  std::string extent;
  // A numeric pageCount takes precedence over duration; a duration is only shown when it is
  // positive. Exactly 1 prints "1 page".
  if (data["pageCount"].is_number()) {
    const double pages = data["pageCount"].AsDouble();
    extent = FormatCount(pages) + (pages == 1 ? " page" : " pages");
  } else if (data["duration"].is_number() && data["duration"].AsDouble() > 0) {
    extent = FormatDuration(data["duration"].AsDouble());
  }
  std::string size;
  if (data["size"].is_number()) size = FormatBytes(data["size"].AsDouble());
  return Join({kind, extent, size}, " · ");
}

// Uses binary steps of 1024, rounding KB and MB to whole numbers and keeping one decimal for GB:
// 1023 gives "1023 B", and 1536 gives 1.5, which rounds to "2 KB".
std::string FormatBytes(double bytes) {
  constexpr double kKiB = 1024;
  constexpr double kMiB = kKiB * 1024;
  constexpr double kGiB = kMiB * 1024;
  char buf[48];
  if (bytes < kKiB) {
    std::snprintf(buf, sizeof buf, "%.0f B", bytes);
  } else if (bytes < kMiB) {
    std::snprintf(buf, sizeof buf, "%.0f KB", std::round(bytes / kKiB));
  } else if (bytes < kGiB) {
    std::snprintf(buf, sizeof buf, "%.0f MB", std::round(bytes / kMiB));
  } else {
    std::snprintf(buf, sizeof buf, "%.1f GB", bytes / kGiB);
  }
  return buf;
}

std::string FormatDuration(double seconds) {
  // Negative input is clamped to 0 before rounding; 65 gives "1:05" and 3725 gives "1:02:05".
  const long long total = std::llround(std::max(0.0, seconds));
  const long long h = total / 3600;
  const long long m = (total % 3600) / 60;
  const long long s = total % 60;
  char buf[48];
  if (h > 0) {
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", h, m, s);
  } else {
    std::snprintf(buf, sizeof buf, "%lld:%02lld", m, s);
  }
  return buf;
}

std::string NormalizeTag(std::string_view tag) {
  std::string_view t = JsTrim(tag);
  while (!t.empty() && t.front() == '#') t.remove_prefix(1);
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(t.data(), static_cast<int32_t>(t.size())));
  // Lower-casing uses the root locale, so the result does not depend on the machine's language
  // setting.
  text.toLower(icu::Locale::getRoot());
  icu::UnicodeString kept;
  bool has_letter = false;
  bool in_space = false;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    i += U16_LENGTH(c);
    // A run of white space writes a single '-': "a  b" gives "a-b". Other characters that are not
    // allowed are dropped without leaving a gap, so "Foo Bar!" gives "foo-bar".
    if (u_isUWhiteSpace(c)) {
      if (!in_space) kept.append(static_cast<UChar32>('-'));
      in_space = true;
      continue;
    }
    in_space = false;
    const bool letter = (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0;
    const bool digit = u_charType(c) == U_DECIMAL_DIGIT_NUMBER;
    if (letter || digit || c == '_' || c == '/' || c == '-') kept.append(c);
    has_letter = has_letter || letter;
  }
  // The loop removes trailing separators repeatedly, so "a/-" becomes "a".
  while (kept.length() > 0 &&
         (kept.charAt(kept.length() - 1) == '/' || kept.charAt(kept.length() - 1) == '-')) {
    kept.truncate(kept.length() - 1);
  }
  // Digits or punctuation alone do not make a tag: "#2024" returns "".
  if (!has_letter) return "";
  std::string out;
  kept.toUTF8String(out);
  return out;
}

std::string HostOf(std::string_view url) {
  const size_t scheme_end = url.find("://");
  // A string with no "://", or one that starts with it, is returned unchanged.
  if (scheme_end == std::string_view::npos || scheme_end == 0) return std::string(url);
  std::string_view rest = url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  const size_t at = rest.rfind('@');
  if (at != std::string_view::npos) rest = rest.substr(at + 1);
  if (rest.empty()) return std::string(url);
  std::string host(rest);
  std::transform(host.begin(), host.end(), host.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  if (host.starts_with("www.")) host.erase(0, 4);
  return host;
}

std::string SetBullets(std::string_view text, bool on) {
  // The UTF-8 bullet followed by a space; the same prefix is tested, added and removed.
  static constexpr std::string_view kBullet = "\u2022 ";
  std::string out;
  out.reserve(text.size() + 8);
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    const std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const bool last = end == std::string_view::npos;
    const bool bulleted = line.starts_with(kBullet);
    // Empty lines in the middle get a bullet, and so does an empty text (start is 0). Only the
    // empty line after a trailing '\n' is left as it is: "a\n• b\n" gives "• a\n• b\n".
    if (on && !bulleted && !(last && line.empty() && start > 0)) {
      out += kBullet;
      out += line;
    } else if (!on && bulleted) {
      // Turning bullets off removes a single prefix per line, so a line starting "• • x" keeps one
      // bullet.
      out += line.substr(kBullet.size());
    } else {
      out += line;
    }
    if (last) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace orvane
