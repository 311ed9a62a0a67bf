// The bounds of what a card may hold, and the check every write of a card goes through.
//
// Generous bounds, far beyond any real use, that keep a canvas usable: a card a billion units
// away, a size of 1e308 or a colour such as "red; background:url(...)" would make the view, the
// placement of new cards or the renderers fail. The command table states the same bounds for
// the commands' arguments (engine/api), so a refused argument and a refused record read the
// same; the check here is the owner of the rules for stored records.
//
// Stored documents are never rewritten on a guess: a space saved before these bounds may hold
// values outside them, and it opens as it is. Only values a write changes are checked, so such
// a card can still be edited, moved back into range or removed.
//
// Thread-safety: pure functions and constants; any thread.
#ifndef ORVANE_ENGINE_CANVAS_CARD_LIMITS_H_
#define ORVANE_ENGINE_CANVAS_CARD_LIMITS_H_

#include <cstddef>
#include <string_view>

#include "engine/core/json.h"
#include "engine/core/status.h"

namespace orvane {

// Positions (and points given to commands) lie within [-kMaxCoordinate, kMaxCoordinate] on
// both axes, in canvas units.
inline constexpr double kMaxCoordinate = 1e9;
// A card's width and height (stored, measured or asked for) are at most this.
inline constexpr double kMaxCardDimension = 1e6;
// A size asked for by a command is at least this (a box needs an area).
inline constexpr double kMinCardDimension = 1;
// Names of cards and folders, in UTF-16 code units.
inline constexpr size_t kMaxNameLength = 1000;
// The text of a sticky, a text card or an excerpt, and an excerpt's note.
inline constexpr size_t kMaxCardTextLength = 200000;
// A link card's address.
inline constexpr size_t kMaxUrlLength = 10000;
// The ids named by one command, and the length of one id.
inline constexpr size_t kMaxIdsPerCommand = 100000;
inline constexpr size_t kMaxIdLength = 200;

// Checks a card or folder record about to be written, against `before` (the same item as it
// is stored now; nullptr for a new item). A value equal to the one stored is not checked
// again. Checked: the name's length; the position (finite, within kMaxCoordinate); `width`,
// `height` and `measured` (finite, 0..kMaxCardDimension); and per kind the texts' lengths and
// the colours' forms (sticky colour names, hex colours "#rgb" or "#rrggbb", card-colour names
// for excerpts, arrow colour names for arrows), sticky styles, font sizes and alignments, text
// sizes, the link's address, an arrow's stroke, stroke style and arrowheads, and its end
// points, bend and bindings (finite, within kMaxCardDimension).
// Unknown fields pass: records keep fields a newer program wrote. A folder's own items are
// not looked at (see CheckCanvasWrite).
// Fails with kInvalidArgument and a plain sentence naming the value and its limit.
Status CheckItemWrite(const Json* before, const Json& item);

// CheckItemWrite for every item of `after` (a canvas) that is new or differs from the item
// with its id in `before`, folders' items included at every depth. Items shared with
// `before` (the same node) are skipped without being read, so an edit of one card of a large
// canvas checks that card alone.
Status CheckCanvasWrite(const Json& before, const Json& after);

// An http or https address (the scheme in any case) with something after the scheme and no
// white space: what a link card may hold, whoever writes it.
bool IsWebAddress(std::string_view url);

// Whether a box at (x, y) of the given size lies within the bounds above: finite, the corner
// within kMaxCoordinate and the size at most kMaxCardDimension.
bool IsWithinBounds(double x, double y, double width, double height);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CANVAS_CARD_LIMITS_H_
