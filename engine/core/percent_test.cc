#include "engine/core/percent.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace orvane {
namespace {

using namespace std::literals;

constexpr PercentDecodeOptions kPlain;
constexpr PercentDecodeOptions kForm{.plus_is_space = true, .reject_nul = true};
constexpr PercentDecodeOptions kNoNul{.reject_nul = true};
constexpr PercentDecodeOptions kUtf8{.utf8_escapes = true};

struct Case {
  std::string_view in;
  PercentDecodeOptions options;
  std::optional<std::string> out;
};

TEST(PercentDecodeTest, DecodesEscapesAndRefusesWhatTheOptionsRefuse) {
  const Case cases[] = {
      // Escapes in either case; everything else is kept, reserved characters included.
      {"", kPlain, ""},
      {"/a%20b", kPlain, "/a b"},
      {"%41", kPlain, "A"},  // an escape that ends the text
      {"%2F%2e%3f", kPlain, "/.?"},
      {"a b/c?&=", kPlain, "a b/c?&="},
      {"%2541", kPlain, "%41"},  // decoded once, never twice
      {"%FF%FE", kPlain, "\xFF\xFE"},
      // Malformed escapes fail whole, whatever the options.
      {"%", kPlain, std::nullopt},
      {"%4", kPlain, std::nullopt},
      {"a%zz", kPlain, std::nullopt},
      {"%4g", kForm, std::nullopt},
      {"%%41", kUtf8, std::nullopt},
      // The view's end ends the escape: bytes after it are not its own.
      {"%41"sv.substr(0, 2), kPlain, std::nullopt},
      // '+' is a space only when asked; an escaped plus is always '+'.
      {"a+b", kPlain, "a+b"},
      {"a+b%2Bc", kForm, "a b+c"},
      // NUL is kept unless refused, written as is or escaped.
      {"a%00b", kPlain, "a\0b"s},
      {"a%00b", kNoNul, std::nullopt},
      {"a\0b"sv, kNoNul, std::nullopt},
      {"a\0b"sv, kPlain, "a\0b"s},
      // UTF-8 escapes: whole characters only.
      {"%C3%A9", kUtf8, "é"},
      {"%c3%a9", kUtf8, "é"},
      {"%E6%97%A5", kUtf8, "日"},
      {"a%F0%9F%98%80b", kUtf8, "a😀b"},
      {"%F4%8F%BF%BF", kUtf8, "\xF4\x8F\xBF\xBF"},  // U+10FFFF, the last character
      {"é%20", kUtf8, "é "},
      {"\xFF", kUtf8, "\xFF"},                // unescaped bytes are not checked
      {"%C3", kUtf8, std::nullopt},           // truncated
      {"%E6%97", kUtf8, std::nullopt},        // truncated
      {"%C3a", kUtf8, std::nullopt},          // continuation not escaped
      {"%C3\xA9", kUtf8, std::nullopt},       // continuation not escaped
      {"%C3%41", kUtf8, std::nullopt},        // not a continuation byte
      {"%80", kUtf8, std::nullopt},           // stray continuation
      {"%C0%AF", kUtf8, std::nullopt},        // overlong
      {"%E0%80%AF", kUtf8, std::nullopt},     // overlong
      {"%F0%8F%BF%BF", kUtf8, std::nullopt},  // overlong
      {"%ED%A0%80", kUtf8, std::nullopt},     // surrogate
      {"%F4%90%80%80", kUtf8, std::nullopt},  // beyond U+10FFFF
      {"%F5%80%80%80", kUtf8, std::nullopt},  // beyond F4
      {"%C3%A9%C3", kUtf8, std::nullopt},     // a good character, then a broken one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PercentDecode(c.in, c.options), c.out)
        << "input \"" << c.in << "\" plus_is_space=" << c.options.plus_is_space
        << " reject_nul=" << c.options.reject_nul << " utf8_escapes=" << c.options.utf8_escapes;
  }
}

}  // namespace
}  // namespace orvane
