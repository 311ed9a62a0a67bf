// The tasks panel's list over a workspace of 18,000 cards (bench/workload.h; one kind in nine
// is a note card, so 2,000 note cards) and 2,000 notes holding 10 check-list items each, 20,000
// tasks in all: collecting them from the note index,
// and collecting and ordering them (what the panel recomputes whenever the index changes).
// The comments panel's list over the same workspace with 5,000 threads spread over its
// canvases, each anchored to a card and holding two comments: AllThreads.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/workload.h"
#include "engine/canvas/comments.h"
#include "engine/canvas/tasks.h"
#include "engine/core/clock.h"
#include "engine/core/event_loop.h"
#include "engine/core/random.h"
#include "engine/storage/document_store.h"
#include "engine/storage/notes_store.h"

namespace orvane::bench {
namespace {

constexpr int kTasksPerNote = 10;

// Ten items of a note: every third checked, every other one with a due date.
std::string TaskMarkdown(size_t note) {
  std::string md = "# Plan\n\n";
  for (int k = 0; k < kTasksPerNote; ++k) {
    md += k % 3 == 0 ? "- [x] " : "- [ ] ";
    md += "Item " + std::to_string(k) + " of note " + std::to_string(note);
    if (k % 2 == 0) {
      const int month = 1 + static_cast<int>((note + k) % 12);
      const int day = 1 + static_cast<int>((note * 7 + k) % 28);
      md += std::string(" by 2026-") + (month < 10 ? "0" : "") + std::to_string(month) + "-" +
            (day < 10 ? "0" : "") + std::to_string(day);
    }
    md += "\n";
  }
  return md;
}

struct Space {
  Space() : loop(&clock), index(&loop) {
    WorkloadOptions options;
    options.cards = 18'000;
    options.notes = 2'000;
    const Workload w = MakeWorkload(options);
    root = w.document["root"];
    for (size_t i = 0; i < w.notes.size(); ++i) {
      Json entry = MakeNoteIndexEntry(w.notes[i]);
      entry.Set("tasks", NoteTasks(Json::Object({{"markdown", TaskMarkdown(i)}})));
      index.Set(std::string(w.notes[i]["id"].AsString()), std::move(entry));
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

void BM_CollectTasks(benchmark::State& state) {
  Space& s = TheSpace();
  const NotesSnapshot notes = s.index.Snapshot();
  size_t count = 0;
  for (auto _ : state) {
    std::vector<ListedTask> tasks = CollectTasks(s.root, notes);
    count = tasks.size();
    benchmark::DoNotOptimize(tasks.data());
  }
  state.counters["notes"] = static_cast<double>(notes.size());
  state.counters["tasks"] = static_cast<double>(count);
}
BENCHMARK(BM_CollectTasks)->Unit(benchmark::kMillisecond);

void BM_CollectAndSortTasks(benchmark::State& state) {
  Space& s = TheSpace();
  const NotesSnapshot notes = s.index.Snapshot();
  size_t count = 0;
  for (auto _ : state) {
    std::vector<ListedTask> tasks = SortTasks(CollectTasks(s.root, notes));
    count = tasks.size();
    benchmark::DoNotOptimize(tasks.data());
  }
  state.counters["tasks"] = static_cast<double>(count);
}
BENCHMARK(BM_CollectAndSortTasks)->Unit(benchmark::kMillisecond);

constexpr int kThreads = 5'000;

// Adds threads to `canvas` and its folders, one per card in turn, until `*left` runs out; each
// anchored to its card, with a reply.
void AddThreads(Json* canvas, int* left, Random* random) {
  Json* items = canvas->MutableFind("items");
  if (items == nullptr) return;
  std::vector<std::string> cards;
  for (const Json& item : items->items()) {
    if (!IsCanvasRecord(item)) cards.emplace_back(item["id"].AsString());
  }
  const Json author = Json::Object({{"name", "Me"}});
  for (size_t i = 0; i < cards.size() && *left > 0; i += 3, --*left) {
    const int64_t at = 1'700'000'000'000 + *left * 1000;
    std::optional<Json> thread =
        AddThread(canvas, Point{10, 10}, "Why this?", author, cards[i], at, random);
    if (!thread) continue;
    Json* added = MutableThread(canvas, (*thread)["id"].AsString());
    if (added != nullptr) ReplyToThread(added, "Because.", author, at + 500, random);
  }
  items = canvas->MutableFind("items");
  for (Json& item : items->MutableItems()) {
    if (*left <= 0) return;
    if (IsCanvasRecord(item)) AddThreads(&item, left, random);
  }
}

void BM_AllThreads(benchmark::State& state) {
  static const Json* root = [] {
    auto* threaded = new Json(TheSpace().root);
    SeededRandom random(7);
    int left = kThreads;
    AddThreads(threaded, &left, &random);
    return threaded;
  }();
  size_t count = 0;
  for (auto _ : state) {
    std::vector<ThreadEntry> threads = AllThreads(*root);
    count = threads.size();
    benchmark::DoNotOptimize(threads.data());
  }
  state.counters["threads"] = static_cast<double>(count);
}
BENCHMARK(BM_AllThreads)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvane::bench
