#include "engine/core/bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

namespace orvane {
namespace {

TEST(BoundsTest, LimitsAreWrittenAsPeopleReadThem) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0, "0"},
               {999, "999"},
               {1000, "1,000"},
               {200000, "200,000"},
               {-1e9, "-1,000,000,000"},
               {0.5, "0.5"},
               {-2.25, "-2.25"},
               {1e21, "1e+21"}};
  for (const Case& c : cases) EXPECT_EQ(FormatLimit(c.value), c.text) << c.value;
}

TEST(BoundsTest, RangesAndLengths) {
  EXPECT_TRUE(CheckRange("The width", 5, 1, 10).ok());
  EXPECT_EQ(CheckRange("The width", 0, 1, 10).message(), "The width is too small: at least 1.");
  EXPECT_EQ(CheckRange("The width", HUGE_VAL, 1, 10).message(),
            "The width is too large: at most 10.");
  EXPECT_FALSE(CheckRange("The width", std::nan(""), 1, 10).ok());
  // UTF-16 code units: "é" one, "😀" two.
  EXPECT_EQ(Utf16Units("a\xC3\xA9\xF0\x9F\x98\x80"), 4u);
  EXPECT_EQ(TooLongError("The text", 200000).message(),
            "The text is too long: at most 200,000 characters.");
}

// Long text is counted eight bytes at a time: every length and mix must count as one byte at a
// time does (a, é, €, 😀 are 5 units in 10 bytes; stray continuation bytes count nothing).
TEST(BoundsTest, Utf16UnitsOfLongMixedText) {
  const std::string unit = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  std::string text;
  for (size_t n = 0; n < 12; ++n) {
    for (const char* tail : {"", "x", "xyz", "\xC3\xA9", "1234567"}) {
      const std::string_view t(tail);
      const size_t tail_units = t == "\xC3\xA9" ? 1 : t.size();
      EXPECT_EQ(Utf16Units(text + std::string(t)), 5 * n + tail_units) << n << " " << tail;
    }
    text += unit;
  }
  EXPECT_EQ(Utf16Units(std::string(17, '\x80')), 0u);
  EXPECT_EQ(Utf16Units(std::string(17, '\xF8')), 34u);
}

}  // namespace
}  // namespace orvane
