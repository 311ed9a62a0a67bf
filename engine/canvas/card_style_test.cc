#include "engine/canvas/card_style.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

TEST(CardStyleTest, CardHexAndStyleLookups) {
  EXPECT_EQ(CardHex("green"), "#5ccf8f");
  EXPECT_EQ(CardHex("#123456"), "#123456");
  EXPECT_EQ(CardHex(""), "#f7c948");
  EXPECT_EQ(StickyStyleNamed("polaroid").default_color, "white");
  EXPECT_EQ(StickyStyleNamed("nonsense").style, "classic");
  EXPECT_EQ(StickyStyleNamed("grid").label, "Gingham");
  EXPECT_EQ(TextSizeOrDefault("xl"), "xl");
  EXPECT_EQ(TextSizeOrDefault("huge"), "md");
}

TEST(CardStyleTest, LuminanceDarkAndNearWhite) {
  struct Case {
    std::string hex;
    bool dark;
    bool near_white;
  };
  const Case cases[] = {
      {"#000", true, false},     {"#2b2c2e", true, false},
      {"#ffffff", false, true},  {"#f7f4ee", false, true},
      {"#e8e8e8", false, true},  {"#e7e7e7", false, false},  // a channel below 232
      {"#fff0dc", false, false},                             // channels 35 apart
      {"#f7c948", false, false}, {"not a colour", false, false},
      {"#12345", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(IsDarkColor(c.hex), c.dark);
    EXPECT_EQ(IsNearWhite(c.hex), c.near_white);
  }
  EXPECT_DOUBLE_EQ(RelativeLuminance("#ffffff"), 1.0);
  EXPECT_DOUBLE_EQ(RelativeLuminance("nope"), 1.0);
  EXPECT_NEAR(RelativeLuminance("#808080"), 0.2158605, 1e-6);
}

TEST(CardStyleTest, NoteAndFolderColours) {
  EXPECT_FALSE(NoteCardColors("").has_value());
  EXPECT_FALSE(NoteCardColors("#fafafa").has_value());  // near white: default look
  ASSERT_TRUE(NoteCardColors("#2c2c2e").has_value());
  EXPECT_EQ(NoteCardColors("#2c2c2e")->ink, "#f5f5f4");
  EXPECT_EQ(NoteCardColors("#fdf1a8")->ink, "#1d1d1f");

  const FolderColors plain = FolderCardColors("abc", "");
  EXPECT_EQ(plain.body, FolderPalette("abc").body);
  const FolderColors light = FolderCardColors("abc", "#ffd9b8");
  EXPECT_EQ(light.body, "#ffd9b8");
  EXPECT_EQ(light.ink, "#473d34");     // 28 % of the colour, the rest black
  EXPECT_EQ(light.accent, "#b39881");  // 70 %
  const FolderColors dark = FolderCardColors("abc", "#2c2c2e");
  EXPECT_EQ(dark.ink, "#ffffff");
  EXPECT_EQ(dark.accent, "rgba(255, 255, 255, 0.8)");
}

TEST(CardStyleTest, FolderPaletteHashesTheIdStably) {
  // h("a") = 97 -> 97 mod 5 = 2 (green); h("ab") = 97 * 31 + 98 = 3105 -> 0 (blue).
  EXPECT_EQ(FolderPalette("a").name, "green");
  EXPECT_EQ(FolderPalette("ab").name, "blue");
  EXPECT_EQ(FolderPalette("").name, "blue");
  // Long ids overflow 32 bits and wrap as JavaScript's `| 0` does; the result stays stable.
  const std::string id = "1b4e28ba-2fa1-4d2f-883f-0016d3cca427";
  EXPECT_EQ(FolderPalette(id).name, FolderPalette(std::string(id)).name);
  // UTF-16 units, not bytes: "é" is one unit 233 -> 233 mod 5 = 3 (yellow).
  EXPECT_EQ(FolderPalette("é").name, "yellow");
}

TEST(CardStyleTest, StickyInkColor) {
  struct Case {
    std::string color;
    std::string tint;
    std::string want;
  };
  const Case cases[] = {
      {"yellow", "", "#978f67"},         // #f3e6a6, L ~ 0.88: x0.62
      {"white", "", "#7c7a77"},          // #f7f4ee, L > 0.9: x0.5
      {"dark", "", "#2b2c2e"},           // dark: as it is
      {"yellow", "#3A3D45", "#3a3d45"},  // a dark tint, lower-cased
      {"yellow", "#fff", "#978f67"},     // a three-digit tint does not count
      {"unknown", "", "#978f67"},        // unknown colour reads as yellow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color + " " + c.tint);
    EXPECT_EQ(StickyInkColor(c.color, c.tint), c.want);
  }
}

}  // namespace
}  // namespace orvane
