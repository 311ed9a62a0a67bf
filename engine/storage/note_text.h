// Text helpers for note content that must match what the interface (JavaScript) computes:
// white space as String#trim sees it, lengths in UTF-16 code units, and the plain text of a
// note that exists only as Markdown.
//
// Strings are UTF-8 as held by Json (a lone surrogate is a three-byte sequence and counts as
// one code unit). All functions are pure and thread-safe.
#ifndef ORVANE_ENGINE_STORAGE_NOTE_TEXT_H_
#define ORVANE_ENGINE_STORAGE_NOTE_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

// `s` without the leading and trailing characters that JavaScript's String#trim removes
// (ASCII white space and line breaks, NBSP, the Unicode space separators, U+2028/2029, BOM).
std::string_view JsTrim(std::string_view s);

// Whether `c` is white space as JavaScript's \s reads it.
bool IsJsWhiteSpace(char32_t c);

// Whether JsTrim(s) is empty.
bool IsBlank(std::string_view s);

// The length JavaScript reports for `s` (UTF-16 code units).
size_t Utf16Length(std::string_view s);

// `s` cut to its first `max_units` UTF-16 code units. A character that would be split in half
// (a surrogate pair straddling the limit) is dropped whole, so the result never holds half a
// character.
std::string_view Utf16Prefix(std::string_view s, size_t max_units);

// `s` with every run of ASCII white space (space, tab, line breaks, form feed, vertical tab)
// made one space, and none at either end.
std::string CollapseAsciiWhiteSpace(std::string_view s);

// The plain text of a Markdown-only note (legacy notes, the demo space, backups), in this
// order: fenced code blocks lose their fence markers (``` with an optional word and line
// break, and the closing ```) but keep the code; images `![alt](...)` become their alt text;
// links `[text](...)` become their text; at the start of every line up to three spaces or
// tabs, then one block marker (1 to 6 `#`, `>`, a bullet `-` `*` `+`, or digits and a dot)
// and the spaces or tabs after it are removed; every `*`, `_`, `~` and backtick is removed;
// three or more line breaks become two; the result is trimmed as JsTrim does.
std::string MarkdownPlainText(std::string_view markdown);

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_NOTE_TEXT_H_
