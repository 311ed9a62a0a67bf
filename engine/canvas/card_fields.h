// The fields each kind of card carries, and the one gate every write of card fields from
// outside the engine goes through (a new card's payload, a change from a card's controls,
// imported files).
//
// For each kind the gate knows every field of its `data`: its type and allowed values, its
// text limit, whether the card's own controls change it or only the card's maker (and the
// engine's own upkeep) writes it, and the form it is stored in. It refuses a field the kind
// does not carry, a value of the wrong type or outside its allowed values, with one sentence
// that names the field and the value; and it brings accepted values to their stored form
// (hex colours in lower case with six digits, defaults stored as absent, tags normalised, an
// excerpt's note trimmed), so that equal looks are equal records.
//
// This gates writes only. Stored documents are read as they are: a record holding a field
// this program does not know (a newer program wrote it) still opens, and card_limits.h's
// record check is what every write, the engine's own included, must still pass.
//
// Thread-safety: pure functions over the values passed in; any thread.
#ifndef ORVANE_ENGINE_CANVAS_CARD_FIELDS_H_
#define ORVANE_ENGINE_CANVAS_CARD_FIELDS_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/json.h"
#include "engine/core/status.h"

namespace orvane {

// Who gives the fields, which decides which fields may be given.
enum class FieldWrite {
  // The payload of a new card: any field the kind carries. A field given as null is left out,
  // except where null is itself a stored value (an image's `thumbnailId`: none needed).
  kCreate,
  // A change through the card's own controls: only the fields those controls own (colour,
  // style, size, text, address, ...); a field given as null is removed, unless the kind
  // always carries it (a card's text, a link's address).
  kUpdate,
  // A change the engine decides for a command named by intent (switching a sticky to the
  // dated style sets its creation time): any field the kind carries; null removes it.
  kEngine,
};

// `fields` (an object) for a card of kind `type`, checked and in stored form: a field whose
// stored form is "absent" comes back as null, which removes it on an update and leaves it out
// of a new card (UpdateCardData and the caller of AddCard read null that way).
// Fails with kInvalidArgument and a sentence naming the field and the value, e.g.
//   The sticky style must be one of classic, ticket, ... or dated, not "nope".
//   A sticky card has no field `bogus`.
//   The field `title` of a link card cannot be changed.
// Kinds without fields of their own to give (notes are made by canvas.addNote, folders by
// canvas.addFolder) refuse every field but a note's colour.
Result<Json> NormalizeCardFields(std::string_view type, const Json& fields, FieldWrite write);

// As NormalizeCardFields(kCreate) for a new card's whole payload: null members dropped, so
// the result is the `data` to store.
Result<Json> NewCardData(std::string_view type, const Json& data);

// The fields that switch a sticky with data `data` to `style` (a known style): the style, and
// for "dated" the creation time `now_ms` when the sticky has none, since that style prints it.
Json StickyStyleFields(const Json& data, std::string_view style, int64_t now_ms);

// The alignment after the sticky's current one, as the alignment button cycles: left (stored
// as absent) → "center" → "right" → left. An unknown stored value counts as left. None means
// left.
std::optional<std::string_view> NextStickyAlign(const Json& data);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CANVAS_CARD_FIELDS_H_
