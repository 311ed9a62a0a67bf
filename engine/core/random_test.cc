#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <set>

namespace orvane {
namespace {

TEST(Uuid, CanonicalVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string id = NewUuid();
    ASSERT_TRUE(IsCanonicalUuid(id)) << id;
    EXPECT_EQ(id[14], '4') << id;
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
