// Wiki-link addresses: how a link to a note or canvas is written as an ordinary link.
//
// The address is "#wiki/" followed by the target id percent-encoded exactly as JavaScript's
// encodeURIComponent encodes it, so that the interface and the engine write byte-identical
// Markdown and either can read what the other wrote.
//
// Thread-safety: pure functions; safe from any thread.
#ifndef ORVANE_ENGINE_STUDY_WIKI_LINKS_H_
#define ORVANE_ENGINE_STUDY_WIKI_LINKS_H_

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::string_view kWikiHrefPrefix = "#wiki/";

// `s` (UTF-8) encoded as encodeURIComponent does: A-Z a-z 0-9 and - _ . ! ~ * ' ( ) stay as
// they are; every other character is written as the %XX escapes (upper-case hex) of its UTF-8
// bytes. encodeURIComponent throws on a lone surrogate; here a lone surrogate (held in Json as
// its three-byte form) is encoded as U+FFFD instead, so every id yields an address.
std::string EncodeUriComponent(std::string_view s);

// The address of a wiki link to `id`: "#wiki/" + EncodeUriComponent(id).
std::string WikiHref(std::string_view id);

// The target id of a wiki-link address: `href` starts with "#wiki/" and the remainder,
// decoded as decodeURIComponent decodes it (PercentDecode with `utf8_escapes`), is not empty.
// nullopt for any other address, including "#wiki/" alone and a remainder that
// decodeURIComponent would refuse (such a link stays an ordinary link).
std::optional<std::string> ParseWikiHref(std::string_view href);

}  // namespace orvane

#endif  // ORVANE_ENGINE_STUDY_WIKI_LINKS_H_
