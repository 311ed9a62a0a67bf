// Standard base64 (RFC 4648 alphabet A-Z a-z 0-9 + /) with "=" padding.
#ifndef ORVANE_ENGINE_CORE_BASE64_H_
#define ORVANE_ENGINE_CORE_BASE64_H_

#include <string>
#include <string_view>

#include "engine/core/status.h"

namespace orvane {

// Encodes with padding; empty input gives "".
std::string Base64Encode(std::string_view bytes);

// Decodes strictly: padding is required, no white space, no characters outside the alphabet,
// and the unused low bits of the last symbol must be zero. Failures are kInvalidArgument with
// the decoder's message, e.g. "Invalid symbol 33, offset 4." or "Invalid input length".
Result<std::string> Base64Decode(std::string_view text);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CORE_BASE64_H_
