#include "host/db/utf8_lossy.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

#define R "\xEF\xBF\xBD"  // U+FFFD

TEST(Utf8Lossy, ReplacesEachMaximalSubpart) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"plain ascii, long enough for the word loop", "plain ascii, long enough for the word loop"},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\x80", R},  // lone continuation byte
      {"ab\xFF"
       "cd",
       "ab" R "cd"},      // never a lead byte
      {"\xC0\x80", R R},  // overlong lead: each byte alone
      {"\xC1\xBF", R R},
      {"\xE0\x80\x80", R R R},        // overlong 3-byte
      {"\xED\xA0\x80", R R R},        // surrogate U+D800
      {"\xF0\x8F\xBF\xBF", R R R R},  // overlong 4-byte
      {"\xF4\x90\x80\x80", R R R R},  // beyond U+10FFFF
      {"\xF5\x80", R R},
      {"\xF0\x9F\x98", R},       // truncated at the end: one replacement
      {"\xF0\x9F\x98x", R "x"},  // truncated before ASCII
      {"\xE2\x82"
       "\xE2\x82\xAC",
       R "\xE2\x82\xAC"},
      {"\xC3", R},
      {"0123456789abcdef\xC3(0123456789", "0123456789abcdef" R "(0123456789"},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF is fine
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},          // U+D7FF is fine
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    MakeValidUtf8(&text);
    EXPECT_EQ(text, c.out) << "input bytes: " << testing::PrintToString(c.in);
    EXPECT_EQ(IsValidUtf8(c.in), c.in == c.out) << testing::PrintToString(c.in);
    EXPECT_TRUE(IsValidUtf8(text));
  }
}

#undef R

}  // namespace
}  // namespace orvane
