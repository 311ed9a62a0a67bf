/*
 * Pins NormalizeCardFields, NewCardData, StickyStyleFields and NextStickyAlign with case tables.
 * Each case parses its JSON text with J, runs it through the function, and compares the result by
 * its Dump text or by the exact status message. Because whole dumps are compared, member order,
 * nulls kept in the output and number forms such as 48 versus 48.0 all count. Link addresses are
 * also checked against a shared tab-separated file, whose directory the build must supply as the
 * macro ORVANE_CANVAS_TESTDATA.
 */
#include "engine/canvas/card_fields.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/core/test_json.h"

namespace orvane {
namespace {

// Short names so the case tables stay readable; no case here uses FieldWrite::kEngine.
constexpr FieldWrite kCreate = FieldWrite::kCreate;
constexpr FieldWrite kUpdate = FieldWrite::kUpdate;

// A 64-character run of 'a', used as the image's assetId in the payload test below, where the gate
// must accept it.
const std::string kPicture(64, 'a');

// Accepted writes, with the form each is stored in (null: stored as absent).
TEST(CardFieldsTest, AcceptedFieldsAreStoredInTheirNormalForm) {
  // One accepted write: `fields` is what the caller gives and `stored` is the expected output as
  // JSON text. A null in `stored` means the stored form is absent, so an update removes the field
  // and a new card leaves it out.
  struct Case {
    const char* type;
    FieldWrite write;
    std::string fields;
    std::string stored;
  } cases[] = {
      // Stickies: colours as the picker writes them, defaults stored as absent.
      {"sticky", kUpdate, R"({"text":"hi","color":"dark","style":"torn"})",
       R"({"text":"hi","color":"dark","style":"torn"})"},
      {"sticky", kUpdate, R"({"tint":"#FF8787"})", R"({"tint":"#ff8787"})"},
      {"sticky", kUpdate, R"({"tint":"#AbC"})", R"({"tint":"#aabbcc"})"},
      {"sticky", kUpdate, R"({"tint":null})", R"({"tint":null})"},
      {"sticky", kUpdate, R"({"fontSize":20})", R"({"fontSize":null})"},
      {"sticky", kUpdate, R"({"fontSize":12})", R"({"fontSize":12})"},
      {"sticky", kUpdate, R"({"fontSize":48.0})", R"({"fontSize":48})"},
      {"sticky", kUpdate, R"({"bold":true})", R"({"bold":null})"},
      {"sticky", kUpdate, R"({"bold":false})", R"({"bold":false})"},
      {"sticky", kUpdate, R"({"align":"left"})", R"({"align":null})"},
      {"sticky", kUpdate, R"({"align":"right"})", R"({"align":"right"})"},
      {"sticky", kCreate, R"({"createdAt":1700000000000,"list":false})",
       R"({"createdAt":1700000000000,"list":null})"},
      // Text cards.
      {"text", kUpdate, R"({"size":"xl","color":"#A1B2C3"})", R"({"size":"xl","color":"#a1b2c3"})"},
      {"text", kCreate, R"({"text":"Summary","surface":"card"})",
       R"({"text":"Summary","surface":"card"})"},
      // Excerpts: a named or hex colour, a trimmed note, normalised tags.
      {"excerpt", kUpdate, R"({"color":"blue"})", R"({"color":"blue"})"},
      {"excerpt", kUpdate, R"({"color":"#F7C948"})", R"({"color":"#f7c948"})"},
      {"excerpt", kUpdate, R"({"note":"  read again  "})", R"({"note":"read again"})"},
      {"excerpt", kUpdate, R"({"note":"   "})", R"({"note":null})"},
      {"excerpt", kUpdate, R"({"tags":["#Foo Bar","foo-bar","123","Ideas/"]})",
       R"({"tags":["foo-bar","ideas"]})"},
      {"excerpt", kUpdate, R"({"tags":["#"]})", R"({"tags":null})"},
      {"excerpt", kCreate, R"({"text":"q","source":{"page":3,"unit":null}})",
       R"({"text":"q","source":{"page":3}})"},
      {"excerpt", kCreate, R"({"marks":[{"start":0,"end":2,"bold":true,"underline":false}]})",
       R"({"marks":[{"start":0,"end":2,"bold":true}]})"},
      // Links, sections, notes, arrows.
      {"link", kUpdate, R"({"url":"https://example.com/a"})", R"({"url":"https://example.com/a"})"},
      {"section", kUpdate, R"({"fit":true,"color":"#FFF"})", R"({"fit":true,"color":"#ffffff"})"},
      {"section", kUpdate, R"({"fit":false})", R"({"fit":null})"},
      {"blockNote", kUpdate, R"({"color":"#2C2C2E"})", R"({"color":"#2c2c2e"})"},
      {"arrow", kUpdate, R"({"color":"red","stroke":"thin","dash":"dotted","heads":"both"})",
       R"({"color":"red","stroke":"thin","dash":"dotted","heads":"both"})"},
      {"arrow", kCreate, R"({"start":{"x":0,"y":0},"endBinding":{"id":"c","x":0.5,"y":1}})",
       R"({"start":{"x":0,"y":0},"endBinding":{"id":"c","x":0.5,"y":1}})"},
      // Files: a zero duration is an unknown one.
      {"file", kCreate, R"({"fileName":"a.mp3","size":10,"duration":0})",
       R"({"fileName":"a.mp3","size":10,"duration":null})"},
  };
  // SCOPED_TRACE labels any failure with the kind and the input, since many cases share one kind.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.fields);
    Result<Json> out = NormalizeCardFields(c.type, J(c.fields), c.write);
    // ASSERT stops the test at the first refused case and prints its message, so `out` is never
    // dereferenced when it holds an error.
    ASSERT_TRUE(out.ok()) << out.status().message();
    // Both sides go through J and Dump, so the expected text need not match spacing, only content.
    // For example, "#AbC" must come out as the dumped form of {"tint":"#aabbcc"}.
    EXPECT_EQ(out->Dump(), J(c.stored).Dump());
  }
}

// Refused writes, each with the sentence the user reads.
TEST(CardFieldsTest, RefusedFieldsNameTheFieldAndTheValue) {
  // `error` is the whole sentence the user reads, matched exactly. One case shows the quoting
  // rule: a 50-character style value appears as its first 40 characters followed by U+2026.
  struct Case {
    const char* type;
    FieldWrite write;
    std::string fields;
    std::string error;
  } cases[] = {
      {"sticky", kUpdate, R"({"bogus":1})", "A sticky card has no field `bogus`."},
      {"sticky", kCreate, R"({"bogus":1})", "A sticky card has no field `bogus`."},
      {"sticky", kUpdate, R"({"color":"mauve"})",
       "The sticky colour must be one of yellow, pink, green, blue, purple, peach, white or "
       "dark, not \"mauve\"."},
      {"sticky", kUpdate, R"({"color":"#f3e6a6"})",
       "The sticky colour must be one of yellow, pink, green, blue, purple, peach, white or "
       "dark, not \"#f3e6a6\"."},
      {"sticky", kUpdate, R"({"style":"nope"})",
       "The sticky style must be one of classic, ticket, notebook, pinned, grid, taped, stamp, "
       "polaroid, torn or dated, not \"nope\"."},
      {"sticky", kUpdate, R"({"style":")" + std::string(50, 'x') + R"("})",
       "The sticky style must be one of classic, ticket, notebook, pinned, grid, taped, stamp, "
       "polaroid, torn or dated, not \"" +
           std::string(40, 'x') + "\u2026\"."},
      {"sticky", kUpdate, R"({"text":{"a":1}})", "The text must be text, not an object."},
      {"sticky", kUpdate, R"({"text":["a"]})", "The text must be text, not a list."},
      {"sticky", kUpdate, R"({"text":null})",
       "The field `text` of a sticky card cannot be removed."},
      {"sticky", kUpdate, R"({"color":null})",
       "The field `color` of a sticky card cannot be removed."},
      {"sticky", kUpdate, R"({"text":")" + std::string(200001, 't') + R"("})",
       "The text is too long: at most 200,000 characters."},
      {"sticky", kUpdate, R"j({"tint":"url(x)"})j",
       "The tint must be a hex colour such as #f7c948, not \"url(x)\"."},
      {"sticky", kUpdate, R"({"fontSize":13})",
       "The font size must be one of 12, 14, 15, 16, 18, 20, 24, 28, 32, 40 or 48, not 13."},
      {"sticky", kUpdate, R"({"fontSize":"12"})",
       "The font size must be one of 12, 14, 15, 16, 18, 20, 24, 28, 32, 40 or 48, not \"12\"."},
      {"sticky", kUpdate, R"({"bold":"yes"})", "Bold must be true or false, not \"yes\"."},
      {"sticky", kUpdate, R"({"align":"justify"})",
       "The alignment must be one of left, center or right, not \"justify\"."},
      // Fields the card's controls do not own are its maker's (or a command of their own).
      {"sticky", kUpdate, R"({"createdAt":5})",
       "The field `createdAt` of a sticky card cannot be changed."},
      {"sticky", kUpdate, R"({"list":true})",
       "The field `list` of a sticky card cannot be changed."},
      {"sticky", kCreate, R"({"createdAt":1.5})",
       "The creation time must be a whole number, not 1.5."},
      {"link", kUpdate, R"j({"url":"javascript:alert(1)"})j",
       "A link card needs an http or https address, not \"javascript:alert(1)\"."},
      {"link", kCreate, R"j({"url":"javascript:alert(1)"})j",
       "A link card needs an http or https address, not \"javascript:alert(1)\"."},
      {"link", kUpdate, R"({"url":{"href":"https://x.org"}})",
       "The address must be text, not an object."},
      {"link", kUpdate, R"({"title":"Not yours"})",
       "The field `title` of a link card cannot be changed."},
      {"link", kCreate, R"({"status":"done"})",
       "The preview status must be one of loading, loaded or error, not \"done\"."},
      {"text", kUpdate, R"({"size":"huge"})",
       "The text size must be one of sm, md, lg or xl, not \"huge\"."},
      {"text", kUpdate, R"({"color":"red"})",
       "The colour must be a hex colour such as #f7c948, not \"red\"."},
      {"text", kUpdate, R"({"surface":"card"})",
       "The field `surface` of a text card cannot be changed."},
      {"excerpt", kUpdate, R"({"color":"teal"})",
       "The colour must be one of yellow, green, blue, pink or purple, or a hex colour such as "
       "#f7c948, not \"teal\"."},
      {"excerpt", kUpdate, R"({"tags":"a"})", "The tags must be a list of text, not \"a\"."},
      {"excerpt", kUpdate, R"({"tags":["a",1]})", "A tag must be text, not 1."},
      {"excerpt", kCreate, R"({"source":{"page":3,"x":1}})", "The source has no field `x`."},
      {"excerpt", kCreate, R"({"marks":[{"start":0,"end":4},{"start":2,"end":6}]})",
       "The marks must be in order and must not overlap."},
      {"excerpt", kCreate, R"({"marks":[{"start":3,"end":3}]})",
       "A mark must have a start before its end."},
      {"image", kCreate, R"({"assetId":"../etc/passwd"})",
       "The picture must be an asset id, not \"../etc/passwd\"."},
      {"image", kUpdate, R"({"alt":"x"})", "The field `alt` of an image card cannot be changed."},
      {"file", kCreate, R"({"size":-1})", "The file size is too small: at least 0."},
      {"file", kCreate, R"({"article":{"url":"file:///etc/passwd"}})",
       "A link card needs an http or https address, not \"file:///etc/passwd\"."},
      {"section", kUpdate, R"({"fit":1})", "Fit must be true or false, not 1."},
      {"arrow", kUpdate, R"({"start":{"x":0,"y":0}})",
       "The field `start` of an arrow card cannot be changed."},
      {"arrow", kCreate, R"({"bend":1e300})", "The bend is too large: at most 1,000,000."},
      {"arrow", kUpdate, R"({"color":"magenta"})",
       "The arrow colour must be one of ink, red, green, blue or orange, or a hex colour such as "
       "#f7c948, not \"magenta\"."},
      {"blockNote", kUpdate, R"({"text":"x"})", "A note card has no field `text`."},
      {"poster", kCreate, R"({})", "Unknown card kind \"poster\"."},
  };
  for (const Case& c : cases) {
    // Only the first 80 characters of the input go into the trace, because one case carries
    // 200,001 characters of text.
    SCOPED_TRACE(std::string(c.type) + " " + c.fields.substr(0, 80));
    Result<Json> out = NormalizeCardFields(c.type, J(c.fields), c.write);
    // On an unexpected success the assertion prints what the gate returned.
    ASSERT_FALSE(out.ok()) << out->Dump();
    // The kind is checked on its own so that a wrong kind is reported even when the message text
    // happens to match.
    EXPECT_EQ(out.status().kind(), ErrorKind::kInvalidArgument);
    EXPECT_EQ(out.status().message(), c.error);
  }
}

// A link's address obeys the same table the interface's own check reads.
TEST(CardFieldsTest, LinkAddressesFollowTheSharedTable) {
  // The same table is read by the interface's own address check, so both sides must agree on every
  // line. The file must exist under the build-supplied directory, or the test fails here.
  std::ifstream in(std::string(ORVANE_CANVAS_TESTDATA) + "/web_addresses.txt");
  ASSERT_TRUE(in) << "missing web_addresses.txt";
  std::string line;
  bool any = false;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with '#' are skipped as comments in the table.
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    // Each data line is "<verdict>\t<address>"; a line without a tab fails the test rather than
    // being skipped.
    ASSERT_NE(tab, std::string::npos) << line;
    // Only the exact verdict "yes" expects acceptance; any other word before the tab expects
    // refusal.
    const bool yes = line.substr(0, tab) == "yes";
    Json url = Json::Object({{"url", line.substr(tab + 1)}});
    // Both the update path and the new-card path must give the same verdict for the same address.
    EXPECT_EQ(NormalizeCardFields("link", url, kUpdate).ok(), yes) << line;
    EXPECT_EQ(NewCardData("link", url).ok(), yes) << line;
    any = true;
  }
  // Guards against an empty or all-comment table, which would otherwise pass without checking
  // anything.
  EXPECT_TRUE(any);
}

// NewCardData must drop members whose stored form is absent, instead of returning them as null the
// way NormalizeCardFields does.
TEST(CardFieldsTest, ANewCardsPayloadLeavesOutWhatIsAbsent) {
  // null is an image's "no thumbnail needed", kept; elsewhere it is absence.
  EXPECT_EQ(NewCardData("image", J(R"({"assetId":")" + kPicture +
                                   R"(","thumbnailId":null,"fileName":null})"))
                ->Dump(),
            R"({"assetId":")" + kPicture + R"(","thumbnailId":null})");
  // 20 is the default font size and true the default for bold (see the first test), so both are
  // stored as absent and dropped. The empty text is a real value and stays.
  EXPECT_EQ(NewCardData("sticky", J(R"({"text":"","fontSize":20,"bold":true})"))->Dump(),
            R"({"text":""})");
  // An empty payload is accepted for a section and stays an empty object.
  EXPECT_EQ(NewCardData("section", J("{}"))->Dump(), "{}");
}

TEST(CardFieldsTest, StickyStyleAndAlignmentRules) {
  // `fields` is the expected Dump text of StickyStyleFields, so member order matters: the style
  // comes first, then createdAt.
  struct StyleCase {
    const char* name;
    const char* data;
    const char* style;
    const char* fields;
  } styles[] = {
      {"a dated sticky without a date takes now", "{}", "dated",
       R"({"style":"dated","createdAt":99})"},
      {"a dated sticky keeps its date", R"({"createdAt":5})", "dated", R"({"style":"dated"})"},
      {"a date that is not a number is replaced", R"({"createdAt":"x"})", "dated",
       R"({"style":"dated","createdAt":99})"},
      {"other styles leave the date alone", "{}", "torn", R"({"style":"torn"})"},
  };
  for (const StyleCase& c : styles) {
    // 99 is passed as now_ms. It appears in the output only when switching to "dated" and the
    // sticky has no numeric createdAt; the string "x" counts as none and is replaced.
    EXPECT_EQ(StickyStyleFields(J(c.data), c.style, 99).Dump(), c.fields) << c.name;
  }

  struct AlignCase {
    const char* data;
    // nullopt means the next alignment is left, which is stored as absent.
    std::optional<std::string_view> next;
  } aligns[] = {
      {"{}", "center"},
      {R"({"align":"center"})", "right"},
      {R"({"align":"right"})", std::nullopt},
      {R"({"align":"sideways"})", "center"},  // unknown reads as left
  };
  // The cases walk the cycle from absent to "center" to "right" and back to left. An unknown value
  // such as "sideways" reads as left, so it also moves to "center".
  for (const AlignCase& c : aligns) EXPECT_EQ(NextStickyAlign(J(c.data)), c.next) << c.data;
}

}  // namespace
}  // namespace orvane
