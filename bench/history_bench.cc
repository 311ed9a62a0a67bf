// Comparing versions for the history panel: change counts between two versions of a large
// space, and word, line and block diffs at and beyond their size limits.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/workload.h"
#include "engine/core/random.h"
#include "engine/history/block_diff.h"
#include "engine/history/text_diff.h"
#include "engine/history/version_compare.h"
#include "engine/storage/document.h"

namespace orvane::bench {
namespace {

Json J(std::string_view text) { return *ParseJson(text); }

// A VersionData {root, notes} of the workload, parsed from its own JSON text so that it shares
// no node with any other version (as two versions read from the store do).
Json VersionDataOf(const Json& root, const std::vector<Json>& notes) {
  const Json data = Json::Object({{"root", root}, {"notes", Json::Array(notes)}});
  return *ParseJson(data.Dump());
}

// The next version of the workload: every 100th card moved, every 100th card edited (its
// `name`), 20 cards removed and 20 added, every 50th note re-stamped.
Json NextVersionData(const Workload& w) {
  Json root = w.document["root"];
  int seen = 0;
  std::function<void(Json*)> walk = [&](Json* canvas) {
    Json* items = canvas->MutableFind("items");
    for (size_t k = 0; k < items->size(); ++k) {
      Json& item = items->MutableAt(k);
      if (IsCanvasRecord(item)) {
        walk(&item);
        continue;
      }
      ++seen;
      if (seen % 100 == 0) {
        item.MutableFind("xynode")->Set("position", J(R"({"x":1,"y":2})"));
      } else if (seen % 100 == 50) {
        item.Set("name", "renamed");
      }
    }
  };
  walk(&root);
  Json* items = root.MutableFind("items");
  for (int k = 0; k < 20 && items->size() > 0; ++k) items->EraseAt(0);
  for (int k = 0; k < 20; ++k) {
    Json card = (*items)[items->size() - 1];
    card.Set("id", "added-" + std::to_string(k));
    items->PushBack(card);
  }
  std::vector<Json> notes = w.notes;
  for (size_t k = 0; k < notes.size(); k += 50) notes[k].Set("updatedAt", 1);
  return VersionDataOf(root, notes);
}

void BM_CountChanges(benchmark::State& state) {
  const Workload& w = CachedWorkload(static_cast<int>(state.range(0)));
  const VersionView older = VersionView::FromData(VersionDataOf(w.document["root"], w.notes));
  const VersionView newer = VersionView::FromData(NextVersionData(w));
  ChangeCounts counts;
  for (auto _ : state) {
    counts = CountChanges(newer, older);
    benchmark::DoNotOptimize(counts);
  }
  state.counters["added"] = static_cast<double>(counts.added);
  state.counters["edited"] = static_cast<double>(counts.edited);
  state.counters["moved"] = static_cast<double>(counts.moved);
  state.counters["removed"] = static_cast<double>(counts.removed);
}
BENCHMARK(BM_CountChanges)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same with the two views built from the version contents (the notes indexed by id), as
// the panel does for a version it has not read before.
void BM_CountChangesWithViews(benchmark::State& state) {
  const Workload& w = CachedWorkload(static_cast<int>(state.range(0)));
  const Json older = VersionDataOf(w.document["root"], w.notes);
  const Json newer = NextVersionData(w);
  for (auto _ : state) {
    ChangeCounts counts = CountChanges(VersionView::FromData(newer), VersionView::FromData(older));
    benchmark::DoNotOptimize(counts);
  }
}
BENCHMARK(BM_CountChangesWithViews)->Arg(10000)->Unit(benchmark::kMillisecond);

std::string RandomWords(int n, uint64_t seed) {
  SeededRandom random(seed);
  static const char* kWords[] = {"alpha", "beta",  "gamma", "delta", "epsilon", "zeta",
                                 "eta",   "theta", "iota",  "kappa", "lambda",  "mu"};
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += (i % 12 == 0) ? ". " : " ";
    out += kWords[random.Next() % 12];
  }
  return out;
}

// Two texts of `range(0)` words each, one character in 60 changed. 95 words are 196 tokens,
// just within the 40,000 token-pair limit: the whole table is filled and walked. 20,000 words
// are far above it: the cost is reading the tokens and giving the whole replacement.
void BM_WordDiff(benchmark::State& state) {
  const int words = static_cast<int>(state.range(0));
  const std::string a = RandomWords(words, 1);
  std::string b = a;
  for (size_t k = 0; k < b.size(); k += 60) b[k] = 'X';
  size_t segments = 0;
  for (auto _ : state) {
    std::vector<TextSegment> diff = WordDiff(a, b);
    segments = diff.size();
    benchmark::DoNotOptimize(diff);
  }
  state.counters["tokens"] = static_cast<double>(WordTokens(a).size());
  state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_WordDiff)->Arg(95)->Arg(20000)->Unit(benchmark::kMicrosecond);

// Two notes of 100 paragraphs (10,000 line pairs), every tenth paragraph edited.
void BM_BlockDiff(benchmark::State& state) {
  Json a = Json::Array();
  Json b = Json::Array();
  for (int i = 0; i < 100; ++i) {
    const std::string text = RandomWords(20, static_cast<uint64_t>(i) + 7);
    const auto paragraph = [](const std::string& t) {
      Json run = Json::Object({{"type", "text"}, {"text", t}, {"styles", Json::Object()}});
      return Json::Object(
          {{"type", "paragraph"}, {"props", Json::Object()}, {"content", Json::Array({run})}});
    };
    a.PushBack(paragraph(text));
    b.PushBack(paragraph(i % 10 == 0 ? text + " more" : text));
  }
  for (auto _ : state) {
    std::vector<BlockDiffEntry> diff = BlockDiff(a, b);
    benchmark::DoNotOptimize(diff);
  }
}
BENCHMARK(BM_BlockDiff)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvane::bench
