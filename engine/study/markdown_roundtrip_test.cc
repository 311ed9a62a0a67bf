// Generated round trips through the Markdown writer and reader: for documents made of every
// block kind and inline style Markdown can carry, reading what the writer wrote gives back the
// same blocks (ids aside), and writing again gives the same text.
//
// What the rules lose on purpose, and how this test deals with it (nothing else is excused):
//
// | lost on purpose                                        | here                             |
// |--------------------------------------------------------|----------------------------------|
// | block ids                                              | compared without ids             |
// | presentation props (colours, alignment), underline,    | not generated                    |
// |   text colour, background colour                       |                                  |
// | leading spaces of a line                               | not generated                    |
// | a line break in a heading or table cell (a space)      | not generated                    |
// | emphasis the writer cannot write (markers that could   | styled runs are generated so     |
// |   not open or close, star markers meeting, crossing    |   that their markers can open    |
// |   marks)                                               |   and close: they begin and end  |
// |                                                        |   with a letter, nest, and are   |
// |                                                        |   set apart from each other      |
// | white space at the edge of a styled run (moved out)    | not generated                    |
// | the style of a line break (it joins the item before    | compared with every break an     |
// |   it, a link's text included)                          |   unstyled item of its own, after|
// |                                                        |   the link it may have joined    |
// | a link whose text is empty or equals its address       | not generated                    |
// |   (written as the bare address)                        |                                  |
// | adjacent links to one address (read as one link), also | not generated                    |
// |   when only a line break is between them               |                                  |
// | children of a block other than a list item (written    | not generated                    |
// |   after it, read as its following blocks)              |                                  |
// | toggle items and toggleable headings (written as       | not generated                    |
// |   bullets and headings)                                |                                  |
// | `start` on any but a list's first numbered item, and   | only on first items, never 1     |
// |   a start of 1                                         |                                  |
// | a code block's language "" ("text" when read), and     | not generated                    |
// |   backticks or line breaks in it; line breaks at the   |                                  |
// |   end of its code                                      |                                  |
// | table cells' edge white space (cells are trimmed), a   | not generated                    |
// |   header row whose cells are all empty (not a header), |                                  |
// |   header rows after the first, ragged rows             |                                  |
// | an empty paragraph (only a blank line)                 | not generated                    |
// | line breaks at the start or end of a paragraph's or a  | not generated                    |
// |   quote's text (they would read back as a backslash)   |                                  |
// | pdf and file blocks (written as links)                 | compared as the paragraph with   |
// |                                                        |   the link (and the caption's    |
// |                                                        |   paragraph) they read back as   |
// | a video at an address without a video ending (read as  | not generated                    |
// |   a picture), showPreview off (a link), a file without |                                  |
// |   a name (a bare address), an audio's name and a       |                                  |
// |   picture's name equal to its caption (not written)    |                                  |
// | a bare "www." address (a reader may link it)           | not generated                    |
// | code text with other styles, or inside a link (the     | not generated                    |
// |   editor's code style excludes every other mark; read  |                                  |
// |   as code alone, and as plain link text)               |                                  |
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/random.h"
#include "engine/study/markdown_reader.h"
#include "engine/study/markdown_writer.h"
#include "engine/study/testing_markdown_files.h"

namespace orvane {
namespace {

Json TextProps() {
  return Json::Object(
      {{"backgroundColor", "default"}, {"textColor", "default"}, {"textAlignment", "left"}});
}

Json Text(std::string text, Json styles) {
  return Json::Object({{"type", "text"}, {"text", std::move(text)}, {"styles", std::move(styles)}});
}

// Makes documents of the reader's own shape (the props BlockNote gives each kind), so that the
// blocks read back can be compared with them as they are.
class DocumentGenerator {
 public:
  explicit DocumentGenerator(uint64_t seed) : random_(seed) {}

  Json Document() {
    Json blocks = Json::Array();
    const int count = 1 + Below(7);
    for (int k = 0; k < count; ++k) TopLevelBlock(&blocks);
    return blocks;
  }

 private:
  int Below(int n) { return static_cast<int>(random_.Next() % static_cast<uint64_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& options) {
    return options[static_cast<size_t>(Below(static_cast<int>(options.size())))];
  }

  Json Block(std::string_view type, Json props, Json content, Json children = Json::Array()) {
    Json block = Json::Object({{"type", type}, {"props", std::move(props)}});
    if (!content.is_null()) block.Set("content", std::move(content));
    block.Set("children", std::move(children));
    return block;
  }

  void TopLevelBlock(Json* out) {
    switch (Below(12)) {
      case 0:
      case 1:
        out->PushBack(Block("paragraph", TextProps(), Inline(true)));
        break;
      case 2: {
        Json props = TextProps();
        props.Set("level", 1 + Below(6));
        props.Set("isToggleable", false);
        out->PushBack(
            Block("heading", std::move(props), Chance(5) ? Json::Array() : Inline(false)));
        break;
      }
      case 3:
      case 4:
        List(out, 0);
        break;
      case 5:
        out->PushBack(
            Block("quote", Json::Object({{"backgroundColor", "default"}, {"textColor", "default"}}),
                  Inline(true)));
        break;
      case 6:
        out->PushBack(CodeBlock());
        break;
      case 7:
        out->PushBack(Table());
        break;
      case 8:
        out->PushBack(Block("divider", Json::Object(), Json()));
        break;
      default:
        out->PushBack(FileBlock());
    }
  }

  // A list of 1 to 4 items of one kind (bullet and check items form one list), with children.
  void List(Json* out, int depth) {
    const int kind = Below(3);
    const int count = 1 + Below(4);
    for (int k = 0; k < count; ++k) {
      Json props = TextProps();
      std::string_view type = "bulletListItem";
      if (kind == 1) {
        type = "numberedListItem";
        // Numbered items right after numbered items continue their list.
        const bool continues =
            !out->empty() && (*out)[out->size() - 1]["type"].AsString() == "numberedListItem";
        if (k == 0 && !continues && Chance(40)) {
          props.Set("start", Pick<int>({0, 2, 7, 10, 99, 12345}));
        }
      } else if (kind == 2 || (kind == 0 && Chance(30))) {
        type = "checkListItem";
        props.Set("checked", Chance(50));
      }
      Json children = Json::Array();
      if (depth < 3 && Chance(35)) {
        const int nested = 1 + Below(2);
        for (int c = 0; c < nested; ++c) {
          if (Chance(75)) {
            List(&children, depth + 1);
          } else if (Chance(50)) {
            children.PushBack(CodeBlock());
          } else {
            children.PushBack(Block("paragraph", TextProps(), Inline(true)));
          }
        }
      }
      Json content = Chance(5) ? Json::Array() : Inline(true);
      out->PushBack(Block(type, std::move(props), std::move(content), std::move(children)));
    }
  }

  Json CodeBlock() {
    static const std::vector<std::string> kLanguages = {"text", "js", "c++", "python",
                                                        "weird lang"};
    static const std::vector<std::string> kLines = {
        "let a = 1;", "  indented",      "\tTabbed",      "```",          "````x````",
        "~~~",        "# not a heading", "> not a quote", "- not a list", "",
        "a `b` c",    "<div>",           "| a | b |",     "é 日本 😀"};
    std::string code;
    const int lines = Below(5);
    for (int k = 0; k < lines; ++k) {
      if (k) code.push_back('\n');
      code += Pick(kLines);
    }
    while (code.ends_with('\n')) code.pop_back();
    Json content = Json::Array();
    if (!code.empty()) content.PushBack(Text(code, Json::Object()));
    return Block("codeBlock", Json::Object({{"language", Pick(kLanguages)}}), std::move(content));
  }

  Json Table() {
    const int columns = 1 + Below(4);
    const int rows = 1 + Below(4);
    const bool header = Chance(60);
    Json table_rows = Json::Array();
    for (int r = 0; r < rows; ++r) {
      Json cells = Json::Array();
      bool any = false;
      for (int c = 0; c < columns; ++c) {
        Json content = Chance(15) ? Json::Array() : Inline(false);
        // A header row needs one cell with text to be read as a header.
        if (header && r == 0 && c == columns - 1 && !any && content.empty()) {
          content = Json::Array({Text("h", Json::Object())});
        }
        if (!content.empty()) any = true;
        cells.PushBack(Json::Object({{"type", "tableCell"},
                                     {"content", std::move(content)},
                                     {"props", Json::Object({{"colspan", 1},
                                                             {"rowspan", 1},
                                                             {"backgroundColor", "default"},
                                                             {"textColor", "default"},
                                                             {"textAlignment", "left"}})}}));
      }
      table_rows.PushBack(Json::Object({{"cells", std::move(cells)}}));
    }
    Json widths = Json::Array();
    for (int c = 0; c < columns; ++c) widths.PushBack(Json());
    Json content = Json::Object({{"type", "tableContent"}, {"columnWidths", std::move(widths)}});
    if (header) content.Set("headerRows", 1);
    content.Set("rows", std::move(table_rows));
    return Block("table", Json::Object({{"textColor", "default"}}), std::move(content));
  }

  // An address; a video's ends in a video file ending (else it reads back as a picture).
  std::string Url(bool video) {
    static const std::vector<std::string> kPaths = {"https://example.org/files/a_b",
                                                    "https://x.org/a(1)", "rel/pic",
                                                    "https://例え.jp/ü", "a b/c"};
    static const std::vector<std::string> kQueries = {"", "", "?q=1&r=\"2\"", "#t<1>", "?c=&copy;"};
    if (!video && Chance(30)) return "asset:" + std::string(64, 'c');
    return Pick(kPaths) + (video ? Pick<std::string>({".mp4", ".webm", ".MOV"}) : ".png") +
           Pick(kQueries);
  }

  std::string Name() {
    static const std::vector<std::string> kNames = {
        "",        "cat.png",       "A [b] *c*",   "naïve & <tag>", "日本語",
        "😀 emoji", "quote \" mark", "back\\slash", "1. first"};
    return Pick(kNames);
  }

  Json FileBlock() {
    const std::string kind = Pick<std::string>({"image", "video", "audio", "file", "pdf"});
    const std::string caption = Chance(50) ? Name() : "";
    std::string name = Name();
    const std::string url = Url(kind == "video");
    // A file's link needs text (a bare address reads back as text); an audio's name and a
    // picture's name equal to its caption are not written.
    if (kind == "file" && name.empty()) name = "file";
    if (kind == "audio" || (kind != "file" && name == caption)) name = "";
    Json props = kind == "audio"
                     ? Json::Object({{"backgroundColor", "default"}})
                     : Json::Object({{"textAlignment", "left"}, {"backgroundColor", "default"}});
    props.Set("name", name);
    props.Set("url", url);
    props.Set("caption", caption);
    props.Set("showPreview", true);
    return Block(kind, std::move(props), Json());
  }

  // --- Inline content ---

  std::string Word() {
    static const std::vector<std::string> kWords = {
        "alpha", "Beta", "x",   "42",   "naïve", "Ærø", "日本語", "中文",
        "😀",     "𝔘𝔫𝔦",  "é",   "a_b",  "a*b",   "a|b", "a\\b",   "x~y",
        "e.g.",  "c++",  "5.0", "AT&T", "a<b",   "a>b", "u_v_w",  "x!y"};
    return Pick(kWords);
  }

  // Plain text that needs escaping: Markdown syntax wherever it may fall.
  std::string Special() {
    static const std::vector<std::string> kSpecial = {
        "*",       "**",  "_",   "__",   "`",     "``",   "[",    "]",   "[a](b)",
        "![i](j)", "|",   "<",   ">",    "<b>",   "</i>", "<!--", "&",   "&amp;",
        "&#65;",   "#",   "##",  "+",    "-",     "---",  ".",    "!",   "~",
        "~~",      "\\",  "\\*", "1.",   "2)",    "3.",   "=",    "===", "***",
        "# h",     "> q", "- l", "1. n", "[[x]]", "(",    ")",    "{",   "}"};
    return Pick(kSpecial);
  }

  // Plain text of 1 to 5 tokens separated by spaces; it starts and ends with a non-space.
  std::string Plain() {
    std::string out;
    const int tokens = 1 + Below(5);
    for (int k = 0; k < tokens; ++k) {
      if (k) out.push_back(' ');
      out += Chance(40) ? Special() : Word();
    }
    return out;
  }

  // Words for a styled run: it starts and ends with a letter, so its markers can open and
  // close whatever stands next to them.
  std::string StyledWords() {
    std::string out = Pick<std::string>({"alpha", "Beta", "naïve", "日本", "😀", "x9"});
    if (Chance(50)) {
      out += " " + (Chance(50) ? Special() : Word()) + " ";
      out += Pick<std::string>({"end", "Zed", "é", "中"});
    }
    return out;
  }

  void Push(Json* items, std::string text, const Json& styles) {
    if (text.empty()) return;
    if (!items->empty()) {
      const Json& last = (*items)[items->size() - 1];
      if (last["type"].AsString() == "text" && last["styles"] == styles) {
        std::string joined(last["text"].AsString());
        joined += text;
        items->MutableAt(items->size() - 1).Set("text", std::move(joined));
        return;
      }
    }
    items->PushBack(Text(std::move(text), styles));
  }

  // A styled run: styles added to `outer`, possibly holding one nested run in its middle.
  void Styled(Json* items, Json outer, int depth) {
    Json styles = outer;
    std::vector<std::string> choices;
    for (const char* s : {"bold", "italic", "strike"}) {
      if (!styles.Has(s)) choices.push_back(s);
    }
    if (choices.empty()) {
      Push(items, StyledWords(), styles);
      return;
    }
    styles.Set(Pick(choices), true);
    if (Chance(25) && styles.size() < 3) {
      for (const std::string& s : choices) {
        if (!styles.Has(s) && Chance(50)) styles.Set(s, true);
      }
    }
    Push(items, StyledWords(), styles);
    if (depth < 2 && Chance(40)) {
      // Code takes no other style, so the spaces around it are plain.
      const bool code = Chance(30) && !in_link_;
      const Json around = code ? Json::Object() : styles;
      Push(items, " ", around);
      if (code) {
        Code(items);
      } else {
        Styled(items, styles, depth + 1);
      }
      Push(items, " ", around);
      Push(items, StyledWords(), styles);
    }
  }

  // Code text carries the code style alone: in the editor it excludes every other style.
  void Code(Json* items) {
    static const std::vector<std::string> kCode = {
        "x", "a`b", "`start", "end`", " pad ", "*raw*", "a | b", "``two``", "<b>", "\\", "日本 😀"};
    Push(items, Pick(kCode), Json::Object({{"code", true}}));
  }

  Json WikiLink() {
    static const std::vector<std::string> kIds = {
        "plain", "a b", "100%",  "a/b",     "#frag", "é 日本", "😀𝔘",  "f(x)",  "a)b(c", "?q=1&r=2",
        "[x]",   "\\",  "a%20b", "~tilde~", "%",     "<x>",    "a|b", "&amp;", " x "};
    static const std::vector<std::string> kLabels = {"Alpha", "note [1]", "*star*", "日本",
                                                     "😀",     "a|b",      "x_y",    "50% off"};
    return Json::Object(
        {{"type", "wikiLink"},
         {"props", Json::Object({{"targetId", Pick(kIds)}, {"label", Pick(kLabels)}})}});
  }

  Json Link() {
    static const std::vector<std::string> kHrefs = {"https://example.org/a_(b)",
                                                    "https://x.org/?q=1&r=2#top",
                                                    "mailto:a@b.org",
                                                    "asset:" + std::string(64, 'd'),
                                                    "rel/path.md",
                                                    "https://x.org/back\\slash",
                                                    "https://日本.jp/ü",
                                                    "my notes/a b.md",
                                                    "<angle>",
                                                    "?a=1&copy;&amp;",
                                                    "a|b"};
    Json content = Json::Array();
    Push(&content, StyledWords(), Json::Object());
    if (Chance(40)) {
      Push(&content, " ", Json::Object());
      in_link_ = true;  // the editor keeps no code inside a link
      Styled(&content, Json::Object(), 1);
      in_link_ = false;
    }
    return Json::Object({{"type", "link"}, {"href", Pick(kHrefs)}, {"content", content}});
  }

  // Inline content: pieces separated by spaces (or line breaks where the block holds them).
  Json Inline(bool breaks) {
    Json items = Json::Array();
    const int pieces = 1 + Below(5);
    for (int k = 0; k < pieces; ++k) {
      if (k) {
        Push(&items, breaks && Chance(15) ? "\n" : " ", Json::Object());
      }
      const int what = Below(10);
      if (what < 4) {
        Push(&items, Plain(), Json::Object());
      } else if (what < 7) {
        Styled(&items, Json::Object(), 0);
      } else if (what == 7) {
        Code(&items);
      } else if (what == 8) {
        // A break after a link joins its text, so a link after that break to the same address
        // would be read as part of it.
        Json link = Link();
        if (items.size() >= 2) {
          const Json before = items[items.size() - 2];
          while (before["type"].AsString() == "link" && before["href"] == link["href"]) {
            link = Link();
          }
        }
        items.PushBack(std::move(link));
      } else {
        items.PushBack(WikiLink());
      }
    }
    return items;
  }

  SeededRandom random_;
  bool in_link_ = false;  // generating a link's text
};

// Inline items with every line break an unstyled item of its own and neighbours of the same
// styles merged: a break's styles are not kept.
Json NormaliseInline(const Json& items) {
  Json out = Json::Array();
  const auto push = [&](std::string text, const Json& styles) {
    if (text.empty()) return;
    if (!out.empty()) {
      const Json& last = out[out.size() - 1];
      if (last["type"].AsString() == "text" && last["styles"] == styles && text != "\n" &&
          last["text"].AsString() != "\n") {
        std::string joined(last["text"].AsString());
        joined += text;
        out.MutableAt(out.size() - 1).Set("text", std::move(joined));
        return;
      }
    }
    out.PushBack(Text(std::move(text), styles));
  };
  // Styles in one order, as the reader sets them.
  const auto canonical = [](const Json& styles) {
    Json out = Json::Object();
    for (const char* name : {"bold", "italic", "strike", "code"}) {
      if (styles.Has(name)) out.Set(name, styles[name]);
    }
    return out;
  };
  for (const Json& item : items.items()) {
    if (item["type"].AsString() != "text") {
      if (item["type"].AsString() == "link") {
        // A break after a link joins its text: compared as if it followed the link.
        Json content = NormaliseInline(item["content"]);
        int breaks = 0;
        while (!content.empty() && content[content.size() - 1]["text"].AsString() == "\n") {
          content.EraseAt(content.size() - 1);
          ++breaks;
        }
        Json link = item;
        link.Set("content", std::move(content));
        out.PushBack(std::move(link));
        for (int k = 0; k < breaks; ++k) push("\n", Json::Object());
      } else {
        out.PushBack(item);
      }
      continue;
    }
    std::string_view text = item["text"].AsString();
    while (!text.empty()) {
      const size_t line_break = text.find('\n');
      push(std::string(text.substr(0, line_break)), canonical(item["styles"]));
      if (line_break == std::string_view::npos) break;
      push("\n", Json::Object());
      text.remove_prefix(line_break + 1);
    }
  }
  return out;
}

// Blocks without ids, inline content normalised.
Json Normalise(const Json& blocks) {
  Json out = Json::Array();
  for (const Json& block : blocks.items()) {
    Json copy = block;
    copy.Erase("id");
    const Json& content = block["content"];
    if (content.is_array()) {
      copy.Set("content", NormaliseInline(content));
    } else if (content.is_object()) {
      Json table = content;
      Json rows = Json::Array();
      for (const Json& row : content["rows"].items()) {
        Json cells = Json::Array();
        for (const Json& cell : row["cells"].items()) {
          Json c = cell;
          c.Set("content", NormaliseInline(cell["content"]));
          cells.PushBack(std::move(c));
        }
        rows.PushBack(Json::Object({{"cells", std::move(cells)}}));
      }
      table.Set("rows", std::move(rows));
      copy.Set("content", std::move(table));
    }
    copy.Set("children", Normalise(block["children"]));
    out.PushBack(std::move(copy));
  }
  return out;
}

// What `blocks` read back as where the writing changes the kind: a pdf or file block becomes
// a paragraph holding a link (a file's caption a paragraph after it).
Json Expected(const Json& blocks) {
  Json out = Json::Array();
  for (const Json& block : blocks.items()) {
    const std::string_view type = block["type"].AsString();
    if (type == "pdf" || type == "file") {
      std::string name(block["props"]["name"].AsString());
      if (name.empty()) name = "PDF";
      Json link = Json::Object({{"type", "link"},
                                {"href", block["props"]["url"]},
                                {"content", Json::Array({Text(name, Json::Object())})}});
      out.PushBack(Json::Object({{"type", "paragraph"},
                                 {"props", TextProps()},
                                 {"content", Json::Array({std::move(link)})},
                                 {"children", Json::Array()}}));
      const std::string_view caption = block["props"]["caption"].AsString();
      if (type == "file" && !caption.empty()) {
        out.PushBack(
            Json::Object({{"type", "paragraph"},
                          {"props", TextProps()},
                          {"content", Json::Array({Text(std::string(caption), Json::Object())})},
                          {"children", Json::Array()}}));
      }
      continue;
    }
    Json copy = block;
    if (block.Has("children")) copy.Set("children", Expected(block["children"]));
    out.PushBack(std::move(copy));
  }
  return out;
}

constexpr uint64_t kFirstSeed = 1;
constexpr int kDocuments = 400;

TEST(MarkdownRoundTripTest, GeneratedDocumentsReadBackAndWriteToAFixedPoint) {
  // ORVANE_ROUNDTRIP_SEED=n repeats one document from a failure report.
  uint64_t first = kFirstSeed;
  int documents = kDocuments;
  if (const char* one = std::getenv("ORVANE_ROUNDTRIP_SEED")) {
    first = std::strtoull(one, nullptr, 10);
    documents = 1;
  }
  int failures = 0;
  for (uint64_t seed = first; seed < first + documents && failures < 5; ++seed) {
    DocumentGenerator generator(seed);
    const Json blocks = generator.Document();
    const std::string markdown = BlocksToMarkdown(blocks);
    SeededRandom ids(seed);
    const Json read = MarkdownToBlocks(markdown, &ids);
    const Json expected = Normalise(Expected(blocks));
    const Json actual = Normalise(read);
    const std::string again = BlocksToMarkdown(read);
    if (actual == expected && again == markdown) continue;
    ++failures;
    // The first block that differs, or the whole text written again.
    size_t k = 0;
    while (k < expected.size() && k < actual.size() && expected[k] == actual[k]) ++k;
    const std::string e = k < expected.size() ? expected[k].Dump() : "(none)";
    const std::string a = k < actual.size() ? actual[k].Dump() : "(none)";
    size_t at = 0;
    while (at < e.size() && at < a.size() && e[at] == a[at]) ++at;
    const size_t from = at > 160 ? at - 160 : 0;
    ADD_FAILURE() << "seed " << seed << "\n--- Markdown ---\n"
                  << markdown << "--- block " << k << " expected ---\n"
                  << e.substr(from, 320) << "\n--- read ---\n"
                  << a.substr(from, 320)
                  << (actual == expected ? "\n--- written again ---\n" + again : "");
  }
}

// Texts whose blocks the writer once wrote otherwise than they read back: each is a fixed
// point of reading and writing after one round.
TEST(MarkdownRoundTripTest, TextsReachAFixedPointAfterOneRound) {
  struct Case {
    const char* name;
    const char* markdown;
  } cases[] = {
      // The quote keeps the inner item as a child; written after the quote, the child list
      // and the list after it are one list.
      {"a quote whose text is a list, then a list", "> - +\n\n- s"},
      {"a toggleable heading holding a toggle, then a list",
       "<details><summary><h2>H</h2></summary>"
       "<details><summary>i</summary>j</details></details>\n\n- s"},
      {"a quote whose text is a list, then a toggle",
       "> - +\n<details><summary>x</summary>y</details>"},
      {"a quote whose numbered item holds a list, then a list", "> 1. +\n\n- b"},
      // Code that runs to the end of a quote ends in a line break: not written.
      {"unclosed code in a quote ending in a blank line", "> ```\n> q\n>\n"},
  };
  for (const Case& c : cases) {
    SeededRandom ids(1);
    const std::string once = BlocksToMarkdown(MarkdownToBlocks(c.markdown, &ids));
    const std::string twice = BlocksToMarkdown(MarkdownToBlocks(once, &ids));
    EXPECT_EQ(twice, once) << c.name;
  }
}

// Markdown files shipped by the system's packages (written by no one here): what the writer
// makes of their blocks is a fixed point of reading and writing.
TEST(MarkdownRoundTripTest, ReadsRealFilesToAFixedPoint) {
  const std::vector<std::filesystem::path> files = SystemMarkdownFiles(300);
  if (files.empty()) GTEST_SKIP() << "no Markdown files under /usr/share/doc";
  for (const std::filesystem::path& path : files) {
    // The first 128 KB of each (a few release notes run to megabytes of the same constructs);
    // a cut anywhere still leaves Markdown.
    const std::string text = ReadFilePrefix(path, 128 * 1024);
    SeededRandom ids(1);
    const std::string w1 = BlocksToMarkdown(MarkdownToBlocks(text, &ids));
    const std::string w2 = BlocksToMarkdown(MarkdownToBlocks(w1, &ids));
    if (w1 == w2) continue;
    size_t at = 0;
    while (at < w1.size() && at < w2.size() && w1[at] == w2[at]) ++at;
    const size_t from = at > 200 ? at - 200 : 0;
    ADD_FAILURE() << path.string() << ": differs at byte " << at << "\n--- w1 ---\n"
                  << w1.substr(from, 400) << "\n--- w2 ---\n"
                  << w2.substr(from, 400);
  }
}

}  // namespace
}  // namespace orvane
