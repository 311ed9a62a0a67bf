// Percent-decoding of "%XX" escapes, the one implementation every reader of an escaped URL
// component or header uses (request paths and query values, upload file names, wiki-link
// addresses).
//
// Thread-safety: a pure function; safe from any thread.
#ifndef ORVANE_ENGINE_CORE_PERCENT_H_
#define ORVANE_ENGINE_CORE_PERCENT_H_

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// What a caller asks of the decoded text beyond well-formed escapes. The defaults decode
// every escape and keep every other byte as it is ('+' included).
struct PercentDecodeOptions {
  // '+' stands for a space, as in query strings of HTML forms. An escaped "%2B" stays '+'.
  bool plus_is_space = false;
  // A NUL byte, written as is or as "%00", makes the text malformed: for names that reach C
  // strings and file systems, which would end them early.
  bool reject_nul = false;
  // The escapes of bytes 0x80 and above must spell whole, well-formed UTF-8 characters, one
  // escape per byte: no stray continuation byte, no truncated, overlong or surrogate sequence,
  // nothing beyond U+10FFFF. This is the rule of JavaScript's decodeURIComponent, for text a
  // browser wrote with encodeURIComponent. Bytes that are not escaped are not checked.
  bool utf8_escapes = false;
};

// `s` with every "%XX" escape (hex digits in either case) replaced by its byte; every other
// byte is kept. nullopt when the text is malformed: a '%' not followed by two hex digits
// within `s`, or a byte or sequence the options refuse. Never a partial result.
std::optional<std::string> PercentDecode(std::string_view s, PercentDecodeOptions options = {});

}  // namespace orvane

#endif  // ORVANE_ENGINE_CORE_PERCENT_H_
