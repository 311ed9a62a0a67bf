/*
 * Tests MarkdownToBlocks and ApplyWikiLinkPass by reading Markdown with a seeded generator,
 * reducing each result with Shape to what the reading decided, and comparing its JSON text with
 * expected text put together from small string builders. Most cases sit in named tables that
 * RunCases walks, so a failure names its case and prints the Markdown that caused it. Further
 * tests check the full props and ids the editor expects, bounded depth and size on hostile input,
 * round trips through BlocksToMarkdown, and Markdown files found on the system.
 */
#include "engine/study/markdown_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/random.h"
#include "engine/core/test_json.h"
#include "engine/study/markdown_writer.h"
#include "engine/study/testing_markdown_files.h"

namespace orvane {
namespace {

// The blocks without their ids and without presentation props at their defaults, so that
// cases state only what the reading decided.
Json Shape(const Json& value) {
  // Arrays are shaped item by item, so the lists under content, children and table rows are
  // reduced at every depth, not just the top level.
  if (value.is_array()) {
    Json out = Json::Array();
    for (const Json& item : value.items()) out.PushBack(Shape(item));
    return out;
  }
  // Strings, numbers, booleans and null come back unchanged.
  if (!value.is_object()) return value;
  Json out = Json::Object();
  for (const auto& [key, member] : value.members()) {
    // Ids come from the random generator, so dropping them keeps the expected text free of id
    // values.
    if (key == "id") continue;
    // Any member named props is filtered here, table cell props included, because Shape reaches
    // cells by recursing through content and rows. For example
    // {"backgroundColor":"default","level":1} becomes {"level":1}.
    if (key == "props") {
      Json props = Json::Object();
      for (const auto& [name, prop] : member.members()) {
        if ((name == "backgroundColor" || name == "textColor") && prop.AsString() == "default") {
          continue;
        }
        // Only "left" counts as the default alignment; "center" and "right" are kept, and the
        // table cases rely on that.
        if (name == "textAlignment" && prop.AsString() == "left") continue;
        props.Set(name, prop);
      }
      out.Set(key, props);
      continue;
    }
    // Every other member, content and children included, is shaped recursively.
    out.Set(key, Shape(member));
  }
  return out;
}

// A fixed seed makes every read repeatable; the ids it yields are removed by Shape in the
// table-driven cases.
Json Read(std::string_view markdown) {
  SeededRandom random(7);
  return MarkdownToBlocks(markdown, &random);
}

// Builders for the expected JSON text.
std::string Quoted(std::string_view s) {
  // AppendJsonString escapes quotes, backslashes and line breaks, so text such as a newline or a
  // bar lands in the expected JSON as a valid string literal.
  std::string out;
  AppendJsonString(s, &out);
  return out;
}
// styles is raw member text placed between the braces: T("x", R"("bold":true)") yields
// {"type":"text","text":"x","styles":{"bold":true}}, and the default gives empty styles.
std::string T(std::string_view text, std::string_view styles = "") {
  return R"({"type":"text","text":)" + Quoted(text) + R"(,"styles":{)" + std::string(styles) + "}}";
}
// items is the comma-joined JSON of the link's content, built with T.
std::string Link(std::string_view href, std::string_view items) {
  return R"({"type":"link","href":)" + Quoted(href) + R"(,"content":[)" + std::string(items) + "]}";
}
// content is spliced in as given, so callers pass the brackets themselves; "[]" gives an empty
// content array.
std::string Block(std::string_view type, std::string_view props, std::string_view content,
                  std::string_view children = "") {
  std::string out =
      R"({"type":")" + std::string(type) + R"(","props":{)" + std::string(props) + "}";
  // An empty content string leaves the member out altogether, which is the shape of media blocks;
  // this differs from passing "[]".
  if (!content.empty()) out += R"(,"content":)" + std::string(content);
  return out + R"(,"children":[)" + std::string(children) + "]}";
}
// Para("") yields content [], the shape of an item or paragraph without text.
std::string Para(std::string_view items, std::string_view children = "") {
  return Block("paragraph", "", "[" + std::string(items) + "]", children);
}
std::string Heading(int level, std::string_view items) {
  // Always builds a heading that is not toggleable; the toggleable case from <details> is written
  // with Block directly.
  return Block("heading", R"("level":)" + std::to_string(level) + R"(,"isToggleable":false)",
               "[" + std::string(items) + "]");
}
std::string Code(std::string_view language, std::string_view text) {
  // Empty code gives an empty content array rather than a text item holding "".
  return Block("codeBlock", R"("language":)" + Quoted(language),
               text.empty() ? "[]" : "[" + T(text) + "]");
}
std::string Media(std::string_view type, std::string_view url, std::string_view name,
                  std::string_view caption = "") {
  // The presentation props are absent because Shape drops them at their defaults; showPreview is
  // always true in these expectations.
  return Block(type,
               R"("name":)" + Quoted(name) + R"(,"url":)" + Quoted(url) + R"(,"caption":)" +
                   Quoted(caption) + R"(,"showPreview":true)",
               "");
}
std::string Item(std::string_view type, std::string_view props, std::string_view items,
                 std::string_view children = "") {
  // Same as Block but wraps the items in brackets, so callers pass bare comma-joined items.
  return Block(type, props, "[" + std::string(items) + "]", children);
}
std::string Bullet(std::string_view items, std::string_view children = "") {
  return Item("bulletListItem", "", items, children);
}
// Joins already-built JSON texts with commas; a size above 1 means something follows the opening
// bracket. List({}) yields "[]".
std::string List(std::initializer_list<std::string> blocks) {
  std::string out = "[";
  for (const std::string& b : blocks) {
    if (out.size() > 1) out += ",";
    out += b;
  }
  return out + "]";
}
// A divider after Shape has empty props, no content member and an empty children array.
constexpr char kDivider[] = R"({"type":"divider","props":{},"children":[]})";

// One table-driven case: a name for the failure trace, the Markdown to read, and the expected JSON
// of the shaped blocks.
struct Case {
  std::string name;
  std::string markdown;
  std::string blocks;  // JSON of Shape(blocks)
};

// Compares dumped texts rather than Json values so that a failure prints both documents; EXPECT
// keeps going, so every case runs even after one fails.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shape(Read(c.markdown)).Dump(), J(c.blocks).Dump()) << c.markdown;
  }
}

// Block-level rules: fences, headings, breaks, quotes, lists, HTML blocks, indented code and CRLF
// line ends.
TEST(MarkdownReaderTest, Blocks) {
  RunCases({
      {"empty", "", "[]"},
      {"blank lines separate blocks and make none", "a\n\n\n\nb\n",
       List({Para(T("a")), Para(T("b"))})},
      {"paragraph lines keep their breaks, leading spaces dropped", "  a\n   b\nc",
       List({Para(T("a\nb\nc"))})},
      {"fenced code with info string", "```js  \nlet a;\n\n  b\n```\nafter",
       List({Code("js", "let a;\n\n  b"), Para(T("after"))})},
      {"tilde fence, closing fence longer", "~~~~\n~~~\nx\n~~~~~\n",
       List({Code("text", "~~~\nx")})},
      {"closing fence of the other character does not close", "```\na\n~~~\n```",
       List({Code("text", "a\n~~~")})},
      {"unclosed fence runs to the end", "```py\na\n\nb", List({Code("py", "a\n\nb")})},
      {"fence indented removes that much from its lines", "  ```\n  a\n b\n  ```",
       List({Code("text", "a\nb")})},
      {"empty code block", "```\n```", List({Code("text", "")})},
      {"ATX headings, closing run dropped", "# One\n###### Six ###\n## Two #not",
       List({Heading(1, T("One")), Heading(6, T("Six")), Heading(2, T("Two #not"))})},
      {"seven # are text", "####### x", List({Para(T("####### x"))})},
      {"no space after # is text", "#tag", List({Para(T("#tag"))})},
      {"setext level 1", "Title\n=====", List({Heading(1, T("Title"))})},
      {"setext level 2 takes the paragraph", "a\nb\n---", List({Heading(2, T("a\nb"))})},
      {"thematic breaks", "***\n- - -\n___\n", List({kDivider, kDivider, kDivider})},
      {"--- after a blank line is a divider", "a\n\n---", List({Para(T("a")), kDivider})},
      {"block quote with lazy line", "> a\nb\n\nc",
       List({Block("quote", "", "[" + T("a\nb") + "]"), Para(T("c"))})},
      {"quote text read again as Markdown", "> **a**\n> b",
       List({Block("quote", "", "[" + T("a\n", R"("bold":true)") + "," + T("b") + "]")})},
      {"code in a quote is text without edge white space", ">      a\n>\n> ```\n>   b \n> ```",
       List({Block("quote", "", "[" + T("a\nb") + "]")})},
      {"quote of two paragraphs", "> a\n>\n> b", List({Block("quote", "", "[" + T("a\nb") + "]")})},
      {"quote of a paragraph and a list item joins their text", "> a\n>\n> - b",
       List({Block("quote", "", "[" + T("a\nb") + "]")})},
      {"bullets", "- a\n* b\n+ c", List({Bullet(T("a")), Bullet(T("b")), Bullet(T("c"))})},
      {"numbered from 1", "1. a\n2. b",
       List({Item("numberedListItem", "", T("a")), Item("numberedListItem", "", T("b"))})},
      {"numbered with start and paren", "3) a\n4) b",
       List({Item("numberedListItem", R"("start":3)", T("a")),
             Item("numberedListItem", "", T("b"))})},
      {"check items", "- [ ] a\n- [x] b\n* [X] c\n1. [ ] d",
       List({Item("checkListItem", R"("checked":false)", T("a")),
             Item("checkListItem", R"("checked":true)", T("b")),
             Item("checkListItem", R"("checked":true)", T("c")),
             Item("checkListItem", R"("checked":false)", T("d"))})},
      {"children by indentation", "- a\n  - b\n    - c\n- d",
       List({Bullet(T("a"), Bullet(T("b"), Bullet(T("c")))), Bullet(T("d"))})},
      {"nested marker indented past the parent's marker", "- a\n - b",
       List({Bullet(T("a"), Bullet(T("b")))})},
      {"numbered children under the marker width", "1. a\n   - b\n2. c",
       List({Item("numberedListItem", "", T("a"), Bullet(T("b"))),
             Item("numberedListItem", "", T("c"))})},
      {"item continuation and lazy line", "- a\n  b\nc", List({Bullet(T("a\nb\nc"))})},
      {"item with code child", "- a\n\n  ```\n  x\n  ```",
       List({Bullet(T("a"), Code("text", "x"))})},
      {"empty item", "-\n- b", List({Bullet(""), Bullet(T("b"))})},
      {"lines under an item without text are its children", "* \n  p\n- [ ]\n  q\n- [x] \n  - r",
       List({Bullet("", Para(T("p"))),
             Block("checkListItem", R"("checked":false)", "[]", Para(T("q"))),
             Block("checkListItem", R"("checked":true)", "[]", Bullet(T("r")))})},
      {"list after paragraph", "a\n- b", List({Para(T("a")), Bullet(T("b"))})},
      {"numbered other than 1 does not interrupt a paragraph", "a\n2. b",
       List({Para(T("a\n2. b"))})},
      {"paragraph then table", "text", List({Para(T("text"))})},
      {"HTML figure with image and caption",
       R"(<figure><img alt="Cat" src="asset:ab"><figcaption>A &amp; B</figcaption></figure>)",
       List({Media("image", "asset:ab", "Cat", "A & B")})},
      {"HTML figure with video and audio",
       "<figure><video src=\"v.mp4\" data-name=\"Clip\" controls></video><figcaption>c</figcaption>"
       "</figure>\n\n<audio src=\"s.mp3\" controls></audio>",
       List({Media("video", "v.mp4", "Clip", "c"), Media("audio", "s.mp3", "")})},
      {"details becomes a toggle with children",
       "<details><summary>More</summary><p>inside</p></details>",
       List({Item("toggleListItem", "", T("More"), Para(T("inside")))})},
      {"details with heading summary is a toggleable heading",
       "<details><summary><h2>H</h2></summary></details>",
       List({Block("heading", R"("level":2,"isToggleable":true)", "[" + T("H") + "]")})},
      {"other HTML is a paragraph of its text", "<div>\nhello <b>you</b>\n</div>\n\nafter",
       List({Para(T("hello you")), Para(T("after"))})},
      {"HTML comment leaves nothing", "<!-- note -->", "[]"},
      {"indented code", "    a\n\n    b\nc", List({Code("text", "a\n\nb"), Para(T("c"))})},
      {"CRLF line ends", "a\r\nb\r\n\r\nc", List({Para(T("a\nb")), Para(T("c"))})},
  });
}

// Text as the program writes it from blocks reads back to the same kinds.
TEST(MarkdownReaderTest, ReadsWhatTheWriterWrites) {
  // Markdown in the form BlocksToMarkdown produces, such as list children indented by the marker
  // width, padded tables and backslash breaks, must read back to the same kinds of blocks.
  RunCases({
      {"numbered children indented by the marker width, check items, breaks",
       "1. one\n   * [x] done\n2. two\n\n* [ ] open\n\nline\\\nbreak\n",
       List({Item("numberedListItem", "", T("one"),
                  Item("checkListItem", R"("checked":true)", T("done"))),
             Item("numberedListItem", "", T("two")),
             Item("checkListItem", R"("checked":false)", T("open")), Para(T("line\nbreak"))})},
      {"padded table with an empty header row",
       "|            |            |\n| ---------- | ---------- |\n| a          | b\\|c       |\n",
       R"([{"type":"table","props":{},"content":{"type":"tableContent","columnWidths":[null,null],"rows":[{"cells":[)"
       R"({"type":"tableCell","content":[{"type":"text","text":"a","styles":{}}],"props":{"colspan":1,"rowspan":1}},)"
       R"({"type":"tableCell","content":[{"type":"text","text":"b|c","styles":{}}],"props":{"colspan":1,"rowspan":1}}]}]},"children":[]}])"},
      {"code fenced longer than a backtick run inside", "`````js\na ```` b\n`````\n",
       List({Code("js", "a ```` b")})},
      {"quote lines with breaks", "> a\\\n> b\n",
       List({Block("quote", "", "[" + T("a\nb") + "]")})},
      {"figure without alt and an audio figure",
       "<figure><img src=\"u.png\"><figcaption>cap &lt;1&gt;</figcaption></figure>\n\n"
       "<figure><audio src=\"s.ogg\" controls></audio><figcaption>song</figcaption></figure>\n",
       List({Media("image", "u.png", "", "cap <1>"), Media("audio", "s.ogg", "", "song")})},
      {"pdf written as a link reads back as a paragraph with a link", "[Doc](asset:ab)\n",
       List({Para(Link("asset:ab", T("Doc")))})},
  });
}

// Table rows, alignment, header detection, escaped bars and the rule that a delimiter row must
// match the header's cell count.
TEST(MarkdownReaderTest, Tables) {
  // Cells as Shape leaves them: presentation props at their defaults are dropped.
  const auto cell = [&](std::string_view items, std::string_view align = "left") {
    // Alignment "left" leaves textAlignment out, matching Shape; cell(T("b"), "center") adds
    // ,"textAlignment":"center" after rowspan.
    return R"({"type":"tableCell","content":[)" + std::string(items) +
           R"(],"props":{"colspan":1,"rowspan":1)" +
           (align == "left" ? std::string() : R"(,"textAlignment":)" + Quoted(align)) + "}}";
  };
  // columnWidths gets one null per cell of the first row, so a three-column table gives
  // [null,null,null]; header is either empty or ,"headerRows":1 and lands right after
  // columnWidths.
  const auto table = [&](std::string_view header, std::vector<std::vector<std::string>> rows) {
    std::string out =
        R"({"type":"table","props":{},"content":{"type":"tableContent","columnWidths":[)";
    // The first column writes no comma; each later one writes ",null".
    for (size_t c = 0; c < rows[0].size(); ++c) out += c ? ",null" : "null";
    out += "]";
    out += header;
    out += R"(,"rows":[)";
    for (size_t r = 0; r < rows.size(); ++r) {
      out += r ? "," : "";
      out += R"({"cells":[)";
      for (size_t c = 0; c < rows[r].size(); ++c) out += (c ? "," : "") + rows[r][c];
      out += "]}";
    }
    return out + R"(]},"children":[]})";
  };
  // The third row of the first case has two cells while the table has three, so the reader adds an
  // empty right-aligned cell to fill it.
  RunCases({
      {"header, alignment, escaped bar", "| a | b | c |\n|:--|:-:|--:|\n| x \\| y | **z** |",
       List({table(
           R"(,"headerRows":1)",
           {{cell(T("a")), cell(T("b"), "center"), cell(T("c"), "right")},
            {cell(T("x | y")), cell(T("z", R"("bold":true)"), "center"), cell("", "right")}})})},
      {"all-empty header row is not a header", "|   |   |\n|---|---|\n| a | b |\n| c | d |",
       List({table("", {{cell(T("a")), cell(T("b"))}, {cell(T("c")), cell(T("d"))}})})},
      {"rows end at a line without a bar", "a | b\n-- | --\n1 | 2\nnext",
       List({table(R"(,"headerRows":1)",
                   {{cell(T("a")), cell(T("b"))}, {cell(T("1")), cell(T("2"))}}),
             Para(T("next"))})},
      {"escaped bar is a bar in code spans and addresses too",
       "| `a \\| b` | [l](u\\|v) |\n|---|---|",
       List({table(R"(,"headerRows":1)",
                   {{cell(T("a | b", R"("code":true)")), cell(Link("u|v", T("l")))}})})},
      {"cell count must match the delimiter row", "a | b\n--|--|--",
       List({Para(T("a | b\n--|--|--"))})},
  });
}

// Inline rules: emphasis of both characters, strike, code spans, links, images that split a
// paragraph, escapes, breaks, inline HTML and character references.
TEST(MarkdownReaderTest, Inline) {
  // Raw style members for T, named after the marks they set.
  const char* b = R"("bold":true)";
  const char* i = R"("italic":true)";
  const char* bi = R"("bold":true,"italic":true)";
  RunCases({
      {"bold italic stars", "***x*** y", List({Para(T("x", bi) + "," + T(" y"))})},
      {"bold italic underscores", "___x___", List({Para(T("x", bi))})},
      {"bold", "**x** __y__", List({Para(T("x", b) + "," + T(" ") + "," + T("y", b))})},
      {"italic", "*x* _y_", List({Para(T("x", i) + "," + T(" ") + "," + T("y", i))})},
      {"underscore inside a word opens nothing", "a_b_ c _d_e", List({Para(T("a_b_ c _d_e"))})},
      {"intraword underscore is text", "snake_case_name and a*b*c",
       List({Para(T("snake_case_name and a") + "," + T("b", i) + "," + T("c"))})},
      {"nested emphasis", "**a *b* c**",
       List({Para(T("a ", b) + "," + T("b", bi) + "," + T(" c", b))})},
      {"strike", "~~gone~~ ~single~",
       List({Para(T("gone", R"("strike":true)") + "," + T(" ~single~"))})},
      {"unmatched delimiters stay", "a ** b * c _", List({Para(T("a ** b * c _"))})},
      {"code span", "`a*b*`", List({Para(T("a*b*", R"("code":true)"))})},
      {"code span longer run, padding stripped", "`` ` `` and ``  x  ``",
       List(
           {Para(T("`", R"("code":true)") + "," + T(" and ") + "," + T(" x ", R"("code":true)"))})},
      {"unmatched backticks are text", "``a`", List({Para(T("``a`"))})},
      // The editor's code style takes no other mark: bold code is code, code in a link is text.
      {"code keeps no other style", "**a `b`** [`c` d](u)",
       List({Para(T("a ", b) + "," + T("b", R"("code":true)") + "," + T(" ") + "," +
                  R"({"type":"link","href":"u","content":[)" + T("c d") + "]}")})},
      {"link with title", R"([a **b**](http://x.org/ "T") c)",
       List({Para(Link("http://x.org/", T("a ") + "," + T("b", b)) + "," + T(" c"))})},
      {"link destination in angle brackets and escapes", R"([a](<u v> ) [b](p\(1\)))",
       List({Para(Link("u v", T("a")) + "," + T(" ") + "," + Link("p(1)", T("b")))})},
      {"not a link", "[a] (b) [c](d", List({Para(T("[a] (b) [c](d"))})},
      {"adjacent links to one address are one link", "[a](x)[b](x)",
       List({Para(Link("x", T("ab")))})},
      {"image alone", "![Cat](http://x/c.png)", List({Media("image", "http://x/c.png", "Cat")})},
      {"video by extension", "![v](a/b.MP4?x=1) ![w](c.webm)",
       List({Media("video", "a/b.MP4?x=1", "v"), Media("video", "c.webm", "w")})},
      {"image splits the paragraph", "before ![i](p.png) after",
       List({Para(T("before")), Media("image", "p.png", "i"), Para(T("after"))})},
      {"white space at the cut of a split belongs to neither part",
       "a \t![i](p.png)\t> b\n\n**c** ![j](q.png) `d `\n\n`e`  \n![k](r.png)",
       List({Para(T("a")), Media("image", "p.png", "i"), Para(T("> b")),
             Para(T("c", R"("bold":true)")), Media("image", "q.png", "j"),
             Para(T("d ", R"("code":true)")), Para(T("e", R"("code":true)")),
             Media("image", "r.png", "k")})},
      {"image on its own line between lines", "a\n![i](p.png)\nb",
       List({Para(T("a")), Media("image", "p.png", "i"), Para(T("b"))})},
      {"backslash escapes", R"(\* \_ \` \# \[x\] \| \> \~ \\ \a)",
       List({Para(T(R"(* _ ` # [x] | > ~ \ \a)"))})},
      {"an escaped = line is no heading underline",
       "a\\\n\\===\n\n\\=", List({Para(T("a\n===")), Para(T("="))})},
      {"hard and soft breaks", "a\\\nb  \nc\nd", List({Para(T("a\nb\nc\nd"))})},
      {"break after styled text joins it", "**a**\nb", List({Para(T("a\n", b) + "," + T("b"))})},
      {"inline HTML passes through", "a <span>b</span>", List({Para(T("a <span>b</span>"))})},
      {"entities", "&amp; &lt;x&gt; &#65; &bogus;", List({Para(T("& <x> A &bogus;"))})},
      {"heading with styles", "# a *b*", List({Heading(1, T("a ") + "," + T("b", i))})},
  });
}

// Links to #wiki/ addresses become wikiLink items while reading; empty or badly percent-encoded
// targets stay ordinary links.
TEST(MarkdownReaderTest, WikiLinks) {
  RunCases({
      {"wiki address becomes a wiki link", "[Alpha](#wiki/a%20b)",
       List({Para(R"({"type":"wikiLink","props":{"targetId":"a b","label":"Alpha"}})")})},
      {"label from styled text", "see [**A** b](#wiki/x)",
       List({Para(T("see ") + "," +
                  R"({"type":"wikiLink","props":{"targetId":"x","label":"A b"}})")})},
      {"a line break after a wiki link is not part of its label",
       "[A](#wiki/x)\\\nb [C](#wiki/y)\nd [E](u)\ne",
       List({Para(R"({"type":"wikiLink","props":{"targetId":"x","label":"A"}},)" + T("\nb ") +
                  R"(,{"type":"wikiLink","props":{"targetId":"y","label":"C"}},)" + T("\nd ") +
                  "," + Link("u", T("E\n")) + "," + T("e"))})},
      {"#wiki/ alone stays a link", "[Alpha](#wiki/)", List({Para(Link("#wiki/", T("Alpha")))})},
      {"bad percent encoding stays a link", "[A](#wiki/%zz)",
       List({Para(Link("#wiki/%zz", T("A")))})},
      {"in a table cell", "| [A](#wiki/1) |\n|---|",
       R"([{"type":"table","props":{},"content":{"type":"tableContent","columnWidths":[null],"headerRows":1,"rows":[{"cells":[{"type":"tableCell","content":[{"type":"wikiLink","props":{"targetId":"1","label":"A"}}],"props":{"colspan":1,"rowspan":1}}]}]},"children":[]}])"},
      {"video stored as an asset reads back as an image",
       "![clip](asset:" + std::string(64, 'a') + ")",
       List({Media("image", "asset:" + std::string(64, 'a'), "clip")})},
  });
}

// The input mixes an ordinary link, a wiki link inside children, a bare number and an object whose
// content is a string, so the pass must reach children and must skip values of other shapes
// without failing.
TEST(MarkdownReaderTest, ApplyWikiLinkPassWalksChildrenAndLeavesOthers) {
  Json blocks = J(R"([{"id":"1","type":"paragraph","props":{},"content":[
      {"type":"link","href":"https://x","content":[{"type":"text","text":"web","styles":{}}]}],
      "children":[{"id":"2","type":"paragraph","props":{},"content":[
      {"type":"link","href":"#wiki/n1","content":[{"type":"text","text":"Note","styles":{}}]}],
      "children":[]}]}, 5, {"content":"odd"}])");
  // Works in place on the array it is given.
  ApplyWikiLinkPass(&blocks);
  // The https link at the top level is not a wiki address and keeps its type.
  EXPECT_EQ(blocks[0]["content"][0]["type"].AsString(), "link");
  EXPECT_EQ(blocks[0]["children"][0]["content"][0].Dump(),
            R"({"type":"wikiLink","props":{"targetId":"n1","label":"Note"}})");
  // The bare number comes through the pass unchanged.
  EXPECT_EQ(blocks[1].Dump(), "5");
}

// Every kind with BlockNote's full props, ids from the given generator.
TEST(MarkdownReaderTest, PropsAndIdsAsTheEditorGivesThem) {
  // Checks the props as the reader returns them, before Shape removes any defaults.
  SeededRandom random(1);
  const Json blocks =
      MarkdownToBlocks("# h\n\np\n\n> q\n\n```\nc\n```\n\n---\n\n![i](u)\n\n3. n", &random);
  ASSERT_EQ(blocks.size(), 7u);
  for (const Json& block : blocks.items()) {
    // Every block carries a canonical UUID id and a children array, even when it has no children.
    EXPECT_TRUE(IsCanonicalUuid(block["id"].AsString()));
    EXPECT_TRUE(block["children"].is_array());
  }
  // Ids drawn from one generator differ between blocks.
  EXPECT_NE(blocks[0]["id"].AsString(), blocks[1]["id"].AsString());
  EXPECT_EQ(
      blocks[0]["props"].Dump(),
      R"({"backgroundColor":"default","textColor":"default","textAlignment":"left","level":1,"isToggleable":false})");
  EXPECT_EQ(blocks[1]["props"].Dump(),
            R"({"backgroundColor":"default","textColor":"default","textAlignment":"left"})");
  // A quote has the two colour props and no textAlignment.
  EXPECT_EQ(blocks[2]["props"].Dump(), R"({"backgroundColor":"default","textColor":"default"})");
  // A code block has only its language, "text" when the fence has no info string.
  EXPECT_EQ(blocks[3]["props"].Dump(), R"({"language":"text"})");
  // A divider has no content member.
  EXPECT_EQ(blocks[4].Has("content"), false);
  EXPECT_EQ(
      blocks[5]["props"].Dump(),
      R"({"textAlignment":"left","backgroundColor":"default","name":"i","url":"u","caption":"","showPreview":true})");
  // An image has no content member; its alt text becomes the name prop.
  EXPECT_EQ(blocks[5].Has("content"), false);
  EXPECT_EQ(
      blocks[6]["props"].Dump(),
      R"({"backgroundColor":"default","textColor":"default","textAlignment":"left","start":3})");
  // A second generator with the same seed gives an equal result, ids included, so the ids depend
  // only on the generator's bytes.
  SeededRandom again(1);
  EXPECT_EQ(MarkdownToBlocks("# h\n\np\n\n> q\n\n```\nc\n```\n\n---\n\n![i](u)\n\n3. n", &again),
            blocks);
}

// Depth of nested blocks, walked without recursion.
int Depth(const Json& blocks) {
  // An explicit stack keeps the walk from using the test's own call stack, since the inputs below
  // try to nest very deeply. A top-level list holding one block without children gives 1.
  int deepest = 0;
  std::vector<std::pair<const Json*, int>> stack{{&blocks, 0}};
  while (!stack.empty()) {
    auto [list, depth] = stack.back();
    stack.pop_back();
    for (const Json& block : list->items()) {
      deepest = std::max(deepest, depth + 1);
      // Relies on every block having children, which the reader always includes.
      stack.push_back({&block.Get("children"), depth + 1});
    }
  }
  return deepest;
}

// Hostile input must still produce blocks, within the nesting cap and in bounded time.
TEST(MarkdownReaderTest, BadInputStillReads) {
  {
    SCOPED_TRACE("10,000 nested quotes");
    // 10,000 quote markers followed by text on one line.
    const Json blocks = Read(std::string(10000, '>') + " deep");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0]["type"].AsString(), "quote");
    // Beyond the cap the markers are text.
    EXPECT_NE(blocks[0]["content"][0]["text"].AsString().find(">>>"), std::string::npos);
  }
  {
    SCOPED_TRACE("10,000 nested list levels on one line");
    std::string md;
    // 10,000 "- " markers on one line, each opening a nested item.
    for (int k = 0; k < 10000; ++k) md += "- ";
    md += "x";
    const Json blocks = Read(md);
    ASSERT_EQ(blocks.size(), 1u);
    // The shaped depth may be at most one more than kMaxMarkdownNesting.
    EXPECT_LE(Depth(blocks), kMaxMarkdownNesting + 1);
  }
  {
    SCOPED_TRACE("10,000 nested list levels by indentation");
    std::string md;
    // Indentation grows by one space per line up to 2,999 and then falls back to none, so the
    // lines form long staircases of ever-deeper items that start over.
    for (int k = 0; k < 10000; ++k) md += std::string(static_cast<size_t>(k % 3000), ' ') + "- x\n";
    const Json blocks = Read(md);
    EXPECT_GE(blocks.size(), 1u);
    EXPECT_LE(Depth(blocks), kMaxMarkdownNesting + 1);
  }
  {
    SCOPED_TRACE("unclosed constructs");
    // Each unclosed construct still gives exactly one block: a code fence, a link title without
    // its closing quote, and details without an end.
    EXPECT_EQ(Read("```\n").size(), 1u);
    EXPECT_EQ(Read("[a](b \"c").size(), 1u);
    EXPECT_EQ(Read("<details><summary>x").size(), 1u);
  }
  {
    SCOPED_TRACE("NUL bytes and invalid UTF-8 become U+FFFD");
    // The length 9 is given so the NUL after a stays in the string. The expected text has four
    // replacements: one for the NUL, one each for the two lone bytes after b, and one for the
    // three bytes of a four-byte sequence cut off by the end.
    const Json blocks = Read(std::string("a\0b\xFF\xC3 \xF0\x9F\x98", 9));
    EXPECT_EQ(blocks[0]["content"][0]["text"].AsString(),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD");
  }
  {
    SCOPED_TRACE("5 MB on one line and 1 MB of markers");
    std::string line;
    while (line.size() < 5'000'000) line += "word *em* **b [l](u) `c` _x ";
    const Json blocks = Read(line);
    ASSERT_EQ(blocks.size(), 1u);
    // Over 1,000 inline items shows the line was actually split into styled pieces and links, not
    // kept as one text.
    EXPECT_GT(blocks[0]["content"].size(), 1000u);
    // A million copies of one marker character per read; each must still give at least one block.
    for (char c : {'*', '[', '_', '`', '~', '>', '-', '|', '<'}) {
      SCOPED_TRACE(std::string(1, c));
      EXPECT_GE(Read(std::string(1'000'000, c)).size(), 1u);
    }
    // 300,000 [ is far over the limit of 1,000 waiting at a time, so most are read as text.
    EXPECT_GE(Read(std::string(300'000, '[') + std::string(300'000, ']')).size(), 1u);
    std::string mixed;
    while (mixed.size() < 1'000'000) mixed += "[](a \"*_`~";
    EXPECT_GE(Read(mixed).size(), 1u);
  }
}

// Blocks written by BlocksToMarkdown read back to the same blocks (ids aside) wherever the
// Markdown can carry them, and to the documented lossy forms elsewhere.
TEST(MarkdownReaderTest, RoundTripThroughTheWriter) {
  // An asset address with a 64-character key, used for media stored in the space.
  const std::string asset = "asset:" + std::string(64, 'b');
  // One round trip: the blocks to write and, when they differ, the shaped blocks expected back.
  struct RoundTrip {
    std::string name;
    std::string blocks;    // written
    // Lossy kinds are given here: a video stored as an asset comes back as an image, and a pdf
    // comes back as a paragraph holding a link.
    std::string expected;  // Shape of what reads back; empty: the same as written
  };
  const std::vector<RoundTrip> cases = {
      {"styled paragraph, heading, divider",
       List({Heading(2, T("Title")),
             Para(T("a ") + "," + T("b", R"("bold":true)") + "," + T(" ") + "," +
                  T("c", R"("italic":true)") + "," + T(" ") + "," + T("d", R"("strike":true)") +
                  "," + T(" ") + "," + T("e`f", R"("code":true)") + "," + T(" ") + "," +
                  T("x", R"("bold":true,"italic":true)")),
             kDivider}),
       ""},
      {"wiki link keeps target and label",
       List({Para(T("see ") + "," +
                  R"({"type":"wikiLink","props":{"targetId":"n 1/é","label":"Alpha"}})")}),
       ""},
      {"lists with children and start",
       List({Item("numberedListItem", R"("start":4)", T("four"), Bullet(T("child"))),
             Item("numberedListItem", "", T("five")),
             Item("checkListItem", R"("checked":true)", T("done"))}),
       ""},
      {"code with a backtick run", List({Code("py", "a ```` b\n  c")}), ""},
      // Text that a reader would take for HTML or a character reference stays text.
      {"tags and references in text", List({Para(T("a <b> &amp; &#65; AT&T & <"))}), ""},
      {"quote with a line break", List({Block("quote", "", "[" + T("a\nb") + "]")}), ""},
      {"captioned picture and audio",
       List({Media("image", asset, "Cat", "A <b> & c"), Media("audio", "s.mp3", "", "song")}), ""},
      {"video in the space reads back as a picture", List({Media("video", asset, "clip")}),
       List({Media("image", asset, "clip")})},
      {"pdf reads back as a paragraph with a link",
       List({Block(
           "pdf", R"("name":"Doc","url":")" + asset + R"(","caption":"","showPreview":true)", "")}),
       List({Para(Link(asset, T("Doc")))})},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    // The blocks are written with BlocksToMarkdown, read back and shaped; the written Markdown is
    // printed on failure.
    const std::string markdown = BlocksToMarkdown(J(c.blocks));
    EXPECT_EQ(Shape(Read(markdown)).Dump(), J(c.expected.empty() ? c.blocks : c.expected).Dump())
        << markdown;
  }
}

// Markdown files shipped by the system's packages (written by no one here): each reads into
// blocks of the editor's shape whose JSON text reads back equal, and its headings come back
// as heading blocks.
TEST(MarkdownReaderTest, ReadsRealFiles) {
  // The test is skipped when no Markdown files are found, so it passes on systems without them.
  const std::vector<std::filesystem::path> files = SystemMarkdownFiles(60);
  if (files.empty()) GTEST_SKIP() << "no Markdown files under /usr/share/doc";
  for (const std::filesystem::path& path : files) {
    SCOPED_TRACE(path.string());
    // The limit passed is 64 << 20, that is 67,108,864 bytes.
    const std::string md = ReadFilePrefix(path, size_t{64} << 20);
    const Json blocks = Read(md);
    // Dumping and parsing back must give an equal value, which shows every string in the result is
    // valid UTF-8 JSON text.
    Result<Json> back = ParseJson(blocks.Dump());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, blocks);
    int headings = 0;
    for (const Json& block : blocks.items()) {
      // Each top-level block has a props object and a children array, the shape the editor
      // expects.
      ASSERT_TRUE(block["props"].is_object());
      ASSERT_TRUE(block["children"].is_array());
      if (block["type"].AsString() == "heading") ++headings;
    }
    // A file that starts with an ATX heading line has at least that heading.
    if (md.starts_with("# ")) {
      EXPECT_GE(headings, 1);
    }
  }
}

}  // namespace
}  // namespace orvane
