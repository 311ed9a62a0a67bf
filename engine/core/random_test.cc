/*
 * Tests UUID making and the canonical-form check: ids from the system generator keep the version 4
 * digit and a variant digit and do not repeat over 1000 draws, seeded generators repeat their ids,
 * UuidFromBytes forces the version and variant bits whatever the bytes hold, and IsCanonicalUuid
 * accepts only 36-character lower-case text with dashes in place.
 */
#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <set>
#include <string>

namespace orvane {
namespace {

TEST(Uuid, CanonicalVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string id = NewUuid();
    ASSERT_TRUE(IsCanonicalUuid(id)) << id;
    // Index 14 is the first digit of the third group, the high nibble of byte 6, which
    // UuidFromBytes forces to 4.
    EXPECT_EQ(id[14], '4') << id;
    // Index 19 is the high nibble of byte 8; with its top two bits set to 10 it can only be 8, 9,
    // a or b.
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(Uuid, SeededIsRepeatable) {
  SeededRandom a(7), b(7), c(8);
  std::string ida = NewUuid(&a);
  EXPECT_EQ(ida, NewUuid(&b));
  EXPECT_NE(ida, NewUuid(&c));
}

// The version and variant bits are set whatever the bytes hold, and the bytes are written in
// order: the text NewUuid gives for a generator yielding them.
TEST(Uuid, FromBytes) {
  uint8_t zeros[16] = {};
  uint8_t ones[16];
  std::fill(std::begin(ones), std::end(ones), 0xFF);
  uint8_t counting[16];
  for (int i = 0; i < 16; ++i) counting[i] = static_cast<uint8_t>(i * 17);
  const auto text = [](const uint8_t* b) {
    const std::array<char, 36> t = UuidFromBytes(b);
    return std::string(t.data(), t.size());
  };
  EXPECT_EQ(text(zeros), "00000000-0000-4000-8000-000000000000");
  EXPECT_EQ(text(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  // Byte i is i*17, so each byte shows as two equal digits; byte 6 (0x66) keeps its low nibble
  // under the version, giving 46, and byte 8 (0x88) already has the variant bits, so it stays 88.
  EXPECT_EQ(text(counting), "00112233-4455-4677-8899-aabbccddeeff");
  SeededRandom a(7), b(7);
  uint8_t drawn[16];
  a.Fill(drawn, sizeof drawn);
  EXPECT_EQ(text(drawn), NewUuid(&b));
}

TEST(Uuid, CanonicalCheck) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"1b4e28ba-2fa1-4d2f-883f-0016d3cca427", true},
               {"1B4E28BA-2FA1-4D2F-883F-0016D3CCA427", false},
               {"1b4e28ba2fa14d2f883f0016d3cca427", false},
               {"1b4e28ba-2fa1-4d2f-883f-0016d3cca42", false},
               {"root", false},
               {"1b4e28ba-2fa1-4d2f-883f_0016d3cca427", false}};
  for (const Case& c : cases) EXPECT_EQ(IsCanonicalUuid(c.text), c.ok) << c.text;
}

}  // namespace
}  // namespace orvane
