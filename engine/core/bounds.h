// Plain sentences for values outside their bounds.
//
// The argument checks of the command table and the validators of stored records share these,
// so that one limit reads the same wherever it is enforced. Every sentence names the value by
// a subject the user understands ("The text", "The width") and states the limit, with digits
// grouped as people read them: "The text is too long: at most 200,000 characters."
//
// Pure functions; any thread.
#ifndef ORVANE_ENGINE_CORE_BOUNDS_H_
#define ORVANE_ENGINE_CORE_BOUNDS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/status.h"

namespace orvane {

// A limit as written in a message: integers with thousands grouped ("200,000",
// "-1,000,000,000"), other numbers as JavaScript writes them ("0.5").
std::string FormatLimit(double value);

// The length of UTF-8 text in UTF-16 code units, the characters the interface counts. Bytes
// that are not valid UTF-8 count one each.
size_t Utf16Units(std::string_view text);

// kInvalidArgument: "<subject> is too long: at most <max> characters."
Status TooLongError(std::string_view subject, size_t max_units);
// kInvalidArgument: "<subject> is too large: at most <max>." / "... too small: at least <min>."
Status TooLargeError(std::string_view subject, double max);
Status TooSmallError(std::string_view subject, double min);
// kInvalidArgument: "<subject> has too many entries: at most <max>."
Status TooManyError(std::string_view subject, size_t max_items);

// The value checked against [min, max]: OK, or TooSmallError / TooLargeError.
Status CheckRange(std::string_view subject, double value, double min, double max);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CORE_BOUNDS_H_
