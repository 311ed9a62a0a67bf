/*
 * Checks that encoding gives the standard vectors and that decoding returns the original bytes,
 * also for a buffer that holds every byte value. Then checks the exact message for each kind of
 * rejected input: bad length, a foreign symbol, misplaced padding and nonzero trailing bits.
 */
#include "engine/core/base64.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(Base64, RoundTripsRfc4648Vectors) {
  struct Case {
    std::string bytes, text;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foobar", "Zm9vYmFy"},
               {std::string("\x00\xff\xfe", 3), "AP/+"},
               {std::string("\xfb\xff", 2), "+/8="}};
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    Result<std::string> back = Base64Decode(c.text);
    ASSERT_TRUE(back.ok()) << c.text;
    EXPECT_EQ(*back, c.bytes);
  }
  std::string all;
  // 7 is odd, so i * 7 mod 256 takes every byte value once in each run of 256. The 768 bytes are a
  // multiple of 3, so the encoding has no padding.
  for (int i = 0; i < 256 * 3; ++i) all.push_back(static_cast<char>(i * 7));
  EXPECT_EQ(*Base64Decode(Base64Encode(all)), all);
}

TEST(Base64, RejectsWithDecoderMessage) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"Zg", "Invalid input length"},  // padding is required
      {"Zm9", "Invalid input length"},
      {"Zm9v!A==", "Invalid symbol 33, offset 4."},
      {"Zm 9", "Invalid symbol 32, offset 2."},
      {"Zm-v", "Invalid symbol 45, offset 2."},  // URL-safe alphabet is not standard
      {"Z===", "Invalid symbol 61, offset 1."},
      {"Zh==", "Invalid last symbol 104, offset 1."},  // non-zero trailing bits
      {"=AAA", "Invalid symbol 61, offset 0."},
  };
  // ASSERT_FALSE stops the test at the first case that decodes, before r.status() would be read
  // from a success.
  for (const Case& c : cases) {
    Result<std::string> r = Base64Decode(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.status().message(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace orvane
