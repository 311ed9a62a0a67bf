#include "engine/study/wiki_links.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvane {
namespace {

struct EncodeCase {
  std::string id;
  std::string href;  // what "#wiki/" + encodeURIComponent(id) gives in a browser
};

class WikiHrefTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(WikiHrefTest, EncodesAsEncodeUriComponentAndReadsBack) {
  EXPECT_EQ(WikiHref(GetParam().id), GetParam().href);
  EXPECT_EQ(ParseWikiHref(GetParam().href), GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, WikiHrefTest,
    testing::Values(
        EncodeCase{"a b", "#wiki/a%20b"},
        EncodeCase{"3f2a9c1e-0b7d-4c1a-9e2f-7d1c5b3a8e60",
                   "#wiki/3f2a9c1e-0b7d-4c1a-9e2f-7d1c5b3a8e60"},
        // encodeURIComponent keeps exactly A-Z a-z 0-9 - _ . ! ~ * ' ( ).
        EncodeCase{"AZaz09-_.!~*'()", "#wiki/AZaz09-_.!~*'()"},
        EncodeCase{
            " \"#$%&+,/:;<=>?@[\\]^`{|}",
            "#wiki/%20%22%23%24%25%26%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D"},
        EncodeCase{"\t\n\x7f", "#wiki/%09%0A%7F"},
        EncodeCase{"é", "#wiki/%C3%A9"},                 // two UTF-8 bytes
        EncodeCase{"日本", "#wiki/%E6%97%A5%E6%9C%AC"},  // three
        EncodeCase{"😀", "#wiki/%F0%9F%98%80"},           // astral: one character, four bytes
        EncodeCase{"a😀b€", "#wiki/a%F0%9F%98%80b%E2%82%AC"}));

TEST(WikiHref, LoneSurrogateIsWrittenAsReplacementCharacter) {
  // Json holds the lone surrogate \ud800 as its three-byte form ED A0 80.
  EXPECT_EQ(WikiHref("a\xED\xA0\x80z"), "#wiki/a%EF%BF%BDz");
}

struct ParseCase {
  std::string href;
  std::optional<std::string> id;
};

class ParseWikiHrefTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseWikiHrefTest, ReadsOnlyWellFormedAddresses) {
  EXPECT_EQ(ParseWikiHref(GetParam().href), GetParam().id) << GetParam().href;
}

INSTANTIATE_TEST_SUITE_P(
    Hrefs, ParseWikiHrefTest,
    testing::Values(ParseCase{"#wiki/a%20b", "a b"}, ParseCase{"#wiki/", std::nullopt},
                    ParseCase{"#wiki", std::nullopt}, ParseCase{"wiki/a", std::nullopt},
                    ParseCase{"https://x.org/#wiki/a", std::nullopt},
                    ParseCase{"#WIKI/a", std::nullopt},
                    // Unescaped characters and escapes of reserved ones pass, as they do in
                    // decodeURIComponent.
                    ParseCase{"#wiki/a b/c%2F%3f", "a b/c/?"}, ParseCase{"#wiki/%c3%a9", "é"},
                    ParseCase{"#wiki/é", "é"}, ParseCase{"#wiki/%F0%9F%98%80", "😀"},
                    // Malformed escapes: decodeURIComponent throws, so not a wiki link.
                    ParseCase{"#wiki/%", std::nullopt}, ParseCase{"#wiki/a%2", std::nullopt},
                    ParseCase{"#wiki/%zz", std::nullopt},
                    ParseCase{"#wiki/%C3", std::nullopt},           // truncated
                    ParseCase{"#wiki/%C3a", std::nullopt},          // continuation not escaped
                    ParseCase{"#wiki/%80", std::nullopt},           // stray continuation
                    ParseCase{"#wiki/%C0%AF", std::nullopt},        // overlong
                    ParseCase{"#wiki/%E0%80%AF", std::nullopt},     // overlong
                    ParseCase{"#wiki/%ED%A0%80", std::nullopt},     // surrogate
                    ParseCase{"#wiki/%F4%90%80%80", std::nullopt},  // beyond U+10FFFF
                    ParseCase{"#wiki/%F5%80%80%80", std::nullopt}));

}  // namespace
}  // namespace orvane
