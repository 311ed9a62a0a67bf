// Editing the open document: one card moved with its new snapshot, and merging a tree into
// the live one.
#include <benchmark/benchmark.h>

#include "bench/workload.h"
#include "engine/core/event_loop.h"
#include "engine/storage/document.h"
#include "engine/storage/document_store.h"
#include "engine/storage/merge.h"

namespace orvane::bench {
namespace {

// Cards on the canvas that holds the sample card (what the move has to copy).
int64_t CardsOnCanvas(const Json& document, const std::vector<size_t>& path) {
  std::vector<size_t> parent(path.begin(), path.end() - 1);
  const Json* canvas = NodeAtPath(document["root"], parent);
  return canvas ? static_cast<int64_t>((*canvas)["items"].size()) : 0;
}

// The move as a canvas command makes it: the card's path is known from the canvas being
// shown; the position changes and the store publishes a new snapshot, which the session and
// the undo history hold (so every move copies the path instead of editing in place).
void BM_MoveCardSnapshot(benchmark::State& state) {
  const Workload& w = CachedWorkload(static_cast<int>(state.range(0)));
  ManualClock clock;
  EventLoop loop(&clock);
  DocumentStore store(&loop, w.document);
  std::optional<FoundNode> found = FindItem(w.document["root"], w.sample_card_ids.back());
  if (!found) {
    state.SkipWithError("sample card not found");
    return;
  }
  const std::vector<size_t> path = found->path;
  double x = 0;
  Json held;
  for (auto _ : state) {
    x += 1;
    store.Update([&](Json& doc) {
      Json* card = MutableNodeAtPath(doc.MutableFind("root"), path);
      card->MutableFind("xynode")->MutableFind("position")->Set("x", x);
    });
    held = store.Snapshot();
    benchmark::DoNotOptimize(held.identity());
  }
  loop.RunUntilIdle();
  state.counters["cards_on_canvas"] = static_cast<double>(CardsOnCanvas(w.document, path));
}

// The same including the search for the card by id over the whole tree.
void BM_FindAndMoveCard(benchmark::State& state) {
  const Workload& w = CachedWorkload(static_cast<int>(state.range(0)));
  ManualClock clock;
  EventLoop loop(&clock);
  DocumentStore store(&loop, w.document);
  const std::string id = w.sample_card_ids.back();
  double x = 0;
  Json held;
  for (auto _ : state) {
    x += 1;
    store.Update([&](Json& doc) {
      std::optional<FoundNode> found = FindItem(doc["root"], id);
      Json* card = MutableNodeAtPath(doc.MutableFind("root"), found->path);
      card->MutableFind("xynode")->MutableFind("position")->Set("x", x);
    });
    held = store.Snapshot();
  }
  loop.RunUntilIdle();
}

// One card moved in `incoming`. Shared: the incoming tree shares every other node with the
// live one (an undo step's snapshot). Parsed: the incoming tree was read from text (a cloud
// pull), so every unchanged node has to be compared by content.
Json MovedCopy(const Json& root, const std::string& id, bool parsed) {
  Json copy = parsed ? *DeepCopy(root) : root;
  std::optional<FoundNode> found = FindItem(copy, id);
  Json* card = MutableNodeAtPath(&copy, found->path);
  card->MutableFind("xynode")->MutableFind("position")->Set("x", 12345.5);
  return copy;
}

void BM_MergeOneChange(benchmark::State& state, bool parsed) {
  const Workload& w = CachedWorkload(static_cast<int>(state.range(0)));
  const Json live = w.document["root"];
  const Json incoming = MovedCopy(live, w.sample_card_ids.back(), parsed);
  for (auto _ : state) {
    Json merged = MergeCanvasInPlace(live, incoming);
    benchmark::DoNotOptimize(merged.identity());
  }
}

void BM_MergeShared(benchmark::State& s) { BM_MergeOneChange(s, false); }
void BM_MergeParsed(benchmark::State& s) { BM_MergeOneChange(s, true); }

BENCHMARK(BM_MoveCardSnapshot)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindAndMoveCard)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergeShared)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergeParsed)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvane::bench
