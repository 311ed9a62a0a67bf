/*
 * Checks both views by dumping their results to Json text and comparing whole strings. Block
 * order, depth, which optional members appear and how numbers are written are all pinned at once.
 * Fixtures are JSON literals parsed with J. The line fixture mixes nested children, file blocks, a
 * non-object entry and a table. The outline fixtures cover the id, level and title fallbacks.
 */
#include "engine/study/note_outline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/test_json.h"

namespace orvane {
namespace {

// Serialises each line with ToJson, so an absent level or checked is missing from the text rather
// than written as null.
std::string LinesJson(const Json& blocks) {
  Json out = Json::Array();
  for (const NoteBlockLine& line : NoteBlockLines(blocks)) out.PushBack(ToJson(line));
  return out.Dump();
}

// The same for outline entries, which always carry all three members.
std::string OutlineJson(const Json& blocks) {
  Json out = Json::Array();
  for (const HeadingOutlineEntry& entry : HeadingOutline(blocks)) out.PushBack(ToJson(entry));
  return out.Dump();
}

TEST(NoteBlockLines, WalksDepthFirstWithDepthLevelAndChecked) {
  const Json blocks = J(R"([
    {"id":"h","type":"heading","props":{"level":2,"textColor":"default"},
     "content":[{"type":"text","text":"Title","styles":{}}]},
    {"id":"c","type":"checkListItem","props":{"checked":true},
     "content":[{"type":"text","text":"done","styles":{"bold":true}}],
     "children":[
       {"id":"e","type":"paragraph","props":{},"content":[],
        "children":[{"id":"g","type":"bulletListItem","props":{},
                     "content":[{"type":"wikiLink","props":{"targetId":"x","label":"X"}}]}]}]},
    {"id":"i","type":"image","props":{"url":"","name":"","caption":""}},
    {"id":"f","type":"file","props":{"url":"asset:1","name":"","caption":"Cap"}},
    {"id":"v","type":"video","props":{"name":"clip.mp4","caption":"Cap"}},
    {"id":"d","type":"divider","props":{}},
    "not a block",
    {"id":"q","type":"paragraph","props":{"name":"named"},"content":[]},
    {"id":"t","type":"table","content":{"type":"tableContent","rows":[{"cells":[
      [{"type":"text","text":"a","styles":{}}],{"type":"tableCell","content":[{"type":"text","text":"b","styles":{}}]}]}]}},
    {"id":"n","type":"heading","props":{"level":2.5},"content":[{"type":"text","text":"odd","styles":{}}]}
  ])");
  // The empty paragraph e gives no line, but its bulletListItem child appears at depth 2 with the
  // wikiLink label as text. The divider and the bare string give nothing, and the image appears
  // with empty text. The table's text joins both cell shapes as ab, and level 2.5 stays
  // fractional.
  EXPECT_EQ(LinesJson(blocks), R"([{"type":"heading","depth":0,"level":2,"text":"Title"},)"
                               R"({"type":"checkListItem","depth":0,"checked":true,"text":"done"},)"
                               R"({"type":"bulletListItem","depth":2,"text":"X"},)"
                               R"({"type":"image","depth":0,"text":""},)"
                               R"({"type":"file","depth":0,"text":"Cap"},)"
                               R"({"type":"video","depth":0,"text":"clip.mp4"},)"
                               R"({"type":"paragraph","depth":0,"text":"named"},)"
                               R"({"type":"table","depth":0,"text":"ab"},)"
                               R"({"type":"heading","depth":0,"level":2.5,"text":"odd"}])");
}

TEST(NoteBlockLines, NothingForOddShapes) {
  // A null, a top-level object instead of an array, and content that is a string all yield no
  // lines and no error.
  EXPECT_EQ(LinesJson(J("null")), "[]");
  EXPECT_EQ(LinesJson(J(R"({"type":"paragraph"})")), "[]");
  EXPECT_EQ(LinesJson(J(R"([{"type":"paragraph","content":"text"}])")), "[]");
}

// With no id, level or text, every field takes its fallback: index 0, level 1 and the placeholder
// title.
TEST(HeadingOutline, OnlyEmptyHeadingIsUntitledWithFallbacks) {
  EXPECT_EQ(OutlineJson(J(R"([{"type":"heading","props":{},"content":[]}])")),
            R"([{"id":"heading-0","level":1,"title":"Untitled heading"}])");
}

TEST(HeadingOutline, IdsLevelsAndTitles) {
  const Json blocks = J(R"([
    {"id":"a","type":"heading","props":{"level":3},
     "content":[{"type":"text","text":"  Intro ","styles":{}},
                {"type":"wikiLink","props":{"targetId":"n","label":"Note"}}]},
    {"id":"p","type":"paragraph","content":[{"type":"text","text":"x","styles":{}}],
     "children":[{"type":"heading","props":{"level":7},"content":[{"type":"link","href":"u",
                  "content":[{"type":"text","text":"Linked","styles":{}}]}]}]},
    {"id":"","type":"heading","props":{"level":"2"},"content":[{"type":"text","text":" \n ","styles":{}}]},
    {"id":"d","type":"heading","props":{"level":6.0},"content":[{"type":"text","text":"Six","styles":{}}]},
    {"id":"e","type":"heading","props":{"level":0},"content":[{"type":"text","text":"Zero","styles":{}}]}
  ])");
  // The trimmed "Intro" and the wikiLink label join as the title. The nested heading's level 7,
  // the string "2" and 0 all fall back to 1, while 6.0 counts as level 6. The whitespace-only
  // title becomes the placeholder, and ids are numbered by entry.
  EXPECT_EQ(OutlineJson(blocks), R"([{"id":"a","level":3,"title":"Intro Note"},)"
                                 R"({"id":"heading-1","level":1,"title":"Linked"},)"
                                 R"({"id":"heading-2","level":1,"title":"Untitled heading"},)"
                                 R"({"id":"d","level":6,"title":"Six"},)"
                                 R"({"id":"e","level":1,"title":"Zero"}])");
}

}  // namespace
}  // namespace orvane
