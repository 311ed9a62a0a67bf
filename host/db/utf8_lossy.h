// UTF-8 repair for text read back from SQLite, which stores whatever bytes it was given.
//
// Each maximal subpart of an ill-formed sequence becomes one U+FFFD, the replacement the
// Unicode standard recommends (and the WHATWG decoder and Rust's String::from_utf8_lossy
// use): "\xF0\x9F\x98" (a truncated 4-byte sequence) gives one U+FFFD, "\xC0\x80" two.
// Surrogates (ED A0..BF ..), overlong forms and code points above U+10FFFF are ill-formed.
#ifndef ORVANE_HOST_DB_UTF8_LOSSY_H_
#define ORVANE_HOST_DB_UTF8_LOSSY_H_

#include <string>
#include <string_view>

namespace orvane {

// True when `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// Replaces every ill-formed part of `*text` in place; well-formed text is left untouched (and
// is only scanned, not copied).
void MakeValidUtf8(std::string* text);

}  // namespace orvane

#endif  // ORVANE_HOST_DB_UTF8_LOSSY_H_
