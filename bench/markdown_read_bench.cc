// Reading Markdown into note blocks (engine/study/markdown_reader.h): a generated note of
// about 1 MB with every construct the reader knows, and single-line worst cases.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/random.h"
#include "engine/study/markdown_reader.h"

namespace orvane::bench {
namespace {

// A repeatable note of at least `bytes` bytes: headings, styled paragraphs with links and
// wiki links, nested lists, check items, quotes, code, tables, pictures and dividers.
std::string GeneratedNote(size_t bytes) {
  std::string md;
  for (int section = 0; md.size() < bytes; ++section) {
    const std::string n = std::to_string(section);
    md += "# Section " + n + "\n\n";
    for (int p = 0; p < 3; ++p) {
      md += "Some *italic* and **bold** text with `code`, a [link](https://example.org/" + n +
            " \"t\") and a [wiki link](#wiki/note%20" + n +
            ").\nA second line with ~~strike~~ "
            "and snake_case_words, escapes \\* \\_ and an entity &amp;. Plain prose follows "
            "here, as most of a real note is: sentences of ordinary words that carry no "
            "markup at all, read straight through by the reader.\n\n";
    }
    md +=
        "- item one\n  - nested *two*\n    - deeper **three**\n- [ ] open task\n- [x] done "
        "task\n\n";
    md += "3. third\n4. fourth\n\n";
    md += "> quoted **text**\nlazy line\n\n";
    md += "```cpp\nint main() { return " + n + "; }\n```\n\n";
    md += "| Name | Value |\n|:-----|------:|\n| a \\| b | " + n + " |\n| c | d |\n\n";
    md += "![picture](asset:" + std::string(64, 'a') + ") and text after\n\n***\n\n";
  }
  return md;
}

void BM_ReadNote(benchmark::State& state) {
  const std::string md = GeneratedNote(static_cast<size_t>(state.range(0)));
  SeededRandom random(1);
  for (auto _ : state) {
    Json blocks = MarkdownToBlocks(md, &random);
    benchmark::DoNotOptimize(blocks);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * md.size()));
}

// Pathological single lines: delimiter and bracket runs that must not go quadratic.
void BM_ReadRun(benchmark::State& state, const std::string& unit) {
  std::string md;
  while (md.size() < 1'000'000) md += unit;
  SeededRandom random(1);
  for (auto _ : state) {
    Json blocks = MarkdownToBlocks(md, &random);
    benchmark::DoNotOptimize(blocks);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * md.size()));
}

BENCHMARK(BM_ReadNote)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadRun, stars, std::string("*"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadRun, brackets, std::string("["))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadRun, mixed, std::string("[](a \"*_`~"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadRun, words, std::string("word *em* **b [l](u) `c` _x "))
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvane::bench
