// Assets and their previews: storing a large file, a photo's thumbnail, a long PDF's first
// page. Fixtures are made on the spot by engine/media/testing_media.h.
//
// `put` runs against the SQL service in a temporary directory with the storage thread of the
// program (a WorkerThread) and is timed from the call to its reply on the engine loop.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "engine/core/event_loop.h"
#include "engine/core/test_dir.h"
#include "engine/core/worker_thread.h"
#include "engine/media/pdf_preview.h"
#include "engine/media/picture.h"
#include "engine/media/testing_media.h"
#include "engine/storage/asset_store.h"
#include "engine/storage/sql_workspace_store.h"
#include "host/db/sql_service.h"
#include "host/db/sql_service_bridge.h"
#include "host/lib/allocator.h"

namespace orvane {
namespace {

namespace mt = media::testing;

// As the program does at start (host/lib/main.cc), so `put` is measured as it runs there.
const bool kAllocatorReady = [] {
  ReserveAllocatorMemory();
  return true;
}();

void RunUntil(EventLoop& loop, const bool& done) {
  while (!done) {
    loop.RunUntilIdle();
    if (!done) std::this_thread::yield();
  }
}

// `put` of a 20 MB file: SHA-256, the existence check and the insert, in one transaction.
void BM_Put20MB(benchmark::State& state) {
  TestDir dir;
  SqlService service([&dir] { return Result<std::string>(dir.path()); });
  auto bridge = std::make_shared<SqlServiceBridge>(&service, std::nullopt);
  EventLoop loop;
  auto io = std::make_unique<WorkerThread>();
  std::shared_ptr<WorkspaceStorage> storage;
  {
    bool done = false;
    SqlWorkspaceStore::Open(bridge, io.get(), &loop,
                            [&](Result<std::unique_ptr<SqlWorkspaceStore>> opened) {
                              if (opened.ok()) storage = std::move(opened).value();
                              done = true;
                            });
    RunUntil(loop, done);
  }
  if (storage == nullptr) {
    state.SkipWithError("the store did not open");
    return;
  }
  AssetStore assets(storage, SystemClock::Get());
  std::string file(20 << 20, '\0');
  std::mt19937_64 random(7);
  for (size_t i = 0; i + 8 <= file.size(); i += 8) {
    const uint64_t v = random();
    std::memcpy(&file[i], &v, 8);
  }
  uint64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++n;
    std::memcpy(file.data(), &n, sizeof n);  // a new asset every time, not a duplicate
    std::string bytes = file;
    state.ResumeTiming();
    bool done = false;
    bool ok = false;
    assets.Put(std::move(bytes), "application/octet-stream", [&](Result<std::string> id) {
      ok = id.ok();
      done = true;
    });
    RunUntil(loop, done);
    if (!ok) state.SkipWithError("put failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (20 << 20));
  io.reset();
}
BENCHMARK(BM_Put20MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Thumbnail of a 4000 × 3000 photo-like JPEG (gradients with noise, quality 85: ~2.5 MB).
void BM_Thumbnail4000x3000Jpeg(benchmark::State& state) {
  const std::string jpeg = mt::JpegOf(mt::MakePixels(4000, 3000, 24), 85);
  state.counters["file_MB"] = static_cast<double>(jpeg.size()) / 1e6;
  for (auto _ : state) {
    Result<std::optional<media::EncodedPicture>> thumb = media::MakeThumbnail(jpeg, "image/jpeg");
    if (!thumb.ok() || !thumb->has_value()) state.SkipWithError("no thumbnail");
    benchmark::DoNotOptimize(thumb);
  }
}
BENCHMARK(BM_Thumbnail4000x3000Jpeg)->Unit(benchmark::kMillisecond);

// PNG of the same size, for comparison (no reduced-scale decoding for PNG).
void BM_Thumbnail4000x3000Png(benchmark::State& state) {
  const std::string png = mt::PngOf(mt::MakePixels(4000, 3000, 24));
  for (auto _ : state) {
    Result<std::optional<media::EncodedPicture>> thumb = media::MakeThumbnail(png, "image/png");
    if (!thumb.ok() || !thumb->has_value()) state.SkipWithError("no thumbnail");
    benchmark::DoNotOptimize(thumb);
  }
}
BENCHMARK(BM_Thumbnail4000x3000Png)->Unit(benchmark::kMillisecond);

// First-page preview of a 100-page PDF (letter pages, text and a shape on each).
void BM_PdfPreview100Pages(benchmark::State& state) {
  const std::string pdf = mt::MakePdf(std::vector<mt::PdfPage>(100, mt::PdfPage{}));
  for (auto _ : state) {
    Result<media::PdfPreviewResult> preview = media::PdfPreview(pdf);
    if (!preview.ok() || preview->page_count != 100 || !preview->thumbnail.has_value()) {
      state.SkipWithError("no preview");
    }
    benchmark::DoNotOptimize(preview);
  }
}
BENCHMARK(BM_PdfPreview100Pages)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvane
