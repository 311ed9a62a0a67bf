/*
 * Checks BlocksToMarkdown by comparing its whole output with an expected Markdown text for block
 * lists written as JSON text. Each WriteCase carries a name, the JSON of a block list and the
 * expected Markdown. The single parameterized test passes the JSON through J and compares the
 * result exactly, trailing line break included. The shorthands T, B and P build runs, blocks and
 * paragraphs by pasting strings, so their arguments are raw JSON fragments. The cases are grouped
 * into suites for blocks, tables, files and media, inline content and escaping. A last plain test
 * runs a note that carries the editor's full set of properties.
 */
#include "engine/study/markdown_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/test_json.h"

namespace orvane {
namespace {

// One table-driven case. The same struct serves every suite, so adding a case means adding one
// WriteCase value to a Values list.
struct WriteCase {
  // Label used only when a case is printed; gtest still names instances by their index.
  std::string name;
  // Parsed when the test runs. A case whose text is not a list checks the "\n" result.
  std::string blocks;    // JSON text of the block list
  // Compared byte for byte. In these ordinary C++ literals "\\" stands for one backslash of
  // Markdown.
  std::string markdown;  // the expected Markdown
};

// gtest calls this overload to print a parameter, so a failure shows the case's name rather than a
// dump of the struct's bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// The fixture adds nothing; it only binds WriteCase as the parameter type for TEST_P and the
// suites below.
class BlocksToMarkdownTest : public testing::TestWithParam<WriteCase> {};

TEST_P(BlocksToMarkdownTest, Writes) {
  // The JSON text is streamed after a mismatch so the input can be read next to the diff of the
  // two Markdown texts.
  EXPECT_EQ(BlocksToMarkdown(J(GetParam().blocks)), GetParam().markdown) << GetParam().blocks;
}

// Shorthands for block JSON.
std::string T(const std::string& text, const std::string& styles = "") {
  // Both arguments go in unescaped, so callers write JSON escapes themselves. In C++ "\\n" reaches
  // the parser as backslash-n and becomes a line break of the text. styles is a list of members,
  // e.g. T("a", R"("bold":true)") gives {"type":"text","text":"a","styles":{"bold":true}}.
  return R"({"type":"text","text":")" + text + R"(","styles":{)" + styles + "}}";
}
// Builds one block with the fixed id "x". props and children are raw JSON, and content is a
// comma-joined list of T or link runs.
std::string B(const std::string& type, const std::string& content, const std::string& props = "",
              const std::string& children = "") {
  std::string out = R"({"id":"x","type":")" + type + R"(","props":{)" + props + "}";
  // An empty content string leaves the key out, as in B("divider", ""). Such a block has no inline
  // content, so an unknown kind built this way is not turned into a paragraph.
  if (!content.empty()) out += R"(,"content":[)" + content + "]";
  // Children are pasted as the members of one array, so several child blocks are joined with ","
  // by the caller.
  if (!children.empty()) out += R"(,"children":[)" + children + "]";
  return out + "}";
}
// Paragraph with empty props and no children; P("") yields a paragraph with no content key at all.
std::string P(const std::string& content) { return B("paragraph", content); }

// Block layout. Worked examples: NumberedFromStart counts 9, 10, 11 from the first item's start
// and ignores the third item's start of 1. It indents "* sub" by 4, the width of "10. ".
// EmptyParagraph yields four line breaks between A and B. In UnknownKindWithText the alert becomes
// a paragraph, while the kind without content, the 7 and the null are skipped. Trailing spaces
// after an empty marker ("* \n") stay inside the text; only the end of the whole text is trimmed,
// as in "  * [ ]".
INSTANTIATE_TEST_SUITE_P(
    Blocks, BlocksToMarkdownTest,
    testing::Values(
        WriteCase{"Empty", "[]", "\n"}, WriteCase{"NotAList", R"({"type":"paragraph"})", "\n"},
        WriteCase{"Paragraphs", "[" + P(T("One")) + "," + P(T("Two")) + "]", "One\n\nTwo\n"},
        WriteCase{"ParagraphEdgeBreaksDropped", "[" + P(T("\\n\\nOne\\ntwo\\n")) + "]",
                  "One\\\ntwo\n"},
        WriteCase{"EmptyParagraphLeavesExtraBlankLine",
                  "[" + P(T("A")) + "," + P("") + "," + P(T("B")) + "]", "A\n\n\n\nB\n"},
        WriteCase{"Headings",
                  "[" + B("heading", T("One")) + "," + B("heading", T("Three"), R"("level":3)") +
                      "," + B("heading", T("Bad"), R"("level":9)") + "]",
                  "# One\n\n### Three\n\n# Bad\n"},
        WriteCase{
            "ToggleHeadingChildrenFollow",
            "[" + B("heading", T("H"), R"("level":2,"isToggleable":true)", P(T("inside"))) + "]",
            "## H\n\ninside\n"},
        // A block's children are read back as the blocks after it: a list among them and the
        // list after the block are one list, numbered on.
        WriteCase{"ChildListOfAQuoteRunsIntoTheListAfterIt",
                  "[" + B("quote", T("q"), "", B("bulletListItem", T("a"))) + "," +
                      B("bulletListItem", T("b")) + "]",
                  "> q\n\n* a\n* b\n"},
        WriteCase{"ChildListOfAToggleHeadingIsNumberedOn",
                  "[" +
                      B("heading", T("H"), R"("level":2,"isToggleable":true)",
                        B("numberedListItem", T("a"))) +
                      "," + B("numberedListItem", T("b")) + "]",
                  "## H\n\n1. a\n2. b\n"},
        WriteCase{"QuoteEdgeBreaksDropped", "[" + B("quote", T("\\nq\\nr\\n")) + "]",
                  "> q\\\n> r\n"},
        WriteCase{"BulletList",
                  "[" + B("bulletListItem", T("a")) + "," + B("bulletListItem", T("b")) + "," +
                      P(T("after")) + "]",
                  "* a\n* b\n\nafter\n"},
        WriteCase{"ToggleAndCheckItems",
                  "[" + B("toggleListItem", T("t"), "", P(T("folded"))) + "," +
                      B("checkListItem", T("done"), R"("checked":true)") + "," +
                      B("checkListItem", T("todo"), R"("checked":false)") + "]",
                  "* t\n\n  folded\n* [x] done\n* [ ] todo\n"},
        WriteCase{"NumberedFromStart",
                  "[" + B("numberedListItem", T("a"), R"("start":9)") + "," +
                      B("numberedListItem", T("b"), "", B("bulletListItem", T("sub"))) + "," +
                      B("numberedListItem", T("c"), R"("start":1)") + "]",
                  "9. a\n10. b\n    * sub\n11. c\n"},
        WriteCase{"NestedNumberedListNotFromOneSetOff",
                  "[" +
                      B("bulletListItem", T("a"), "",
                        B("bulletListItem", T("b")) + "," +
                            B("numberedListItem", T("five"), R"("start":5)") + "," +
                            B("numberedListItem", T("six"))) +
                      "," + B("bulletListItem", T("c"), "", B("numberedListItem", T("one"))) + "]",
                  "* a\n  * b\n\n  5. five\n  6. six\n* c\n  1. one\n"},
        WriteCase{"NestedListFromAnItemWithoutTextSetOff",
                  "[" +
                      B("bulletListItem", T("a"), "",
                        B("bulletListItem", "") + "," + B("bulletListItem", T("b"))) +
                      "," + B("bulletListItem", T("c"), "", B("checkListItem", "")) + "]",
                  "* a\n\n  * \n  * b\n* c\n  * [ ]\n"},
        WriteCase{"ChildrenOfAnItemWithoutTextFollowItsMarkerLine",
                  "[" + B("bulletListItem", "", "", P(T("p"))) + "," +
                      B("checkListItem", "", R"("checked":false)", P(T("q"))) + "," +
                      P(T("between")) + "," +
                      B("numberedListItem", "", "", B("numberedListItem", T("x"), R"("start":0)")) +
                      "]",
                  "* \n  p\n* [ ] \n  q\n\nbetween\n\n1. \n   0. x\n"},
        WriteCase{"NestedListsIndented",
                  "[" +
                      B("bulletListItem", T("a"), "",
                        B("numberedListItem", T("one"), "", B("checkListItem", T("deep")))) +
                      "," + P(T("p")) + "]",
                  "* a\n  1. one\n     * [ ] deep\n\np\n"},
        WriteCase{"ParagraphsUnderAListItem",
                  "[" +
                      B("bulletListItem", T("a"), "",
                        P(T("p1")) + "," + P("") + "," + P(T("p2")) + "," +
                            B("bulletListItem", T("sub"))) +
                      "," + B("bulletListItem", T("b")) + "]",
                  "* a\n\n  p1\n\n\n  p2\n  * sub\n* b\n"},
        WriteCase{"ListsOfDifferentKindsAreSeparate",
                  "[" + B("bulletListItem", T("a")) + "," + B("numberedListItem", T("b")) + "]",
                  "* a\n\n1. b\n"},
        WriteCase{"Quote", "[" + B("quote", T("line one\\nline two")) + "]",
                  "> line one\\\n> line two\n"},
        WriteCase{"CodeBlock",
                  "[" + B("codeBlock", T("let a = 1;\\n\\nf(a);\\n"), R"("language":"js")") + "]",
                  "```js\nlet a = 1;\n\nf(a);\n```\n"},
        WriteCase{"CodeBlockDefaultLanguageAndEmpty", "[" + B("codeBlock", "") + "]",
                  "```text\n```\n"},
        WriteCase{"CodeBlockEndingBreaksAllDropped",
                  "[" + B("codeBlock", T("x\\n\\n"), R"("language":"")") + "," +
                      B("codeBlock", T("\\n"), R"("language":"")") + "]",
                  "```\nx\n```\n\n```\n```\n"},
        WriteCase{"CodeFenceLongerThanRunInside",
                  "[" + B("codeBlock", T("a ```` b"), R"("language":"")") + "]",
                  "`````\na ```` b\n`````\n"},
        WriteCase{"CodeInListIndented",
                  "[" +
                      B("bulletListItem", T("a"), "",
                        B("codeBlock", T("x\\n\\ny"), R"("language":"c")")) +
                      "]",
                  "* a\n\n  ```c\n  x\n\n  y\n  ```\n"},
        WriteCase{"Divider", "[" + P(T("a")) + "," + B("divider", "") + "]", "a\n\n***\n"},
        WriteCase{"UnknownKindWithTextIsAParagraph",
                  "[" + B("alert", T("careful")) + R"(,{"type":"mystery"},7,null])", "careful\n"}));

// Table JSON is written in full, since table content is an object rather than a list. A cell may
// be a bare array of runs or a tableCell object; the first case uses both. Widths: "Name" is
// padded to 10, and "a\|b" counts its escape backslash toward the width. In the third case each
// emoji is 2 UTF-16 units, so the cell is 11 wide where UTF-8 bytes would give 20. The code cell
// "`|`" starts with a backtick, so it gets a 2-backtick fence and padding spaces. Its pipe is
// still escaped, giving 10 characters.
INSTANTIATE_TEST_SUITE_P(
    Tables, BlocksToMarkdownTest,
    testing::Values(
        WriteCase{"HeaderRowColumnsAtLeastTen",
                  R"([{"type":"table","content":{"type":"tableContent","headerRows":1,"rows":[
                      {"cells":[[)" +
                      T("Name") + "],[" + T("Size") + R"(]]},
                      {"cells":[[)" +
                      T("a|b") + R"(],{"type":"tableCell","content":[)" + T("x") +
                      R"(],"props":{}}]}]}}])",
                  "| Name       | Size       |\n"
                  "| ---------- | ---------- |\n"
                  "| a\\|b       | x          |\n"},
        WriteCase{"NoHeaderRowGetsAnEmptyOne",
                  R"([{"type":"table","content":{"type":"tableContent","rows":[
                      {"cells":[[)" +
                      T("a long cell text") + "],[" + T(" b ") + R"(]]},
                      {"cells":[[)" +
                      T("c") + R"(]]}]}}])",
                  "|                  |            |\n"
                  "| ---------------- | ---------- |\n"
                  "| a long cell text | b          |\n"
                  "| c                |            |\n"},
        WriteCase{"CellsPaddedInUtf16UnitsWithBreaksAsSpaces",
                  R"([{"type":"table","content":{"type":"tableContent","headerRows":1,"rows":[
                      {"cells":[[)" +
                      T("😀😀😀😀é\\nx") + "],[" + T("`|`", R"("code":true)") + R"(]]}]}}])",
                  "| 😀😀😀😀é x | `` `\\|` `` |\n| ----------- | ---------- |\n"},
        WriteCase{
            "EmptyTableWritesNothing",
            R"([{"type":"table","content":{"type":"tableContent","rows":[]}},{"type":"table"}])",
            "\n"}));

// Props use raw strings holding JSON escapes, so \" is a quote and \n a line break. In
// ImageWithCaption the caption is trimmed. It keeps its quote, which is escaped only inside the
// src attribute. The name appears as alt because it differs from the caption. PdfNameDefaults
// shows an empty name falling back to "PDF". EmptyUrlLeavesOnlyTheBlankLine gives four line breaks
// between a and b, the image adding only its blank line.
INSTANTIATE_TEST_SUITE_P(
    Files, BlocksToMarkdownTest,
    testing::Values(
        WriteCase{"Image", "[" + B("image", "", R"("url":"asset:ab","name":"cat.png")") + "]",
                  "![cat.png](asset:ab)\n"},
        WriteCase{
            "ImageWithCaption",
            "[" +
                B("image", "", R"("url":"u?a=1&b=\"2\"","name":"n<1>","caption":" A & <b> \" ")") +
                "]",
            "<figure><img alt=\"n&lt;1&gt;\" src=\"u?a=1&amp;b=&quot;2&quot;\">"
            "<figcaption>A &amp; &lt;b&gt; \"</figcaption></figure>\n"},
        WriteCase{"ImageAltOnlyWhenDifferentFromCaption",
                  "[" + B("image", "", R"("url":"u","name":"Same","caption":"Same")") + "]",
                  "<figure><img src=\"u\"><figcaption>Same</figcaption></figure>\n"},
        WriteCase{
            "ImageWithoutPreviewIsALink",
            "[" + B("image", "", R"("url":"u","name":"pic","caption":"c","showPreview":false)") +
                "]",
            "[pic](u)\n"},
        WriteCase{
            "VideoIsAPictureReference",
            "[" + B("video", "", R"("url":"asset:0123","name":"clip","showPreview":true)") + "]",
            "![clip](asset:0123)\n"},
        WriteCase{
            "VideoWithCaption",
            "[" + B("video", "", R"("url":"v.mp4","name":"clip","caption":"line1\nline2")") + "]",
            "<figure><video src=\"v.mp4\" data-name=\"clip\" controls></video>"
            "<figcaption>line1&#10;line2</figcaption></figure>\n"},
        WriteCase{"Audio", "[" + B("audio", "", R"("url":"a.ogg","name":"song")") + "]",
                  "<audio src=\"a.ogg\" controls></audio>\n"},
        WriteCase{"AudioWithCaption",
                  "[" + B("audio", "", R"("url":"a.ogg","caption":"Song")") + "]",
                  "<figure><audio src=\"a.ogg\" "
                  "controls></audio><figcaption>Song</figcaption></figure>\n"},
        WriteCase{"File", "[" + B("file", "", R"("url":"f(1).zip","name":"f [1]")") + "]",
                  "[f \\[1\\]](f\\(1\\).zip)\n"},
        WriteCase{"FileWithoutNameIsBareUrl",
                  "[" + B("file", "", R"("url":"https://x.org/f")") + "]", "https://x.org/f\n"},
        WriteCase{
            "FileWithCaption",
            "[" + B("file", "", R"("url":"u","name":"doc","caption":"# not a heading")") + "]",
            "[doc](u)\n\n\\# not a heading\n"},
        WriteCase{"PdfNameDefaults",
                  "[" + B("pdf", "", R"("url":"asset:ff","name":"","showPreview":true)") + "]",
                  "[PDF](asset:ff)\n"},
        WriteCase{"PdfNamed", "[" + B("pdf", "", R"("url":"asset:ff","name":"Paper")") + "]",
                  "[Paper](asset:ff)\n"},
        WriteCase{"EmptyUrlLeavesOnlyTheBlankLine",
                  "[" + P(T("a")) + "," + B("image", "", R"("url":"","name":"x")") + "," +
                      P(T("b")) + "]",
                  "a\n\n\n\nb\n"}));

// Inline runs. CrossingMarksNest: bold over a–b and italic over b–c cross, so italic is closed
// inside bold and reopened bare for c ("**a*b***c"). LongerMarkOutermost puts italic, open over
// two runs, outside bold. StarMarkersNeverMeet drops the italic of c, since its opener would touch
// bold's closer. In Links the href x_(y)\z is written with its parens and backslash escaped. The
// link without content and the one whose text equals its url both give the bare url.
INSTANTIATE_TEST_SUITE_P(
    Inline, BlocksToMarkdownTest,
    testing::Values(
        WriteCase{"Styles",
                  "[" +
                      P(T("b", R"("bold":true)") + "," + T(" ") + "," + T("i", R"("italic":true)") +
                        "," + T(" ") + "," + T("s", R"("strike":true)") + "," + T(" ") + "," +
                        T("u", R"("underline":true,"textColor":"red","backgroundColor":"blue")")) +
                      "]",
                  "**b** *i* ~~s~~ u\n"},
        WriteCase{"MarksStayOpenOverRunsSharingThem",
                  "[" +
                      P(T("a", R"("bold":true)") + "," + T("b", R"("bold":true,"italic":true)") +
                        "," + T("c", R"("bold":true,"textColor":"red")")) +
                      "]",
                  "**a*b*c**\n"},
        WriteCase{"TrailingWhiteSpaceMovedOutside",
                  "[" + P(T("bold ", R"("bold":true)") + "," + T("next")) + "]", "**bold** next\n"},
        WriteCase{"LeadingWhiteSpaceMovedOutside",
                  "[" + P(T("a") + "," + T(" it", R"("italic":true)")) + "]", "a *it*\n"},
        WriteCase{"WhiteSpaceOnlyRunIsBare",
                  "[" + P(T("a") + "," + T("  ", R"("bold":true)") + "," + T("b")) + "]", "a  b\n"},
        // A marker that would sit between punctuation and a letter cannot open or close:
        // the run is written without that style rather than with literal markers.
        WriteCase{"UnflankedCloseDropsStyle",
                  "[" + P(T("ex") + "," + T("it(", R"("bold":true)") + "," + T("1);")) + "]",
                  "exit(1);\n"},
        WriteCase{"UnflankedOpenDropsStyle",
                  "[" +
                      P(T("word") + "," + T("x", R"("code":true,"bold":true)") + "," + T(" and ") +
                        "," + T("(y)", R"("italic":true)")) +
                      "]",
                  "word`x` and *(y)*\n"},
        WriteCase{
            "StarMarkersNeverMeetAtOneBoundary",
            "[" + P(T("a") + "," + T("b", R"("bold":true)") + "," + T("c", R"("italic":true)")) +
                "]",
            "a**b**c\n"},
        WriteCase{
            "CrossingMarksNest",
            "[" +
                P(T("a", R"("bold":true)") + "," + T("b", R"("bold":true,"italic":true)") + "," +
                  T("c", R"("italic":true)") + "," + T(" d ") + "," + T("e", R"("bold":true)") +
                  "," + T("f", R"("bold":true,"strike":true)") + "," + T("g", R"("strike":true)")) +
                "]",
            "**a*b***c d **e~~f~~**~~g~~\n"},
        WriteCase{"LongerMarkOutermost",
                  "[" +
                      P(T("a", R"("italic":true,"bold":true)") + "," + T("b", R"("italic":true)")) +
                      "]",
                  "***a**b*\n"},
        WriteCase{"BreakClosesMarks", "[" + P(T("a\\nb", R"("bold":true)")) + "]",
                  "**a**\\\n**b**\n"},
        WriteCase{"CodeSpans",
                  "[" +
                      P(T("x", R"("code":true)") + "," + T(" ") + "," + T("a`b", R"("code":true)") +
                        "," + T(" ") + "," + T("`start", R"("code":true)") + "," + T(" ") + "," +
                        T(" pad ", R"("code":true)") + "," + T(" ") + "," +
                        T("*raw*", R"("code":true,"bold":true)")) +
                      "]",
                  "`x` ``a`b`` `` `start `` `  pad  ` **`*raw*`**\n"},
        WriteCase{"Links",
                  "[" +
                      P(R"({"type":"link","href":"https://a.org/x_(y)\\z","content":[)" +
                        T("the ") + "," + T("site", R"("bold":true)") + "]}," + T(" ") + "," +
                        R"({"type":"link","href":"https://b.org","content":[)" +
                        T("https://b.org") + "]}," + T(" ") + "," +
                        R"({"type":"link","href":"https://c.org","content":[]},)" + T(" ") + "," +
                        R"({"type":"link","href":"","content":[)" + T("no address") + "]}") +
                      "]",
                  "[the **site**](https://a.org/x_\\(y\\)\\\\z) https://b.org https://c.org "
                  "no address\n"},
        WriteCase{
            "LinkAddressesThatNeedAngleBracketsOrReferencesEscaped",
            "[" +
                P(R"({"type":"link","href":"a b/c(1).png","content":[)" + T("x") + "]}," + T(" ") +
                  "," + R"({"type":"link","href":"<u>","content":[)" + T("y") + "]}," + T(" ") +
                  "," + R"({"type":"link","href":"?a=1&copy;&b","content":[)" + T("z") + "]}") +
                "," + B("image", "", R"("url":"my pic.png","name":"p")") + "]",
            "[x](<a b/c\\(1\\).png>) [y](<\\<u\\>>) [z](?a=1&amp;copy;&b)\n\n"
            "![p](<my pic.png>)\n"},
        WriteCase{"BreaksEndingALinkFollowIt",
                  "[" +
                      P(R"({"type":"link","href":"u","content":[)" + T("a", R"("bold":true)") +
                        "," + T("\\n") + "]}," + T("b")) +
                      "," +
                      B("heading",
                        R"({"type":"link","href":"u","content":[)" + T("h\\n") + "]}," + T("i")) +
                      "]",
                  "[**a**](u)\\\nb\n\n# [h](u) i\n"},
        WriteCase{
            "LinkClosesOuterMarks",
            "[" +
                P(T("b", R"("bold":true)") + "," + R"({"type":"link","href":"u","content":[)" +
                  T("l", R"("bold":true)") + "]}") +
                "]",
            "**b**[**l**](u)\n"},
        WriteCase{"WikiLink",
                  "[" +
                      P(T("see ") + "," +
                        R"({"type":"wikiLink","props":{"targetId":"a b","label":"Alpha [1]"}})") +
                      "]",
                  "see [Alpha \\[1\\]](#wiki/a%20b)\n"},
        WriteCase{"WikiLinkAddressParensEscaped",
                  "[" + P(R"j({"type":"wikiLink","props":{"targetId":"f(x)","label":"F"}})j") + "]",
                  "[F](#wiki/f\\(x\\))\n"},
        WriteCase{"UnknownInlineSkipped",
                  "[" + P(T("a") + R"(,{"type":"mention","user":"x"},7,)" + T("b")) + "]",
                  "ab\n"}));

// Escaping. In Backslashes the text is C:\dir\*.txt a\: the backslash before the letter stays
// bare. The one before '*' is doubled and the '*' escaped, and the trailing one is doubled at the
// run's end. CharacterReferences leaves "&lt" without a semicolon, "AT&T" and a lone "&" alone.
// LineStarts escapes "2024)" (4 digits) but not a 10-digit number, "3.14" or "= x". In
// LineStartAcrossRuns the bold marker comes first on the line, so the '#' after it is not escaped.
// In HeadingBreaks the break after "\" becomes a space of its run, so that backslash is not at the
// run's end and stays single.
INSTANTIATE_TEST_SUITE_P(
    Escaping, BlocksToMarkdownTest,
    testing::Values(
        WriteCase{"Emphasis", "[" + P(T("2*3 = *6* and ~~no~~ ~ok~")) + "]",
                  "2\\*3 = \\*6\\* and \\~\\~no\\~\\~ ~ok\\~\n"},
        WriteCase{"Underscores", "[" + P(T("snake_case _word_ a__b")) + "]",
                  "snake_case \\_word\\_ a\\_\\_b\n"},
        WriteCase{"BracketsBackticksPipes", "[" + P(T("[a](b) `c` x|y ![i](j)")) + "]",
                  "\\[a\\](b) \\`c\\` x\\|y !\\[i\\](j)\n"},
        WriteCase{"CharacterReferences", "[" + P(T("&amp; &#65; &#x4a; &lt AT&T &")) + "]",
                  "&amp;amp; &amp;#65; &amp;#x4a; &lt AT&T &\n"},
        WriteCase{"Backslashes", "[" + P(T("C:\\\\dir\\\\*.txt a\\\\")) + "]",
                  "C:\\dir\\\\\\*.txt a\\\\\n"},
        WriteCase{"BangBeforeLink",
                  "[" +
                      P(T("wow!") + R"(,{"type":"link","href":"u","content":[)" + T("x") + "]}," +
                        T(" yes! no")) +
                      "]",
                  "wow\\![x](u) yes! no\n"},
        WriteCase{"Html", "[" + P(T("a <b> < c <!-- x --> 1<2")) + "]",
                  "a \\<b> < c \\<!-- x --> 1<2\n"},
        WriteCase{
            "LineStartsOfParagraph",
            "[" + P(T("# not heading")) + "," + P(T("1. not list")) + "," + P(T("2024) year")) +
                "," + P(T("- dash")) + "," + P(T("+ plus")) + "," + P(T("> not quote")) + "," +
                P(T("a\\n===")) + "," + P(T("---")) + "," + P(T("= x")) + "," + P(T("   #x")) +
                "," + P(T("1234567890. long")) + "," + P(T("3.14")) + "]",
            "\\# not heading\n\n1\\. not list\n\n2024\\) year\n\n\\- dash\n\n\\+ plus\n\n"
            "\\> not quote\n\na\\\n\\===\n\n\\---\n\n= x\n\n   \\#x\n\n1234567890. long\n\n3.14\n"},
        WriteCase{"LineStartAcrossRuns",
                  "[" + P(T("1") + "," + T(". x", R"("textColor":"red")")) + "," +
                      P(T("  ") + "," + T("# h", R"("bold":true)")) + "]",
                  "1\\. x\n\n  **# h**\n"},
        WriteCase{
            "LineStartsInListsAndQuotes",
            "[" + B("bulletListItem", T("# x\\n- y")) + "," + B("quote", T("> q\\n1. n")) + "]",
            "* \\# x\\\n  \\- y\n\n> \\> q\\\n> 1\\. n\n"},
        WriteCase{"HeadingClosingHashes",
                  "[" + B("heading", T("C #")) + "," + B("heading", T("C#")) + "," +
                      B("heading", T("##")) + "," + B("heading", T("a\\nb")) + "]",
                  "# C \\#\n\n# C#\n\n# \\##\n\n# a b\n"},
        // A break written as a space belongs to its run: escaped with it, trimmed at the ends.
        WriteCase{"HeadingBreaksAreSpacesOfTheirRun",
                  "[" + B("heading", T("\\n~~\\n~!\\\\\\nx\\n")) + "," +
                      B("heading", T("a", R"("bold":true)") + "," + T("\\nb", R"("bold":true)")) +
                      "," + B("codeBlock", "", R"("language":" `py` ")") + "]",
                  "# \\~\\~ ~!\\ x\n\n# **a b**\n\n```py\n```\n"}));

// Editor-shaped input: every block carries presentation props and a children array, and the last
// paragraph has an empty content list. None of these props may show up in the Markdown.
TEST(BlocksToMarkdown, RoundTripShapesFromTheEditor) {
  // A note as the editor stores it, presentation properties included.
  const Json blocks = J(R"([
    {"id":"1","type":"heading","props":{"textColor":"default","backgroundColor":"default",
     "textAlignment":"left","level":2,"isToggleable":false},
     "content":[{"type":"text","text":"Plan","styles":{}}],"children":[]},
    {"id":"2","type":"paragraph","props":{"textColor":"default","backgroundColor":"default",
     "textAlignment":"left"},
     "content":[{"type":"text","text":"Read ","styles":{}},
                {"type":"text","text":"this","styles":{"bold":true,"textColor":"red"}},
                {"type":"text","text":" first.","styles":{}}],"children":[]},
    {"id":"3","type":"pdf","props":{"name":"","url":"asset:0000000000000000000000000000000000000000000000000000000000000000",
     "caption":"","showPreview":true},"children":[]},
    {"id":"4","type":"paragraph","props":{},"content":[],"children":[]}
  ])");
  // The red bold run keeps only its bold. The pdf with an empty name falls back to "PDF". The
  // empty last paragraph leaves only blank lines, which the final trim removes, so the text ends
  // with a single line break.
  EXPECT_EQ(BlocksToMarkdown(blocks),
            "## Plan\n\nRead **this** first.\n\n"
            "[PDF](asset:0000000000000000000000000000000000000000000000000000000000000000)\n");
}

}  // namespace
}  // namespace orvane
