/*
 * Tabulates ResolveDataDir's precedence over DataDirEnv values passed directly, so the real
 * environment plays no part; an empty expected path marks a case that must fail.
 */
#include "host/lib/app_config.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvane {
namespace {

TEST(DataDir, ResolutionOrder) {
  // Relative overrides resolve against the working directory, so the expectation for "d" is built
  // from it at run time.
  std::string cwd = std::filesystem::current_path().string();
  struct Case {
    DataDirEnv env;
    std::string expected;  // empty: fails
  } cases[] = {
      {{"", "/x/data", "/home/u"}, "/x/data/app.orvane.desktop"},
      {{"", "", "/home/u"}, "/home/u/.local/share/app.orvane.desktop"},
      {{"", "relative/xdg", "/home/u"}, "/home/u/.local/share/app.orvane.desktop"},
      {{"/srv/orvane/", "/x/data", "/home/u"}, "/srv/orvane/"},
      {{"d", "", ""}, cwd + "/d"},
      {{"", "", ""}, ""},
  };
  for (const Case& c : cases) {
    Result<std::string> r = ResolveDataDir(c.env);
    if (c.expected.empty()) {
      EXPECT_FALSE(r.ok());
    } else {
      ASSERT_TRUE(r.ok()) << c.expected;
      EXPECT_EQ(*r, c.expected);
    }
  }
}

}  // namespace
}  // namespace orvane
