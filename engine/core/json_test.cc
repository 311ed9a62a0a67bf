/*
 * Checks the JSON reader and writer against JavaScript's behaviour. Number and string fixtures,
 * whose text JSON.stringify produced, are read line by line: FromBits or FromUnits builds each
 * value, AppendJsNumber or Dump writes it, and ParseJson reads the text back, so each line is
 * checked in both directions. Inline tables then cover rejected input, the depth limit, member
 * order, equality by written text, copy-on-write sharing and the editing helpers.
 */
#include "engine/core/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace orvane {
namespace {

// Joins the directory in ORVANE_CORE_TESTDATA with a fixture name such as "js_numbers.txt".
std::string TestData(const char* name) { return std::string(ORVANE_CORE_TESTDATA) + "/" + name; }

// Turns a hexadecimal bit pattern, the first field of each js_numbers.txt line, into the double
// with exactly those 64 bits; memcpy copies the bits without a pointer cast.
double FromBits(const std::string& hex) {
  uint64_t bits = std::stoull(hex, nullptr, 16);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Inverse of FromBits, so a round trip is checked bit for bit rather than with ==, which cannot
// tell apart values such as -0 and +0.
uint64_t Bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// Every double of the table (made by node's JSON.stringify) is written exactly as node wrote
// it, and node's text reads back to the same double.
TEST(JsonNumbers, MatchJavaScriptTable) {
  std::ifstream in(TestData("js_numbers.txt"));
  ASSERT_TRUE(in) << "missing js_numbers.txt";
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    // Each line is "<hex bits> <expected text>"; everything after the first space is the expected
    // text.
    auto space = line.find(' ');
    double d = FromBits(line.substr(0, space));
    std::string expected = line.substr(space + 1);
    std::string got;
    AppendJsNumber(d, &got);
    ASSERT_EQ(got, expected) << "bits " << line.substr(0, space);
    if (!std::isfinite(d)) continue;  // written as null; nothing to read back
    Result<Json> parsed = ParseJson(expected);
    ASSERT_TRUE(parsed.ok()) << expected;
    // Zero is skipped because -0 is written "0", which reads back as +0 with different bits; the
    // Dump check below still covers it.
    if (d != 0) {
      ASSERT_EQ(Bits(parsed->AsDouble()), Bits(d)) << expected;
    }
    // Writing the parsed value must give the same text again, whether ParseJson read it as kInt or
    // kDouble.
    ASSERT_EQ(parsed->Dump(), expected);
    ++checked;
  }
  EXPECT_GT(checked, 7000);  // the whole fixture was read
}

TEST(JsonNumbers, SpecialValues) {
  struct Case {
    Json value;
    const char* text;
  } cases[] = {
      {Json(std::numeric_limits<double>::quiet_NaN()), "null"},
      {Json(std::numeric_limits<double>::infinity()), "null"},
      {Json(-std::numeric_limits<double>::infinity()), "null"},
      {Json(-0.0), "0"},
      {Json(1.0), "1"},
      {Json(uint64_t{18446744073709551615ULL}), "18446744073709552000"},
      {Json(1e21), "1e+21"},
      // Integers made in code are written as JavaScript holds them: the nearest double.
      {Json(int64_t{9007199254740992}), "9007199254740992"},
      {Json(int64_t{9007199254740993}), "9007199254740992"},
      {Json(int64_t{-9007199254740993}), "-9007199254740992"},
      {Json(int64_t{9223372036854775807}), "9223372036854776000"},
      {Json(std::numeric_limits<int64_t>::min()), "-9223372036854776000"},
  };
  // UINT64 max cannot be held exactly, so it is written as the nearest double, 2^64, with
  // JavaScript's trailing zeros.
  for (const Case& c : cases) EXPECT_EQ(c.value.Dump(), c.text);
}

// Integers that fit int64 are read exactly, every other number as the nearest double; every
// number is written as JavaScript writes the value it holds.
TEST(JsonNumbers, IntegersStayExactAndAreWrittenAsJavaScriptWritesThem) {
  // Each case gives the input, the type ParseJson must choose and the text Dump must give. For
  // example "9007199254740993" stays kInt, holding its exact value, but is written as the nearest
  // double, 9007199254740992; "9223372036854775808" is one past int64's range and so is read as
  // kDouble.
  struct Case {
    const char* text;
    Json::Type type;
    const char* written;
  } cases[] = {
      {"9007199254740992", Json::Type::kInt, "9007199254740992"},
      {"-9007199254740992", Json::Type::kInt, "-9007199254740992"},
      {"9007199254740993", Json::Type::kInt, "9007199254740992"},
      {"9223372036854775807", Json::Type::kInt, "9223372036854776000"},
      {"-9223372036854775808", Json::Type::kInt, "-9223372036854776000"},
      {"18446744073709551616", Json::Type::kDouble, "18446744073709552000"},
      {"9223372036854775808", Json::Type::kDouble, "9223372036854776000"},
      {"1000000000000000000000", Json::Type::kDouble, "1e+21"},
      {"100000000000000000000", Json::Type::kDouble, "100000000000000000000"},
      {"1.0", Json::Type::kDouble, "1"},
      {"1e2", Json::Type::kDouble, "100"},
      {"-0", Json::Type::kInt, "0"},
      {"1e400", Json::Type::kDouble, "null"},
      {"-1e400", Json::Type::kDouble, "null"},
      {"1e-400", Json::Type::kDouble, "0"},
      {"0.30000000000000004", Json::Type::kDouble, "0.30000000000000004"},
  };
  for (const Case& c : cases) {
    Result<Json> j = ParseJson(c.text);
    ASSERT_TRUE(j.ok()) << c.text;
    EXPECT_EQ(j->type(), c.type) << c.text;
    EXPECT_EQ(j->Dump(), c.written) << c.text;
  }
  // Read exactly: the SQL service binds these as SQLite integers.
  EXPECT_EQ(ParseJson("9223372036854775807")->AsInt(), std::numeric_limits<int64_t>::max());
  // AsInt returns the exact value even though Dump writes 9007199254740992.
  EXPECT_EQ(ParseJson("9007199254740993")->AsInt(), 9007199254740993);
  // Too large for a double: Infinity, as JSON.parse gives, which is not a finite number.
  EXPECT_FALSE(ParseJson("1e999")->is_finite_number());
  // -1e999 reads as -Infinity, which does not count as an integer.
  EXPECT_FALSE(ParseJson("-1e999")->is_integral());
}

// Turns UTF-16 code units into the engine's generalised UTF-8 (lone surrogates as three bytes).
std::string FromUnits(const Json& units) {
  std::string out;
  // `units` is a parsed JSON array of integer UTF-16 code units; n is its element count.
  auto n = units.size();
  for (size_t i = 0; i < n; ++i) {
    auto cp = static_cast<uint32_t>(units[i].AsInt());
    // A high surrogate followed by a low one is combined into one code point: 0xD83D then 0xDE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate that is last, or is
    // followed by something other than a low surrogate, is kept as it is.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n) {
      auto lo = static_cast<uint32_t>(units[i + 1].AsInt());
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      }
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

TEST(JsonStrings, MatchJavaScriptTable) {
  std::ifstream in(TestData("js_strings.txt"));
  ASSERT_TRUE(in) << "missing js_strings.txt";
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    // Each line is a JSON array of code units, then "] ", then the text JSON.stringify wrote;
    // splitting at "] " lets the array, with its closing bracket, be parsed whole.
    auto space = line.find("] ");
    Result<Json> units = ParseJson(line.substr(0, space + 1));
    ASSERT_TRUE(units.ok());
    std::string s = FromUnits(*units);
    std::string expected = line.substr(space + 2);
    // Writing must match JavaScript, and reading the written text must give back the same bytes,
    // lone surrogates included.
    EXPECT_EQ(Json(s).Dump(), expected) << line;
    Result<Json> back = ParseJson(expected);
    ASSERT_TRUE(back.ok()) << expected;
    EXPECT_EQ(back->AsString(), s) << expected;
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

TEST(JsonStrings, InvalidUtf8IsReplaced) {
  struct Case {
    std::string text;
    std::string value;
  } cases[] = {
      {"\"a\xff"
       "b\"",
       "a\xEF\xBF\xBD"
       "b"},
      {"\"\xC3\"", "\xEF\xBF\xBD"},                                  // truncated sequence
      {"\"\xC0\xAF\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // raw surrogate bytes
      {"\"\\u00e9\"", "\xC3\xA9"},
      {"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    Result<Json> j = ParseJson(c.text);
    ASSERT_TRUE(j.ok()) << c.text;
    EXPECT_EQ(j->AsString(), c.value) << c.text;
  }
}

TEST(JsonParse, RejectsMalformedText) {
  // Empty input, trailing commas, single quotes, leading zeros, bare signs or dots, NaN and
  // Infinity, cut-off literals and escapes, a raw newline inside a string and trailing text must
  // all fail.
  const char* bad[] = {"",        " ",         "{",     "[1,]",      "{\"a\":1,}",
                       "{'a':1}", "01",        "-",     "1.",        ".5",
                       "+1",      "NaN",       "tru",   "nul",       "\"abc",
                       "\"\\x\"", "\"\\u12\"", "[1 2]", "{\"a\" 1}", "{1:2}",
                       "1 2",     "\"a\nb\"",  "[1]x",  "1e",        "Infinity"};
  for (const char* text : bad) {
    Result<Json> j = ParseJson(text);
    EXPECT_FALSE(j.ok()) << "accepted: " << text;
    if (!j.ok()) {
      // Every failure must be a parse error whose message mentions an offset.
      EXPECT_EQ(j.status().kind(), ErrorKind::kParse);
      EXPECT_NE(j.status().message().find("offset"), std::string::npos);
    }
  }
}

TEST(JsonParse, NestingLimit) {
  // Exactly kMaxJsonDepth nested arrays must be accepted and one more rejected, so a depth equal
  // to the limit is allowed.
  std::string ok(kMaxJsonDepth, '['), deep(kMaxJsonDepth + 1, '[');
  ok += std::string(kMaxJsonDepth, ']');
  deep += std::string(kMaxJsonDepth + 1, ']');
  EXPECT_TRUE(ParseJson(ok).ok());
  Result<Json> j = ParseJson(deep);
  ASSERT_FALSE(j.ok());
  EXPECT_NE(j.status().message().find("too deep"), std::string::npos);
}

TEST(JsonObjects, MemberOrderFollowsJavaScript) {
  // Members keep their insertion order, except that integer keys come first in ascending numeric
  // order, as JavaScript orders keys. "01" and "-1" are not such keys and stay where they were,
  // while "4294967295" still sorts as a number.
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {R"({"b":1,"a":2})", R"({"b":1,"a":2})"},
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},  // repeated key: first place, last value
      {R"({"b":1,"2":2,"1":3,"01":4,"-1":5})", R"({"1":3,"2":2,"b":1,"01":4,"-1":5})"},
      {R"({"4294967295":1,"4294967294":2})", R"({"4294967294":2,"4294967295":1})"},
      {R"( { "x" : [ 1 , { } , [ ] ] } )", R"({"x":[1,{},[]]})"},
  };
  for (const Case& c : cases) {
    Result<Json> j = ParseJson(c.text);
    ASSERT_TRUE(j.ok()) << c.text;
    EXPECT_EQ(j->Dump(), c.written) << c.text;
  }
  // Objects built in code are ordered the same way: "2" before "10" numerically, then "z" and "a"
  // in the order given.
  Json built = Json::Object({{"z", 1}, {"10", 2}, {"a", 3}, {"2", 4}});
  EXPECT_EQ(built.Dump(), R"({"2":4,"10":2,"z":1,"a":3})");
}

TEST(JsonObjects, LargeObjectWithRepeatedKeys) {
  std::string text = "{";
  // 100 members, k0..k99, each holding its own index, then k5 and k99 again.
  for (int i = 0; i < 100; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k5\":\"again\",\"k99\":null}";
  Result<Json> j = ParseJson(text);
  ASSERT_TRUE(j.ok());
  // A repeated key replaces the value in its first position, so there are still 100 members and
  // index 5 holds the later string.
  EXPECT_EQ(j->size(), 100u);
  EXPECT_EQ(j->members()[5].second.AsString(), "again");
  EXPECT_TRUE(j->members()[99].second.is_null());
}

TEST(JsonValues, EqualityIsEqualText) {
  // Values are equal when they would be written the same: 1 and 1.0 both write "1", member order
  // matters, and an int beyond 2^53 equals the double it rounds to.
  auto eq = [](const char* a, const char* b) { return *ParseJson(a) == *ParseJson(b); };
  EXPECT_TRUE(eq("1", "1.0"));
  EXPECT_TRUE(eq("[1,{\"a\":\"x\"}]", "[1.0,{\"a\":\"x\"}]"));
  EXPECT_FALSE(eq(R"({"a":1,"b":2})", R"({"b":2,"a":1})"));
  EXPECT_FALSE(eq("[1]", "[1,1]"));
  EXPECT_FALSE(eq("\"1\"", "1"));
  // Both are written "9007199254740992".
  EXPECT_TRUE(eq("9007199254740993", "9007199254740992"));
  EXPECT_FALSE(eq("9007199254740994", "9007199254740992"));
  EXPECT_TRUE(Json(int64_t{9007199254740993}) == Json(9007199254740992.0));
  EXPECT_TRUE(Json(std::numeric_limits<int64_t>::min()) == Json(-9223372036854775808.0));
  EXPECT_FALSE(Json(std::numeric_limits<int64_t>::min()) == Json(0));
  // NaN is written as null, so it equals Json().
  EXPECT_TRUE(Json(std::nan("")) == Json());
  // 0 and false write different text, so they are not equal.
  EXPECT_FALSE(Json(0) == Json(false));
}

// A copy taken before an edit keeps every old node: that is what snapshots rely on.
TEST(JsonValues, CopyOnWriteKeepsSnapshots) {
  Json doc = *ParseJson(
      R"({"root":{"items":[{"id":"a","p":{"x":1}},{"id":"b","p":{"x":2}}]},"meta":{"n":1}})");
  // A copy shares the root node, so both report the same identity() until one of them is edited.
  Json snapshot = doc;
  EXPECT_EQ(snapshot.identity(), doc.identity());

  // Each mutable step copies the node it returns when that node is shared, so the edit below
  // changes copies only and the snapshot keeps its nodes.
  Json& item_a = doc.MutableFind("root")->MutableFind("items")->MutableAt(0);
  item_a.MutableFind("p")->Set("x", 5);

  EXPECT_EQ(snapshot.Dump(),
            R"({"root":{"items":[{"id":"a","p":{"x":1}},{"id":"b","p":{"x":2}}]},"meta":{"n":1}})");
  EXPECT_EQ(doc["root"]["items"][0]["p"]["x"].AsInt(), 5);
  // The path is new; everything beside it is shared.
  EXPECT_NE(doc.identity(), snapshot.identity());
  EXPECT_NE(doc["root"].identity(), snapshot["root"].identity());
  EXPECT_NE(doc["root"]["items"].identity(), snapshot["root"]["items"].identity());
  // The other item and "meta" were not on the edited path, so both trees still point to the same
  // nodes.
  EXPECT_TRUE(doc["root"]["items"][1].SameAs(snapshot["root"]["items"][1]));
  EXPECT_TRUE(doc["meta"].SameAs(snapshot["meta"]));

  // A sole owner is edited in place.
  const void* before = doc.identity();
  // doc now owns its root alone, so Set edits it without copying and its identity stays the same.
  doc.Set("meta", 2);
  EXPECT_EQ(doc.identity(), before);
}

TEST(JsonValues, EditingHelpers) {
  // A default Json becomes an array through PushBack and an object through Set, as the dumps below
  // show.
  Json arr;
  arr.PushBack(1);
  arr.PushBack("two");
  arr.Insert(0, Json::Array());
  EXPECT_EQ(arr.Dump(), R"([[],1,"two"])");
  arr.EraseAt(1);
  EXPECT_EQ(arr.Dump(), R"([[],"two"])");
  Json obj;
  obj.Set("a", 1);
  obj.Set("b", Json::Object({{"c", true}}));
  EXPECT_TRUE(obj.Erase("a"));
  EXPECT_FALSE(obj.Erase("a"));
  // MutableFind returns nullptr for a missing key; it does not add the key.
  EXPECT_EQ(obj.MutableFind("missing"), nullptr);
  EXPECT_EQ(obj.Dump(), R"({"b":{"c":true}})");
  EXPECT_TRUE(obj["b"]["c"].AsBool());
  // operator[] on missing keys gives null at each level instead of failing.
  EXPECT_TRUE(obj["nope"]["deeper"].is_null());
  EXPECT_EQ(Json("").AsString(), "");
  // AsInt truncates toward zero and saturates: 1e300 gives int64's maximum.
  EXPECT_EQ(Json(3.9).AsInt(), 3);
  EXPECT_EQ(Json(-3.9).AsInt(), -3);
  EXPECT_EQ(Json(1e300).AsInt(), std::numeric_limits<int64_t>::max());
}

}  // namespace
}  // namespace orvane
