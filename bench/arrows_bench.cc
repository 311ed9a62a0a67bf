// Arrows following a moved card: one card that 50 arrows and 50 connections are bound to,
// among N cards on one canvas, moved as canvas.moveItems moves it.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "engine/canvas/arrows.h"
#include "engine/canvas/card_limits.h"
#include "engine/canvas/connections.h"
#include "engine/canvas/items.h"
#include "engine/core/event_loop.h"
#include "engine/core/random.h"
#include "engine/storage/document.h"
#include "engine/storage/document_store.h"

namespace orvane::bench {
namespace {

constexpr int kBound = 50;  // arrows, and connections, bound to the hub card

Point GridPosition(int i) {
  constexpr int kColumns = 100;
  return Point{static_cast<double>(i % kColumns) * 300, static_cast<double>(i / kColumns) * 300};
}

// A root canvas of `cards` stickies (200 x 200) on a grid, the hub card in the middle of the
// list; 50 arrows drawn afterwards from the hub to 50 other cards, bound at both ends, and 50
// connections from the hub to 50 more.
Json HubDocument(int cards, std::string* hub_id) {
  SeededRandom random(42);
  Json root = CreateRootCanvas("Home");
  std::vector<std::string> ids;
  for (int i = 0; i < cards; ++i) {
    ItemOptions o;
    o.id = "c" + std::to_string(i);
    o.type = "sticky";
    o.position = GridPosition(i);
    o.data = Json::Object({{"text", "card"}, {"color", "yellow"}, {"style", "classic"}});
    root.MutableFind("items")->PushBack(*CreateItem(o, &random));
    ids.push_back(*o.id);
  }
  const int hub = cards / 2;
  *hub_id = ids[hub];
  const Point from{GridPosition(hub).x + 100, GridPosition(hub).y + 100};
  for (int k = 1; k <= kBound; ++k) {
    const Point to{GridPosition(k).x + 100, GridPosition(k).y + 150};
    AddArrow(&root, from, to, ArrowStyle{}, std::nullopt, &random);
    Connect(&root, {*hub_id, ids[kBound + k], std::nullopt, std::nullopt}, &random);
  }
  return CreateDocument(std::move(root), &random, "bench");
}

// Moving the hub card back and forth by 40 units. Modes:
//   0  the move and RerouteArrows, finding the arrows by a walk over every item;
//   1  the same with an ArrowIndex kept between moves, as the canvas commands keep one;
//   2  the whole edit of canvas.moveItems (without the command table's argument check), with
//      the index: loose arrows bound, the card moved, the arrows bound to it re-routed, moved
//      arrows re-bound, the changed cards checked against the canvas bounds.
// Each move goes through the document store, whose snapshot the session and the undo history
// hold (so the edit copies the canvas's items list instead of changing it in place).
void BM_MoveHubCard(benchmark::State& state) {
  std::string hub;
  const Json document = HubDocument(static_cast<int>(state.range(0)), &hub);
  const Point at = GridPosition(static_cast<int>(state.range(0)) / 2);
  const int64_t mode = state.range(1);
  ManualClock clock;
  EventLoop loop(&clock);
  DocumentStore store(&loop, document);
  ArrowIndex index;
  ArrowIndex* arrows = mode == 0 ? nullptr : &index;
  double y = 0;
  Json held;
  size_t rerouted = 0;
  for (auto _ : state) {
    y = y == 0 ? 40 : 0;
    store.Update([&](Json& doc) {
      Json* canvas = doc.MutableFind("root");
      const Json before = *canvas;
      std::map<std::string, Point, std::less<>> positions{{hub, Point{at.x, at.y + y}}};
      std::vector<std::string> moved;
      if (mode == 2) BindLooseArrows(canvas, arrows);
      ApplyPositions(canvas, positions, std::nullopt, &moved);
      rerouted = RerouteArrows(canvas, moved, arrows).size();
      if (mode == 2) {
        RebindArrows(canvas, moved, ArrowEnds{}, moved);
        benchmark::DoNotOptimize(CheckCanvasWrite(before, *canvas).ok());
      }
    });
    held = store.Snapshot();
    benchmark::DoNotOptimize(held.identity());
  }
  loop.RunUntilIdle();
  if (rerouted != kBound) state.SkipWithError("the arrows did not follow the card");
  state.counters["arrows_rerouted"] = static_cast<double>(rerouted);
}
BENCHMARK(BM_MoveHubCard)
    ->ArgsProduct({{1000, 10000}, {0, 1, 2}})
    ->ArgNames({"cards", "mode"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvane::bench
