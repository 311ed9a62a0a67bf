// Reading and writing the workspace record's JSON text.
#include <benchmark/benchmark.h>

#include "bench/workload.h"
#include "engine/core/json.h"
#include "engine/storage/document.h"

namespace orvane::bench {
namespace {

// What opening a space does with the stored record: parse it and check the document.
void BM_ParseRecord(benchmark::State& state) {
  const std::string& text = CachedRecordText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Result<Json> r = ParseJson(text);
    if (!r.ok()) state.SkipWithError(r.status().message().c_str());
    std::optional<Json> doc = FromWorkspaceRecord(*r);
    if (!doc || !IsValidDocument(*doc)) state.SkipWithError("the record is not a valid document");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_WriteRecord(benchmark::State& state) {
  const std::string& text = CachedRecordText(static_cast<int>(state.range(0)));
  Json record = *ParseJson(text);
  std::string out;
  WriteJson(record, &out);  // warm the buffer: saves reuse one buffer
  for (auto _ : state) {
    out.clear();  // the buffer is reused, as the session reuses it across saves
    WriteJson(record, &out);
    benchmark::DoNotOptimize(out.data());
  }
  if (out != text) state.SkipWithError("written text differs from the parsed text");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_ParseRecord)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRecord)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvane::bench
