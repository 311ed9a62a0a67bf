// Sections and folders: moving a section with 500 member cards as canvas.moveItems does it,
// and reading and filling a folder of 5,000 cards.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "engine/api/canvas_edit.h"
#include "engine/canvas/arrows.h"
#include "engine/canvas/card_limits.h"
#include "engine/canvas/folders.h"
#include "engine/canvas/items.h"
#include "engine/canvas/sections.h"
#include "engine/core/event_loop.h"
#include "engine/core/random.h"
#include "engine/storage/document.h"
#include "engine/storage/document_store.h"

namespace orvane::bench {
namespace {

constexpr int kMembers = 500;
constexpr int kFolderCards = 5000;

Json Sticky(const std::string& id, Point at, Random* random) {
  ItemOptions o;
  o.id = id;
  o.type = "sticky";
  o.position = at;
  o.data = Json::Object({{"text", "card"}, {"color", "yellow"}, {"style", "classic"}});
  return *CreateItem(o, random);
}

// A root canvas: one section holding 500 stickies on a 25 x 20 grid (fit or plain), then
// `others` stickies to its right (or, with `left`, to its left, where a card's position alone
// does not tell that it lies outside); the section is first in the list, as sections are.
Json SectionDocument(int others, bool fit, bool left) {
  SeededRandom random(42);
  Json root = CreateRootCanvas("Home");
  Json* items = root.MutableFind("items");
  ItemOptions s;
  s.id = "section";
  s.type = "section";
  s.position = Point{-40, -56};
  s.width = 25 * 240 + 40;
  s.height = 20 * 240 + 56;
  s.data = fit ? Json::Object({{"fit", true}}) : Json::Object();
  items->PushBack(*CreateItem(s, &random));
  for (int i = 0; i < kMembers; ++i) {
    items->PushBack(
        Sticky("m" + std::to_string(i), Point{(i % 25) * 240.0, (i / 25) * 240.0}, &random));
  }
  for (int i = 0; i < others; ++i) {
    items->PushBack(Sticky("c" + std::to_string(i),
                           Point{(left ? -40000 : 10000) + (i % 100) * 300.0, (i / 100) * 300.0},
                           &random));
  }
  return CreateDocument(std::move(root), &random, "bench");
}

// The section dragged back and forth by 40 units: the whole edit of canvas.moveItems (without
// the command table's argument check): loose arrows bound, member offsets taken, the section
// and its 500 members moved, arrows re-routed and re-bound, fit sections refreshed and the
// changed cards checked against the canvas bounds, through the document store whose snapshot
// the undo history holds.
void BM_MoveSectionWithMembers(benchmark::State& state) {
  const Json document =
      SectionDocument(static_cast<int>(state.range(0)), state.range(1) == 1, state.range(2) == 1);
  ManualClock clock;
  EventLoop loop(&clock);
  DocumentStore store(&loop, document);
  ArrowIndex arrows;
  SectionIndex sections;
  double y = -56;
  Json held;
  size_t moved_count = 0;
  for (auto _ : state) {
    y = y == -56 ? -16 : -56;
    store.Update([&](Json& doc) {
      Json* canvas = doc.MutableFind("root");
      const Json before = *canvas;
      BindLooseArrows(canvas, &arrows);
      std::map<std::string, Point, std::less<>> positions{{"section", Point{-40, y}}};
      const std::vector<std::string> named = {"section"};
      FollowSections(MemberOffsets((*canvas)["items"], named), &positions);
      std::vector<std::string> moved;
      ApplyPositions(canvas, positions, std::nullopt, &moved);
      RerouteArrows(canvas, moved, &arrows);
      RebindArrows(canvas, moved, ArrowEnds{}, moved);
      RefreshFitSections(canvas, &sections);
      benchmark::DoNotOptimize(CheckCanvasWrite(before, *canvas).ok());
      moved_count = moved.size();
    });
    held = store.Snapshot();
    benchmark::DoNotOptimize(held.identity());
  }
  loop.RunUntilIdle();
  if (moved_count != kMembers + 1) state.SkipWithError("the members did not follow");
  state.counters["moved"] = static_cast<double>(moved_count);
}
BENCHMARK(BM_MoveSectionWithMembers)
    ->ArgsProduct({{1000, 10000}, {0, 1}, {0, 1}})
    ->ArgNames({"other_cards", "fit", "left"})
    ->Unit(benchmark::kMicrosecond);

// What every canvas edit adds for fit sections on a canvas of N cards without any section: one
// look at each card's kind, or (with the index the canvas edits keep) at the changed card only.
void BM_RefreshWithoutSections(benchmark::State& state) {
  SeededRandom random(5);
  Json canvas = CreateRootCanvas("Home");
  for (int i = 0; i < state.range(0); ++i) {
    canvas.MutableFind("items")->PushBack(
        Sticky("c" + std::to_string(i), Point{(i % 100) * 300.0, (i / 100) * 300.0}, &random));
  }
  SectionIndex index;
  SectionIndex* sections = state.range(1) == 1 ? &index : nullptr;
  // Each edit gives the list a new node for one card, as a move of one card does.
  int i = 0;
  for (auto _ : state) {
    Json* items = canvas.MutableFind("items");
    Json& item = items->MutableAt(static_cast<size_t>(i++ % state.range(0)));
    item.Set("name", std::to_string(i));
    benchmark::DoNotOptimize(RefreshFitSections(&canvas, sections));
  }
}
BENCHMARK(BM_RefreshWithoutSections)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->ArgNames({"cards", "index"})
    ->Unit(benchmark::kMicrosecond);

// A folder of 5,000 cards (one in ten an image with a thumbnail, one in ten a folder).
Json FolderOf(int cards) {
  SeededRandom random(7);
  CanvasOptions options;
  options.id = "folder";
  options.name = "Big";
  Json folder = CreateCanvas(options, &random);
  Json* items = folder.MutableFind("items");
  for (int i = 0; i < cards; ++i) {
    const Point at{(i % 100) * 300.0, (i / 100) * 300.0};
    if (i % 10 == 3) {
      CanvasOptions sub;
      sub.name = "Sub " + std::to_string(i);
      sub.position = at;
      items->PushBack(CreateCanvas(sub, &random));
    } else if (i % 10 == 7) {
      ItemOptions o;
      o.type = "image";
      o.position = at;
      o.data = Json::Object({{"assetId", "a"}, {"thumbnailId", "t"}});
      items->PushBack(*CreateItem(o, &random));
    } else {
      items->PushBack(Sticky("s" + std::to_string(i), at, &random));
    }
  }
  return folder;
}

// What canvas.folderPreview computes for a folder card: count, sheets and peek.
void BM_FolderPreview(benchmark::State& state) {
  Json root = CreateRootCanvas("Home");
  root.MutableFind("items")->PushBack(FolderOf(kFolderCards));
  size_t peeked = 0;
  for (auto _ : state) {
    std::optional<FoundNode> found = FindCanvas(root, "folder");
    const Json& items = found->node["items"];
    benchmark::DoNotOptimize(FolderItemCount(found->node));
    benchmark::DoNotOptimize(FolderSheets(items).size());
    peeked = FolderPeekLayout(items).cards.size();
  }
  if (peeked != kPeekMaxCards) state.SkipWithError("the peek is not full");
}
BENCHMARK(BM_FolderPreview)->Unit(benchmark::kMicrosecond);

// Putting 5,000 cards into a new folder (canvas.putInFolder's edit), from a fresh copy of the
// root each time.
void BM_PutInNewFolder(benchmark::State& state) {
  const Json folder = FolderOf(kFolderCards);
  Json root = CreateRootCanvas("Home");
  root.Set("items", folder["items"]);
  std::vector<std::string> ids;
  for (const Json& item : root["items"].items()) ids.emplace_back(item["id"].AsString());
  SeededRandom random(3);
  size_t moved = 0;
  for (auto _ : state) {
    Json canvas = root;
    std::optional<Json> made = PutInNewFolder(&canvas, {ids, "Box", "Untitled"}, &random);
    moved = made ? FolderItemCount(*made) : 0;
    benchmark::DoNotOptimize(canvas.identity());
  }
  if (moved != static_cast<size_t>(kFolderCards)) state.SkipWithError("not every card moved");
}
BENCHMARK(BM_PutInNewFolder)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvane::bench
