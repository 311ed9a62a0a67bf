/*
 * Checks the card text helpers against fixed inputs: first-line and note-title extraction, display
 * names and collapsed subtitles read row by row from a shared JSON table, unique-name numbering,
 * place labels, file summaries with byte and duration formatting, tag normalization and bullet
 * toggling. Each table-driven loop wraps its row in SCOPED_TRACE, so a failure names the row that
 * broke.
 */
#include "engine/canvas/card_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/json.h"
#include "engine/core/test_json.h"

namespace orvane {
namespace {

TEST(CardTextTest, FirstLineAndNoteTitle) {
  const std::string long_line(200, 'x');
  // A 200-character line is cut to 119 characters plus the ellipsis, 120 in all; a line of exactly
  // 120 (next check) is left whole.
  EXPECT_EQ(FirstLine(long_line), std::string(119, 'x') + "…");
  EXPECT_EQ(FirstLine(std::string(120, 'y')), std::string(120, 'y'));
  // Blank leading lines are skipped and spaces around the first real line are trimmed; anything
  // after that line is ignored.
  EXPECT_EQ(FirstLine("\n   \n   word   \nnext"), "word");
  EXPECT_EQ(FirstLine(" \n\t"), "");
  // 120 units counted in UTF-16: a string of emoji (two units each) is cut by units.
  std::string emoji;
  for (int i = 0; i < 70; ++i) emoji += "😀";
  // Each emoji is 4 UTF-8 bytes and 2 UTF-16 units: 59 emoji take 118 units and the ellipsis one
  // more, 119; a 60th would reach 121, so the cut falls at byte 59 * 4 = 236.
  EXPECT_EQ(FirstLine(emoji), emoji.substr(0, 59 * 4) + "…");

  EXPECT_EQ(NoteTitle("  Plan ", "body"), "Plan");
  // A blank title falls back to the first non-blank line of the body; with both empty the title is
  // "Untitled".
  EXPECT_EQ(NoteTitle(" ", "\nFirst\nSecond"), "First");
  EXPECT_EQ(NoteTitle("", ""), "Untitled");
}

// The shared table of card names and second lines (also read by the interface's tests).
const Json& NameTable() {
  // The lambda runs once per process. An unreadable file or a parse failure leaves a null Json,
  // which the is_array checks in the tests below then reject.
  static const Json table = [] {
    std::ifstream in(std::string(ORVANE_CANVAS_TESTDATA) + "/card_names.json");
    std::stringstream text;
    text << in.rdbuf();
    Result<Json> parsed = ParseJson(text.str());
    return parsed.ok() ? *parsed : Json();
  }();
  return table;
}

TEST(CardTextTest, DisplayNameOfEachKind) {
  const Json& cases = NameTable()["names"];
  // Stops the test when the table has no rows, since an empty loop would otherwise pass without
  // checking anything.
  ASSERT_TRUE(cases.is_array() && !cases.empty());
  for (const Json& c : cases.items()) {
    SCOPED_TRACE(c["name"].AsString());
    EXPECT_EQ(DisplayName(c["item"], c["plain"].AsString()), c["want"].AsString());
  }
}

TEST(CardTextTest, UniqueName) {
  EXPECT_EQ(UniqueName(" Ideas ", {"Other"}), "Ideas");
  // The name is trimmed first (previous line), and the taken names "Ideas" and "Ideas 2" push the
  // suffix up to 3.
  EXPECT_EQ(UniqueName("Ideas", {"Ideas", "Ideas 2"}), "Ideas 3");
  // UniqueNameIn reads the taken names from the "items" of the record it is given.
  EXPECT_EQ(UniqueNameIn(J(R"({"items":[{"name":"A"},{"name":"A 2"}]})"), "A"), "A 3");
}

TEST(CardTextTest, CollapsedSubtitles) {
  const Json& cases = NameTable()["subtitles"];
  ASSERT_TRUE(cases.is_array() && !cases.empty());
  for (const Json& c : cases.items()) {
    SCOPED_TRACE(c["name"].AsString());
    EXPECT_EQ(CollapsedSubtitle(c["item"], c["plain"].AsString()), c["want"].AsString());
  }
}

TEST(CardTextTest, PlaceLabelsSummariesSizesAndDurations) {
  EXPECT_EQ(PlaceLabel(J(R"({"page":3})"), false), "Page 3");
  // The "section" unit prints as "§" when the second argument is true; a page of 0 gives an empty
  // label.
  EXPECT_EQ(PlaceLabel(J(R"({"page":2,"unit":"section"})"), true), "§ 2");
  EXPECT_EQ(PlaceLabel(J(R"({"page":0})"), false), "");
  // With the "time" unit the page is seconds: 3725 = 1 * 3600 + 2 * 60 + 5, shown as "1:02:05".
  EXPECT_EQ(PlaceLabel(J(R"({"page":3725,"unit":"time"})"), true), "1:02:05");

  struct Case {
    std::string data;
    std::string want;
  };
  const Case summaries[] = {
      {R"({"fileName":"paper.pdf","mimeType":"application/pdf","pageCount":12,"size":2500000})",
       "PDF · 12 pages · 2 MB"},
      {R"({"fileName":"one.pdf","pageCount":1,"size":512})", "PDF · 1 page · 512 B"},
      {R"({"fileName":"clip","mimeType":"video/mp4","duration":65.4,"size":2048})",
       "MP4 · 1:05 · 2 KB"},
      {R"({"fileName":"x.verylongext","mimeType":"","size":0})", "File · 0 B"},
      {R"({"fileName":"page.html","mimeType":"text/html",
          "article":{"url":"https://www.news.example/a"}})",
       "Article · news.example"},
      {R"({"mimeType":"text/html","article":{"url":"https://x.y","siteName":"Site"}})",
       "Article · Site"},
  };
  for (const Case& c : summaries) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(FileSummary(J(c.data)), c.want);
  }
  EXPECT_EQ(FormatBytes(1023), "1023 B");
  // 1048575 bytes is 1023.999 KB, which rounds to "1024 KB" and stays in the KB unit instead of
  // moving up to MB.
  EXPECT_EQ(FormatBytes(1024 * 1024 - 1), "1024 KB");
  EXPECT_EQ(FormatBytes(1.5 * 1024 * 1024 * 1024), "1.5 GB");
  // 59.5 seconds rounds up to a whole minute.
  EXPECT_EQ(FormatDuration(59.5), "1:00");
}

TEST(CardTextTest, NormalizeTag) {
  struct Case {
    std::string in;
    std::string want;
  };
  // Leading hashes and outer spaces go, letters are lowercased (non-ASCII ones too), whitespace
  // runs become one hyphen, repeated or trailing slashes and trailing hyphens are dropped, and an
  // all-digit tag becomes empty.
  const Case cases[] = {
      {"  ##Deep Work ", "deep-work"},
      {"Reading/Books//", "reading/books"},
      {"a  \t b", "a-b"},
      {"C++ & Rust!", "c--rust"},  // spaces become "-" before symbols go
      {"2024", ""},
      {"#", ""},
      {"Ünïcode Straße", "ünïcode-straße"},
      {"日本 語", "日本-語"},
      {"snake_case-", "snake_case"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(NormalizeTag(c.in), c.want);
  }
}

TEST(CardTextTest, SetBulletsPrefixesAndUnprefixesEachLine) {
  struct Case {
    std::string text;
    bool on;
    std::string want;
  };
  // Bullets are switched line by line; with bullets on, an empty text becomes a single bullet
  // ready for typing.
  const Case cases[] = {
      {"milk\neggs", true, "\u2022 milk\n\u2022 eggs"},
      // Lines already bulleted are not bulleted twice.
      {"\u2022 milk\neggs", true, "\u2022 milk\n\u2022 eggs"},
      {"", true, "\u2022 "},
      // A trailing break does not grow an empty bullet.
      {"milk\n", true, "\u2022 milk\n"},
      {"\u2022 milk\n\u2022 eggs", false, "milk\neggs"},
      // Only the exact prefix goes: a bullet without its space, or inside a line, stays.
      {"\u2022milk\nbuy \u2022 eggs\n\u2022 \u2022 x", false,
       "\u2022milk\nbuy \u2022 eggs\n\u2022 x"},
      {"plain", false, "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SetBullets(c.text, c.on), c.want);
  }
}

}  // namespace
}  // namespace orvane
