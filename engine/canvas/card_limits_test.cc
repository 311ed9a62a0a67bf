/*
 * Tests the write checks on whole records built from JSON text. A table of new cards pins the
 * exact message for each refusal, and edits of a stored card and of a canvas show that only
 * changed values and items are judged. Further tests run the web-address table shared with the
 * interface and check the box bounds.
 */
#include "engine/canvas/card_limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <utility>

#include "engine/core/test_json.h"

namespace orvane {
namespace {

// A card of `type` at (0, 0) with `data`; `xynode_extra` and `extra` add members to the
// xynode and the record.
Json Card(std::string_view type, std::string_view data, std::string_view xynode_extra = "",
          std::string_view extra = "") {
  // The record is assembled as text, so `extra` and `xynode_extra` must each end with a comma, as
  // every caller's piece does, to sit before the next member.
  return J(R"({"id":"c","name":"",)" + std::string(extra) +
           R"("kind":"node","xynode":{"id":"c","type":")" + std::string(type) +
           R"(","position":{"x":0,"y":0},)" + std::string(xynode_extra) + R"("data":)" +
           std::string(data) + "}}");
}

TEST(CardLimitsTest, ANewCardIsCheckedWholly) {
  // Each case is checked as a new item with no stored version, so every value present is judged.
  struct Case {
    const char* name;
    Json item;
    // A null means the write must pass; otherwise this is the exact message expected.
    const char* error;  // null: accepted
  } cases[] = {
      {"a plain sticky", Card("sticky", R"({"text":"hi","color":"peach","tint":"#FFF3A3",
                                            "style":"dated","fontSize":48,"align":"right"})"),
       nullptr},
      {"fields of a newer program pass", Card("sticky", R"({"sparkle":{"any":[1e300]}})"), nullptr},
      {"null is no value", Card("text", R"({"color":null})"), nullptr},
      {"a far position", J(R"({"id":"c","name":"","kind":"node","xynode":{"type":"text",
             "position":{"x":0,"y":-1e300},"data":{}}})"),
       "The position's y is too small: at least -1,000,000,000."},
      {"a huge width", Card("section", "{}", R"("width":1e308,)"),
       "The width is too large: at most 1,000,000."},
      {"a measured size out of bounds",
       Card("text", "{}", R"("measured":{"width":10,"height":2e6},)"),
       "The height is too large: at most 1,000,000."},
      {"a long name", Card("text", "{}", "", R"("name":")" + std::string(1001, 'n') + R"(",)"),
       "The name is too long: at most 1,000 characters."},
      {"a long sticky text", Card("sticky", R"({"text":")" + std::string(200001, 't') + R"("})"),
       "The text is too long: at most 200,000 characters."},
      {"text that is not text", Card("text", R"({"text":7})"), "The text must be text."},
      {"a colour with a style sheet", Card("blockNote", R"j({"color":"red; background:url(x)"})j"),
       "The colour must be a hex colour such as #f7c948."},
      {"a three-digit hex colour", Card("section", R"({"color":"#abc"})"), nullptr},
      {"an unknown sticky colour", Card("sticky", R"({"color":"#f3e6a6"})"),
       "The sticky colour must be one of yellow, pink, green, blue, purple, peach, white or "
       "dark."},
      {"an excerpt takes a card colour name", Card("excerpt", R"({"color":"blue"})"), nullptr},
      {"or a hex colour", Card("excerpt", R"({"color":"#123456"})"), nullptr},
      {"but not a sticky colour name", Card("excerpt", R"({"color":"peach"})"),
       "The colour must be one of yellow, green, blue, pink or purple, or a hex colour such as "
       "#f7c948."},
      {"an unknown text size", Card("text", R"({"size":"huge"})"),
       "The text size must be one of sm, md, lg or xl."},
      {"an unknown font size", Card("sticky", R"({"fontSize":13})"),
       "The font size must be one of 12, 14, 15, 16, 18, 20, 24, 28, 32, 40 or 48."},
      {"a long address",
       Card("link", R"({"url":"http://a.org/)" + std::string(10000, 'p') + R"("})"),
       "The address is too long: at most 10,000 characters."},
      {"an arrow in a named colour",
       Card("arrow", R"({"color":"orange","stroke":"extra","dash":"dotted","heads":"both",
                         "start":{"x":20,"y":20},"end":{"x":120,"y":20},"bend":-12.5,
                         "startBinding":{"id":"k","x":-0.08,"y":1.08}})"),
       nullptr},
      {"an arrow colour that is not one of its names", Card("arrow", R"({"color":"purple"})"),
       "The arrow colour must be one of ink, red, green, blue or orange, or a hex colour such as "
       "#f7c948."},
      {"an unknown stroke", Card("arrow", R"({"stroke":"heavy"})"),
       "The stroke must be one of thin, bold or extra."},
      {"an unknown stroke style", Card("arrow", R"({"dash":"wavy"})"),
       "The stroke style must be one of solid, dashed or dotted."},
      {"unknown arrowheads", Card("arrow", R"({"heads":"start"})"),
       "The arrowheads must be one of none, end or both."},
      {"an arrow end that is not a point", Card("arrow", R"({"end":[1,2]})"),
       "The arrow's end must be a point {x, y}."},
      {"an arrow end far out", Card("arrow", R"({"start":{"x":0,"y":3e6}})"),
       "The arrow's start's y is too large: at most 1,000,000."},
      {"a binding without a card", Card("arrow", R"({"endBinding":{"x":0,"y":0}})"),
       "The end's binding must name a card."},
      {"a folder's colour", J(R"({"id":"f","name":"F","kind":"canvas","xynode":{"type":"canvas",
             "position":{"x":0,"y":0},"data":{"color":"#zzzzzz"}},"items":[],"edges":[]})"),
       "The colour must be a hex colour such as #f7c948."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With `before` null, CheckChanged finds no old value, so each present member is checked.
    const Status st = CheckItemWrite(nullptr, c.item);
    if (c.error == nullptr) {
      EXPECT_TRUE(st.ok()) << st.message();
    } else {
      EXPECT_EQ(st.kind(), ErrorKind::kInvalidArgument);
      // Messages are compared whole, which pins the number formatting (1,000,000) and the word
      // order taken from the tables.
      EXPECT_EQ(st.message(), c.error);
    }
  }
}

// Only what a write changes is checked: a value stored before the bounds were enforced stays,
// and does not block other edits of its card.
TEST(CardLimitsTest, AChangedCardIsCheckedOnlyWhereItChanged) {
  // The stored card already breaks two rules: a width of 1e308 and the colour "mauve", which is no
  // sticky colour.
  const Json stored = Card("sticky", R"({"text":"old","color":"mauve"})", R"("width":1e308,)");
  Json edited = stored;
  edited.MutableFind("xynode")->MutableFind("data")->Set("text", "new");
  // Only the text changed, so neither stored violation is looked at.
  EXPECT_TRUE(CheckItemWrite(&stored, edited).ok());
  edited.MutableFind("xynode")->MutableFind("data")->Set("color", "cerise");
  // Changing the colour makes it judged, and "cerise" fails.
  EXPECT_EQ(CheckItemWrite(&stored, edited).message(),
            "The sticky colour must be one of yellow, pink, green, blue, purple, peach, white or "
            "dark.");
  Json moved = stored;
  // A new width is checked even though the old one was also out of range.
  moved.MutableFind("xynode")->Set("width", 2e6);
  EXPECT_EQ(CheckItemWrite(&stored, moved).message(), "The width is too large: at most 1,000,000.");
}

TEST(CardLimitsTest, ACanvasWriteChecksNewAndChangedItemsAtAnyDepth) {
  // Card "a" sits at x = 1e300, out of bounds; "f" is an empty folder.
  const Json before = J(R"({"id":"root","kind":"canvas","items":[
      {"id":"a","name":"","kind":"node","xynode":{"type":"text","position":{"x":1e300,"y":0},
       "data":{"text":""}}},
      {"id":"f","name":"F","kind":"canvas","xynode":{"type":"canvas","position":{"x":0,"y":0},
       "data":{}},"items":[],"edges":[]}],"edges":[]})");
  // The stored card out of bounds is the same node after the edit: not looked at.
  Json after = before;
  // The appended card has no stored match by index or id and is checked wholly. Card "a" must not
  // be reported even though its x is out of bounds.
  after.MutableFind("items")->PushBack(Card("text", R"({"text":"fine"})"));
  EXPECT_TRUE(CheckCanvasWrite(before, after).ok());
  // Reordered, not changed: still fine.
  Json reordered = before;
  std::swap(reordered.MutableFind("items")->MutableAt(0),
            reordered.MutableFind("items")->MutableAt(1));
  // After the swap neither item has its id at its old index, so both are found through the id
  // index and pass as unchanged.
  EXPECT_TRUE(CheckCanvasWrite(before, reordered).ok());
  // A card put into the folder is checked there.
  Json nested = before;
  Json* folder = &nested.MutableFind("items")->MutableAt(1);
  // The folder matches its stored self at index 1, passes its own check and is walked. The new
  // text card's "blue" then fails, since text cards take hex colours only.
  folder->MutableFind("items")->PushBack(Card("text", R"({"color":"blue"})"));
  EXPECT_EQ(CheckCanvasWrite(before, nested).message(),
            "The colour must be a hex colour such as #f7c948.");
  // A card changed in place is checked against itself: the stored position out of bounds
  // stays, a new bad value does not.
  Json edited = before;
  Json* data = edited.MutableFind("items")->MutableAt(0).MutableFind("xynode")->MutableFind("data");
  data->Set("text", "edited");
  // The position of "a" is unchanged and is not rechecked; only the new text is judged.
  EXPECT_TRUE(CheckCanvasWrite(before, edited).ok());
  data->Set("color", "blue");
  // The added "blue" is judged and fails.
  EXPECT_EQ(CheckCanvasWrite(before, edited).message(),
            "The colour must be a hex colour such as #f7c948.");
}

// The table the interface's own check reads too (ui/canvas/webAddress.test.ts).
TEST(CardLimitsTest, WebAddressesFollowTheSharedTable) {
  // ORVANE_CANVAS_TESTDATA comes from the build. Each line is "yes" or "no", a tab, then an
  // address; blank lines and lines starting with '#' are skipped.
  std::ifstream in(std::string(ORVANE_CANVAS_TESTDATA) + "/web_addresses.txt");
  ASSERT_TRUE(in) << "missing web_addresses.txt";
  int cases = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string verdict = line.substr(0, tab), address = line.substr(tab + 1);
    ASSERT_TRUE(verdict == "yes" || verdict == "no") << line;
    EXPECT_EQ(IsWebAddress(address), verdict == "yes") << address;
    // The link record has no name or position, and CheckChanged skips absent members, so the
    // verdict rests on the address alone.
    Json link = Json::Object(
        {{"id", "l"},
         {"kind", "node"},
         {"xynode", Json::Object({{"type", "link"}, {"data", Json::Object({{"url", address}})}})}});
    EXPECT_EQ(CheckItemWrite(nullptr, link).ok(), verdict == "yes") << address;
    ++cases;
  }
  // Guards against a table with no cases passing silently.
  EXPECT_GT(cases, 0);
}

TEST(CardLimitsTest, IsWithinBounds) {
  // The bounds are inclusive, and a zero size is allowed.
  EXPECT_TRUE(IsWithinBounds(-1e9, 1e9, 1e6, 0));
  EXPECT_FALSE(IsWithinBounds(1e9 + 1, 0, 10, 10));
  EXPECT_FALSE(IsWithinBounds(0, 0, 1e6 + 1, 10));
  // NaN and infinity fail through the finiteness test.
  EXPECT_FALSE(IsWithinBounds(0, std::nan(""), 10, 10));
  EXPECT_FALSE(IsWithinBounds(0, 0, 10, HUGE_VAL));
}

}  // namespace
}  // namespace orvane
