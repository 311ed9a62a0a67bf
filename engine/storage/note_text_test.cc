#include "engine/storage/note_text.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

struct PlainTextCase {
  const char* name;
  std::string markdown;
  std::string plain;
};

class MarkdownPlainTextTest : public testing::TestWithParam<PlainTextCase> {};

TEST_P(MarkdownPlainTextTest, Converts) {
  EXPECT_EQ(MarkdownPlainText(GetParam().markdown), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkdownPlainTextTest,
    testing::Values(
        PlainTextCase{"Heading", "# Title\nbody", "Title\nbody"},
        PlainTextCase{"SevenHashesKeepOne", "####### x", "# x"},
        PlainTextCase{"IndentedUpToThree", "   ## Sub", "Sub"},
        // Four spaces is code indentation, not a marker: left alone (and trimmed at the end
        // only because it starts the text).
        PlainTextCase{"FourSpacesNoMarker", "a\n    - item", "a\n    - item"},
        PlainTextCase{"QuoteBulletsNumbers", "> quoted\n- one\n* two\n+ three\n12. twelve",
                      "quoted\none\ntwo\nthree\ntwelve"},
        PlainTextCase{"DigitsWithoutDot", "2024 was", "2024 was"},
        PlainTextCase{"Emphasis", "**bold** _it_ ~~gone~~ `code`", "bold it gone code"},
        PlainTextCase{"ImageBeforeLink", "see ![a cat](cat.png) and [docs](http://x/y)",
                      "see a cat and docs"},
        PlainTextCase{"LinkWithoutTarget", "[not a link] (x)", "[not a link] (x)"},
        PlainTextCase{"FenceKeepsCode", "```js\nconst a = 1;\n```\nafter", "const a = 1;\n\nafter"},
        // Line rules apply to code too: they run after the fences are gone.
        PlainTextCase{"FenceThenLineRule", "```\n# not a heading\n```", "not a heading"},
        PlainTextCase{"UnclosedFence", "```py\nx", "py\nx"},
        PlainTextCase{"CollapseBreaks", "a\n\n\n\nb\n\nc", "a\n\nb\n\nc"},
        // Deleted emphasis can join breaks into a longer run.
        PlainTextCase{"CollapseAfterDelete", "a\n\n_\n\nb", "a\n\nb"},
        PlainTextCase{"CarriageReturnLines", "x\r- item", "x\ritem"},
        PlainTextCase{"TrimUnicodeSpace", "\u00a0\u3000 text \u2003\n", "text"}),
    [](const testing::TestParamInfo<PlainTextCase>& info) { return info.param.name; });

TEST(JsText, TrimAndBlankFollowJavaScript) {
  EXPECT_EQ(JsTrim("\t\n x y \r"), "x y");
  EXPECT_EQ(JsTrim("\ufeff\u2028a\u2029\u00a0"), "a");
  EXPECT_EQ(JsTrim("\u200b"), "\u200b");  // zero-width space is not white space in JS
  EXPECT_TRUE(IsBlank(" \u3000\n"));
  EXPECT_FALSE(IsBlank(" . "));
  EXPECT_EQ(JsTrim(""), "");
}

TEST(JsText, LengthsCountUtf16Units) {
  EXPECT_EQ(Utf16Length("abc"), 3u);
  EXPECT_EQ(Utf16Length("\u00e9\u4e2d"), 2u);
  EXPECT_EQ(Utf16Length("\U0001F600"), 2u);
  // A surrogate pair is never split: the prefix stops before it.
  EXPECT_EQ(Utf16Prefix("ab\U0001F600c", 3), "ab");
  EXPECT_EQ(Utf16Prefix("ab\U0001F600c", 4), "ab\U0001F600");
  EXPECT_EQ(Utf16Prefix("\u4e2d\u6587", 1), "\u4e2d");
  EXPECT_EQ(Utf16Prefix("abc", 10), "abc");
}

}  // namespace
}  // namespace orvane
