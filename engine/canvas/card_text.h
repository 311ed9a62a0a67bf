// The texts derived from cards: names, the subtitle of a collapsed card, the summary line of a
// file, the place label of an excerpt, and tag normalisation.
//
// Lengths count UTF-16 code units, as the interface measures text. Pure functions; any thread.
#ifndef ORVANE_ENGINE_CANVAS_CARD_TEXT_H_
#define ORVANE_ENGINE_CANVAS_CARD_TEXT_H_

#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/core/json.h"

namespace orvane {

// The first line that is not blank, trimmed; longer than 120 units → its first 119 followed
// by "…"; empty when there is none.
std::string FirstLine(std::string_view text);

// The trimmed name, else FirstLine of the note's plain text, else `untitled`.
std::string NoteTitle(std::string_view name, std::string_view plain_text,
                      std::string_view untitled = "Untitled");

// The name a card is shown with. `note_plain_text` is the note's plain text for a note card.
std::string DisplayName(const Json& item, std::string_view note_plain_text = {});

// The trimmed base when no name in `taken` equals it; else the first of "base 2", "base 3"...
// that is free.
std::string UniqueName(std::string_view base, const std::unordered_set<std::string>& taken);
// UniqueName among the names of a canvas's items.
std::string UniqueNameIn(const Json& canvas, std::string_view base);

// The second line of a collapsed card.
std::string CollapsedSubtitle(const Json& item, std::string_view note_plain_text = {});

// Where an excerpt comes from: "Page 3" / "p. 3", "Section 2" / "§ 2", a time "1:05" for audio
// and video, empty for page 0 (articles). `source` is the excerpt's `source` object.
std::string PlaceLabel(const Json& source, bool short_form);

// The summary line of a file card from its data: "PDF · 12 pages · 2 MB",
// "Article · example.com".
std::string FileSummary(const Json& data);

// 512 B, 3 KB, 14 MB, 1.5 GB.
std::string FormatBytes(double bytes);
// m:ss, or h:mm:ss from an hour on, of the rounded seconds.
std::string FormatDuration(double seconds);

// A typed tag as stored: trimmed, leading "#" dropped, lower case, white space runs made "-",
// only letters, digits, "_", "/" and "-" kept, trailing "/" and "-" dropped; empty unless it
// holds a letter.
std::string NormalizeTag(std::string_view tag);

// The bullet-mode switch of a sticky outside its editor: on prefixes every line that does not
// already start with "• " with it; off removes that prefix from every line. Lines are split on
// "\n"; a final empty line (after a trailing break) is left as it is.
std::string SetBullets(std::string_view text, bool on);

// The host of an address ("host:port" as written, lower case) without a leading "www."; the
// address itself when it has no "scheme://host" form.
std::string HostOf(std::string_view url);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CANVAS_CARD_TEXT_H_
