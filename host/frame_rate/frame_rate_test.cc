/*
 * Checks FrameRateFeaturesIn against hand-written identifier lists, each case pairing a list with
 * the exact positions expected: an empty list, near-miss names, both identifier spellings, and
 * matches at the first and last entries.
 */
#include "host/frame_rate/frame_rate.h"

#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using ::testing::ElementsAreArray;

TEST(FrameRateTest, FindsEveryMatchingFeatureInTheList) {
  struct Case {
    const char* name;
    std::vector<std::string_view> identifiers;
    std::vector<size_t> expected;
  };
  const Case cases[] = {
      {"empty list", {}, {}},
      {"absent", {"WebGL", "PreferPageRenderingUpdatesNear30FPS", "Near60FPS"}, {}},
      {"current name in the middle",
       {"WebGL", "PreferPageRenderingUpdatesNear60FPS", "WebGPU"},
       {1}},
      {"older suffixed name", {"PreferPageRenderingUpdatesNear60FPSEnabled"}, {0}},
      {"both names, last entry included",
       {"PreferPageRenderingUpdatesNear60FPSEnabled", "X", "PreferPageRenderingUpdatesNear60FPS"},
       {0, 2}},
      {"case and prefixes do not match",
       {"preferpagerenderingupdatesnear60fps", "xPreferPageRenderingUpdatesNear60FPS",
        "PreferPageRenderingUpdatesNear60FPSEnabledX"},
       {}},
  };
  // ElementsAreArray requires the same positions in the same order, so a missed duplicate or an
  // extra match fails, and the case name is printed with the failure.
  for (const Case& c : cases) {
    EXPECT_THAT(FrameRateFeaturesIn(c.identifiers), ElementsAreArray(c.expected)) << c.name;
  }
}

}  // namespace
}  // namespace orvane
