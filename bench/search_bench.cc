// Search over a workspace of 10,000 cards and 2,000 notes (bench/workload.h): building the
// entries of every note and card, and one key press's search over them (what search.entries
// does per key once its cached entries are made).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/workload.h"
#include "engine/canvas/search.h"
#include "engine/core/clock.h"
#include "engine/core/event_loop.h"
#include "engine/storage/document_store.h"
#include "engine/storage/notes_store.h"

namespace orvane::bench {
namespace {

struct Space {
  Space() : loop(&clock), index(&loop) {
    const Workload& w = CachedWorkload(10'000);
    root = w.document["root"];
    for (const Json& note : w.notes) {
      index.Set(std::string(note["id"].AsString()), MakeNoteIndexEntry(note));
    }
  }
  ManualClock clock;
  EventLoop loop;
  NotesIndex index;
  Json root;
};

Space& TheSpace() {
  static Space* space = new Space();
  return *space;
}

void BM_BuildSearchEntries(benchmark::State& state) {
  Space& s = TheSpace();
  const NotesSnapshot notes = s.index.Snapshot();
  size_t count = 0;
  for (auto _ : state) {
    std::vector<SearchEntry> entries = BuildSearchEntries(s.root, notes, /*with_cards=*/true);
    count = entries.size();
    benchmark::DoNotOptimize(entries.data());
  }
  state.counters["entries"] = static_cast<double>(count);
}
BENCHMARK(BM_BuildSearchEntries)->Unit(benchmark::kMillisecond);

// One key press: the query grows by a letter; the cache hands back the same entries.
void BM_SearchKeyPress(benchmark::State& state) {
  Space& s = TheSpace();
  const NotesSnapshot notes = s.index.Snapshot();
  SearchEntryCache cache;
  // Every note holds "point"; the last query needs a second word too.
  const std::vector<std::string> queries = {"p", "po", "poi", "poin", "point", "point se"};
  size_t i = 0;
  size_t hits = 0;
  for (auto _ : state) {
    const std::vector<SearchEntry>& entries = cache.Get(s.root, notes, /*with_cards=*/true);
    std::vector<SearchEntry> found = SearchEntries(entries, queries[i++ % queries.size()], {});
    hits = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_SearchKeyPress)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvane::bench
