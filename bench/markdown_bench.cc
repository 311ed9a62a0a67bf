// Writing a note's blocks as Markdown, as every note save does.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/json.h"
#include "engine/study/markdown_writer.h"

namespace orvane::bench {
namespace {

// Builds one inline text run; the styles object defaults to empty, so a plain run still carries a
// "styles" key.
Json Text(std::string text, Json styles = Json::Object()) {
  return Json::Object({{"type", "text"}, {"text", std::move(text)}, {"styles", std::move(styles)}});
}

// Every block gets the same id "b". The content key is added only when `content` is not null,
// while children are always set, to an empty array by default.
Json Block(std::string_view type, Json content, Json props = Json::Object(),
           Json children = Json::Array()) {
  Json block = Json::Object({{"id", "b"}, {"type", type}, {"props", std::move(props)}});
  if (!content.is_null()) block.Set("content", std::move(content));
  block.Set("children", std::move(children));
  return block;
}

// One section of a typical study note: a heading, prose with styles, links and wiki links,
// nested lists, a quote, code, a small table and a captioned picture.
Json Section(int i) {
  const std::string n = std::to_string(i);
  Json blocks = Json::Array();
  // The heading's title holds underscores, and its level travels in props.
  blocks.PushBack(Block("heading", Json::Array({Text("Section " + n + ": notes_on_reading")}),
                        Json::Object({{"level", 2}})));
  // The runs put Markdown-significant characters into plain text: `*`, `_`, backticks, parentheses
  // inside the link's href and a newline inside a run, next to link and wikiLink inline elements.
  blocks.PushBack(Block(
      "paragraph",
      Json::Array(
          {Text("The author argues that "),
           Text("memory is reconstructive ", Json::Object({{"bold", true}})),
           Text("and that recall changes it (see p. 12*). ", Json::Object({{"italic", true}})),
           Json::Object({{"type", "link"},
                         {"href", "https://example.org/paper(" + n + ")"},
                         {"content", Json::Array({Text("the paper")})}}),
           Text(" and "),
           Json::Object(
               {{"type", "wikiLink"},
                {"props", Json::Object({{"targetId", "note " + n}, {"label", "Related idea"}})}}),
           Text(", plus `inline code` and a_b_c.\nA second line.")})));
  // This list is nested only under the second numbered item (k == 1); its check item is checked in
  // even sections and unchecked in odd ones.
  Json sub = Json::Array({Block("bulletListItem", Json::Array({Text("detail one")})),
                          Block("checkListItem", Json::Array({Text("follow up")}),
                                Json::Object({{"checked", i % 2 == 0}}))});
  for (int k = 0; k < 3; ++k) {
    blocks.PushBack(Block("numberedListItem",
                          Json::Array({Text("Point " + std::to_string(k) + " about 1. things")}),
                          Json::Object(), k == 1 ? sub : Json::Array()));
  }
  // The quoted text itself starts with "> " and spans two lines.
  blocks.PushBack(Block("quote", Json::Array({Text("> quoted words\nacross lines")})));
  blocks.PushBack(Block("codeBlock",
                        Json::Array({Text("for (int i = 0; i < n; ++i) {\n  sum += a[i];\n}\n")}),
                        Json::Object({{"language", "cpp"}})));
  // Three rows of three cells each, with the first row marked as a header by headerRows; the
  // middle cell's text holds a pipe character.
  Json rows = Json::Array();
  for (int r = 0; r < 3; ++r) {
    rows.PushBack(Json::Object(
        {{"cells", Json::Array({Json::Array({Text("cell " + std::to_string(r))}),
                                Json::Array({Text("a | b")}), Json::Array({Text("42")})})}}));
  }
  blocks.PushBack(Block(
      "table",
      Json::Object({{"type", "tableContent"}, {"headerRows", 1}, {"rows", std::move(rows)}})));
  // Passing a null Json leaves the image block without any content key, so it carries only props.
  blocks.PushBack(Block("image", Json(),
                        Json::Object({{"url", "asset:" + std::string(64, 'a')},
                                      {"name", "figure.png"},
                                      {"caption", "Figure " + n + " & notes"},
                                      {"showPreview", true}})));
  return blocks;
}

// A note of about `bytes` of JSON text.
Json MakeNote(size_t bytes) {
  Json blocks = Json::Array();
  // The size estimate starts at 2 for the outer brackets and grows by each section's dumped
  // length. Sections are added until it reaches `bytes`, so the note ends at or slightly above the
  // target.
  for (int i = 0, size = 2; static_cast<size_t>(size) < bytes; ++i) {
    const Json section = Section(i);
    size += static_cast<int>(section.Dump().size());  // "[...]" joined by ",": near enough
    for (const Json& block : section.items()) blocks.PushBack(block);
  }
  return blocks;
}

void BM_BlocksToMarkdown(benchmark::State& state) {
  const Json note = MakeNote(static_cast<size_t>(state.range(0)));
  // The reported size is measured from the finished note's dump, not taken from the estimate.
  const size_t json_bytes = note.Dump().size();
  size_t markdown_bytes = 0;
  for (auto _ : state) {
    std::string markdown = BlocksToMarkdown(note);
    markdown_bytes = markdown.size();
    benchmark::DoNotOptimize(markdown.data());
  }
  // Throughput over the note's JSON text, the size the note is stored at.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json_bytes));
  state.counters["note_MB"] = static_cast<double>(json_bytes) / 1e6;
  state.counters["markdown_MB"] = static_cast<double>(markdown_bytes) / 1e6;
}

// 1 << 20 asks for a note of at least 1,048,576 bytes of JSON text.
BENCHMARK(BM_BlocksToMarkdown)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvane::bench
