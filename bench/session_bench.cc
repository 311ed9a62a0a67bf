// The editing session over a space's SQLite database, on the generated workspace of 10,000
// cards and 2,000 notes: opening it (load, validate, index), one edit to a committed save
// (with the time spent in fsync apart), an automatic version, and the memory an open session
// holds.
//
// Everything runs as in the program: the engine loop is an EventLoop on the system clock,
// driven from the benchmark thread, and the store's SQL runs on a WorkerThread. SQLite's
// default VFS is wrapped (sync_timing_vfs.h) so that every xSync is timed.
#include <benchmark/benchmark.h>
#include <mimalloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/sync_timing_vfs.h"
#include "bench/workload.h"
#include "engine/core/clock.h"
#include "engine/core/event_loop.h"
#include "engine/core/json.h"
#include "engine/core/status.h"
#include "engine/core/test_dir.h"
#include "engine/core/worker_thread.h"
#include "engine/storage/document.h"
#include "engine/storage/note_content.h"
#include "engine/storage/sql_workspace_store.h"
#include "engine/storage/versions.h"
#include "engine/storage/workspace_session.h"
#include "engine/storage/workspace_storage.h"
#include "engine/study/markdown_writer.h"
#include "host/db/sql_service.h"
#include "host/db/sql_service_bridge.h"

namespace orvane::bench {
namespace {

using Steady = std::chrono::steady_clock;

double Seconds(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

// 10,000 cards and (cards / 5) 2,000 notes.
const Workload& SessionWorkload() { return CachedWorkload(10000); }

// Resident set size of this process, from /proc/self/statm (pages).
int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size_pages = 0;
  int64_t resident_pages = 0;
  statm >> size_pages >> resident_pages;
  return resident_pages * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
}

// One space's database in a temporary data directory, the engine loop and the storage thread.
// Declaration order is destruction order reversed: the storage thread finishes its queue
// before the loop, the service and the directory go.
class Space {
 public:
  Space()
      : service_([this] { return Result<std::string>(dir_.path()); }),
        bridge_(std::make_shared<SqlServiceBridge>(&service_, std::nullopt)),
        io_(std::make_unique<WorkerThread>()) {}

  EventLoop& loop() { return loop_; }
  Executor* io() { return io_.get(); }
  const std::shared_ptr<SqlServiceBridge>& bridge() const { return bridge_; }

 private:
  TestDir dir_;
  SqlService service_;
  std::shared_ptr<SqlServiceBridge> bridge_;
  EventLoop loop_;
  std::unique_ptr<WorkerThread> io_;
};

// Runs the loop's tasks on this thread until `done` is set by one of them. Returns how many
// tasks ran.
size_t RunUntil(EventLoop& loop, const bool& done) {
  size_t ran = 0;
  while (!done) {
    ran += loop.RunUntilIdle();
    if (!done) std::this_thread::yield();
  }
  return ran;
}

Result<std::shared_ptr<SqlWorkspaceStore>> OpenStore(Space& space, Executor* io) {
  bool done = false;
  Result<std::shared_ptr<SqlWorkspaceStore>> out = InternalError("not opened");
  SqlWorkspaceStore::Open(space.bridge(), io, &space.loop(),
                          [&](Result<std::unique_ptr<SqlWorkspaceStore>> opened) {
                            if (opened.ok()) {
                              out = std::shared_ptr<SqlWorkspaceStore>(std::move(opened).value());
                            } else {
                              out = opened.status();
                            }
                            done = true;
                          });
  RunUntil(space.loop(), done);
  return out;
}

// Waits until the store's queue and the loop are both empty. A no-op transaction goes to the
// back of the queue; when nothing but its own reply ran on the loop meanwhile, no earlier reply
// can have queued more work behind it (a version's prune follows its first transaction that
// way).
void Settle(Space& space, WorkspaceStorage& storage) {
  for (;;) {
    bool done = false;
    storage.Transaction([](StorageTx&) { return Status::Ok(); }, [&](Status) { done = true; });
    if (RunUntil(space.loop(), done) <= 1) return;
  }
}

// Writes the workload's workspace record and notes into the space, from a storage thread of
// its own that ends here (so that its allocations are not what the session reuses later).
Status Prepare(Space& space, const Workload& w) {
  WorkerThread io;
  Result<std::shared_ptr<SqlWorkspaceStore>> store = OpenStore(space, &io);
  if (!store.ok()) return store.status();
  bool done = false;
  Status written;
  const Json record = ToWorkspaceRecord(w.document, SystemClock::Get()->NowMs());
  (*store)->Run<bool>(
      [&](StorageTx& tx) -> Result<bool> {
        ORVANE_RETURN_IF_ERROR(tx.PutWorkspaceRecord(record));
        ORVANE_RETURN_IF_ERROR(tx.PutNotes(w.notes));
        return true;
      },
      [&](Result<bool> r) {
        written = r.status();
        done = true;
      });
  RunUntil(space.loop(), done);
  return written;
}

struct OpenedSession {
  std::shared_ptr<SqlWorkspaceStore> storage;
  std::unique_ptr<WorkspaceSession> session;
};

// Opens a fresh store on the space's bridge and the session over it, as the program does
// when a space is shown.
Result<OpenedSession> OpenSession(Space& space) {
  Result<std::shared_ptr<SqlWorkspaceStore>> store = OpenStore(space, space.io());
  if (!store.ok()) return store.status();
  OpenedSession out{*store, nullptr};
  bool done = false;
  Status status;
  WorkspaceSession::Open(&space.loop(), out.storage, WorkspaceSessionOptions{},
                         [&](Result<std::unique_ptr<WorkspaceSession>> opened) {
                           if (opened.ok()) {
                             out.session = std::move(opened).value();
                           } else {
                             status = opened.status();
                           }
                           done = true;
                         });
  RunUntil(space.loop(), done);
  if (!status.ok()) return status;
  return out;
}

// Disposes the session without flushing, then lets its background work (note sweep, daily
// version) finish.
void CloseSession(Space& space, OpenedSession& opened) {
  bool done = false;
  opened.session->Dispose(false, [&] { done = true; });
  RunUntil(space.loop(), done);
  opened.session.reset();
  Settle(space, *opened.storage);
  opened.storage.reset();
}

// One card moved, as a canvas drag ends: a new snapshot of the path to the card.
void MoveCard(WorkspaceSession& session, const std::vector<size_t>& path, double x) {
  session.store().Update([&](Json& doc) {
    Json* card = MutableNodeAtPath(doc.MutableFind("root"), path);
    card->MutableFind("xynode")->MutableFind("position")->Set("x", x);
  });
}

// The committed undo step of that move: saved at once; waits until it is written.
Status CommitAndFlush(Space& space, WorkspaceSession& session) {
  session.OnHistoryStep();
  bool done = false;
  Status flushed;
  session.Flush([&](Status s) {
    flushed = std::move(s);
    done = true;
  });
  RunUntil(space.loop(), done);
  if (!flushed.ok()) return flushed;
  if (session.status().error.has_value()) return InternalError(*session.status().error);
  return Status::Ok();
}

std::optional<std::vector<size_t>> SampleCardPath(WorkspaceSession& session, const Workload& w) {
  std::optional<FoundNode> found =
      FindItem(session.store().document()["root"], w.sample_card_ids.back());
  if (!found) return std::nullopt;
  return found->path;
}

// --- Opening ---

// From a fresh store on the open database to the session's open callback: the schema check,
// loading and parsing the workspace record, validating it, and loading the notes index. The
// session's background work (note sweep, daily version) is left to finish outside the timing.
void BM_OpenSession(benchmark::State& state) {
  InstallSyncTimingVfs();
  const Workload& w = SessionWorkload();
  Space space;
  if (Status st = Prepare(space, w); !st.ok()) {
    state.SkipWithError(st.message().c_str());
    return;
  }
  // A first open takes the day's version, so that every timed open finds it taken.
  {
    Result<OpenedSession> first = OpenSession(space);
    if (!first.ok()) {
      state.SkipWithError(first.status().message().c_str());
      return;
    }
    CloseSession(space, *first);
  }
  for (auto _ : state) {
    const Steady::time_point start = Steady::now();
    Result<OpenedSession> opened = OpenSession(space);
    state.SetIterationTime(Seconds(Steady::now() - start));
    if (!opened.ok()) {
      state.SkipWithError(opened.status().message().c_str());
      break;
    }
    CloseSession(space, *opened);
  }
}

// A prepared database with an open session whose opening work (note sweep, daily version)
// has finished; on failure the benchmark is skipped with the error.
Result<OpenedSession> OpenSettled(benchmark::State& state, Space& space, const Workload& w) {
  Status st = Prepare(space, w);
  Result<OpenedSession> opened = st.ok() ? OpenSession(space) : Result<OpenedSession>(st);
  if (!opened.ok()) {
    state.SkipWithError(opened.status().message().c_str());
    return opened;
  }
  Settle(space, *opened->storage);
  return opened;
}

// --- One edit to a committed save ---

// One card moved, the undo step committed and the flush awaited: the new snapshot, the
// record's serialisation and the SQL transaction (WAL, synchronous FULL) with its fsyncs.
void BM_EditToCommittedSave(benchmark::State& state) {
  InstallSyncTimingVfs();
  const Workload& w = SessionWorkload();
  Space space;
  Result<OpenedSession> opened = OpenSettled(state, space, w);
  if (!opened.ok()) return;
  WorkspaceSession& session = *opened->session;
  std::optional<std::vector<size_t>> path = SampleCardPath(session, w);
  if (!path) {
    state.SkipWithError("sample card not found");
    return;
  }
  double x = 1e6;
  const SyncTotals before = SyncTotalsNow();
  for (auto _ : state) {
    MoveCard(session, *path, x += 1);
    if (Status st = CommitAndFlush(space, session); !st.ok()) {
      state.SkipWithError(st.message().c_str());
      break;
    }
  }
  const SyncTotals after = SyncTotalsNow();
  state.counters["fsync_ms"] = benchmark::Counter(
      static_cast<double>(after.nanos - before.nanos) / 1e6, benchmark::Counter::kAvgIterations);
  state.counters["fsyncs"] = benchmark::Counter(static_cast<double>(after.calls - before.calls),
                                                benchmark::Counter::kAvgIterations);
  CloseSession(space, *opened);
}

// --- A note saved from the editor ---

// A note of `count` blocks as the editor gives them: headings, paragraphs with styled text and
// links, nested list items, checklist items and code.
Json LongNote(int count) {
  auto text = [](std::string s, bool bold = false) {
    return Json::Object({{"type", "text"},
                         {"text", std::move(s)},
                         {"styles", bold ? Json::Object({{"bold", true}}) : Json::Object()}});
  };
  Json blocks = Json::Array();
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    Json content = Json::Array({text("Line " + n + " of the note, with "), text("bold", true),
                                text(" words and a link to "),
                                Json::Object({{"type", "link"},
                                              {"href", "https://example.com/" + n},
                                              {"content", Json::Array({text("a page")})}})});
    static constexpr const char* kTypes[] = {"paragraph",     "heading",   "bulletListItem",
                                             "checkListItem", "paragraph", "codeBlock"};
    const std::string type = kTypes[i % 6];
    Json props = Json::Object({{"textColor", "default"}, {"backgroundColor", "default"}});
    if (type == "heading") props.Set("level", 1 + i % 3);
    if (type == "checkListItem") props.Set("checked", i % 2 == 0);
    if (type == "codeBlock") {
      props = Json::Object({{"language", "cpp"}});
      content = Json::Array({text("int x = " + n + ";\nreturn x;")});
    }
    blocks.PushBack(Json::Object({{"id", "b" + n},
                                  {"type", type},
                                  {"props", props},
                                  {"content", content},
                                  {"children", Json::Array()}}));
  }
  return blocks;
}

// What notes.save does with a 2,000-block note, to the committed write: the blocks checked,
// written as Markdown, the plain text, links and preview derived, the record stored.
void BM_NoteSaveToCommittedWrite(benchmark::State& state) {
  InstallSyncTimingVfs();
  const Workload& w = SessionWorkload();
  Space space;
  Result<OpenedSession> opened = OpenSettled(state, space, w);
  if (!opened.ok()) return;
  WorkspaceSession& session = *opened->session;
  const Json blocks = LongNote(static_cast<int>(state.range(0)));
  const std::string id = w.sample_card_ids.front();
  int64_t markdown_bytes = 0;
  double loop_seconds = 0;
  const SyncTotals sync_before = SyncTotalsNow();
  for (auto _ : state) {
    const Steady::time_point start = Steady::now();
    if (Status st = CheckNoteBlocks(blocks); !st.ok()) {
      state.SkipWithError(st.message().c_str());
      break;
    }
    std::string markdown = BlocksToMarkdown(blocks);
    markdown_bytes = static_cast<int64_t>(markdown.size());
    bool done = false;
    Status saved;
    session.notes().Save(id, blocks, std::move(markdown), [&](Status s) {
      saved = std::move(s);
      done = true;
    });
    // What the command does on the engine loop before the write is queued.
    loop_seconds += Seconds(Steady::now() - start);
    RunUntil(space.loop(), done);
    if (!saved.ok()) {
      state.SkipWithError(saved.message().c_str());
      break;
    }
  }
  const SyncTotals sync_after = SyncTotalsNow();
  state.counters["markdown_kib"] = static_cast<double>(markdown_bytes) / 1024;
  state.counters["loop_ms"] =
      benchmark::Counter(loop_seconds * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["fsync_ms"] =
      benchmark::Counter(static_cast<double>(sync_after.nanos - sync_before.nanos) / 1e6,
                         benchmark::Counter::kAvgIterations);
  state.counters["fsyncs"] =
      benchmark::Counter(static_cast<double>(sync_after.calls - sync_before.calls),
                         benchmark::Counter::kAvgIterations);
  CloseSession(space, *opened);
}

// --- An automatic version ---

// Adds `count` automatic versions of the workload's state, a checkpoint delay apart and all
// older than now, as a long editing session leaves them; one transaction each.
Status AddOlderAutomaticVersions(Space& space, WorkspaceStorage& storage, const Workload& w,
                                 int count) {
  const int64_t now = SystemClock::Get()->NowMs();
  const Json root = w.document["root"];
  for (int i = count; i > 0; --i) {
    bool done = false;
    Status added;
    const int64_t created_at = now - i * kCheckpointDelayMs;
    storage.Transaction(
        [&](StorageTx& tx) -> Status {
          return AddVersionOfTx(tx, kVersionAuto, root, w.notes, created_at, std::nullopt).status();
        },
        [&](Status st) {
          added = std::move(st);
          done = true;
        });
    RunUntil(space.loop(), done);
    if (!added.ok()) return added;
  }
  return Status::Ok();
}

// TakeAutomaticVersion to its callback after one edit was saved (the edit and its save are
// not timed): reading the record and the notes of the tree's note cards, comparing with the
// newest version, adding the version, and the prune transaction. Every iteration must take a
// version. The argument is the number of automatic versions stored before: with as many as
// pruning keeps, every new version makes the prune delete one.
void BM_AutomaticVersion(benchmark::State& state) {
  InstallSyncTimingVfs();
  const Workload& w = SessionWorkload();
  Space space;
  Result<OpenedSession> opened = OpenSettled(state, space, w);
  if (!opened.ok()) return;
  WorkspaceSession& session = *opened->session;
  if (Status st =
          AddOlderAutomaticVersions(space, session.storage(), w, static_cast<int>(state.range(0)));
      !st.ok()) {
    state.SkipWithError(st.message().c_str());
    return;
  }
  std::optional<std::vector<size_t>> path = SampleCardPath(session, w);
  if (!path) {
    state.SkipWithError("sample card not found");
    return;
  }
  double x = 1e6;
  SyncTotals synced;
  for (auto _ : state) {
    MoveCard(session, *path, x += 1);
    if (Status st = CommitAndFlush(space, session); !st.ok()) {
      state.SkipWithError(st.message().c_str());
      break;
    }
    bool done = false;
    Result<std::optional<Json>> taken = InternalError("not run");
    const SyncTotals sync_start = SyncTotalsNow();
    const Steady::time_point start = Steady::now();
    TakeAutomaticVersion(session.storage(), SystemClock::Get()->NowMs(), std::nullopt,
                         [&](Result<std::optional<Json>> r) {
                           taken = std::move(r);
                           done = true;
                         });
    RunUntil(space.loop(), done);
    state.SetIterationTime(Seconds(Steady::now() - start));
    const SyncTotals sync_end = SyncTotalsNow();
    synced.calls += sync_end.calls - sync_start.calls;
    synced.nanos += sync_end.nanos - sync_start.nanos;
    if (!taken.ok()) {
      state.SkipWithError(taken.status().message().c_str());
      break;
    }
    if (!taken->has_value()) {
      state.SkipWithError("no version was taken");
      break;
    }
  }
  state.counters["fsync_ms"] = benchmark::Counter(static_cast<double>(synced.nanos) / 1e6,
                                                  benchmark::Counter::kAvgIterations);
  state.counters["fsyncs"] =
      benchmark::Counter(static_cast<double>(synced.calls), benchmark::Counter::kAvgIterations);
  CloseSession(space, *opened);
}

// --- Memory of the open session ---

// Resident set growth from just before opening to the open callback, against the JSON text
// of the workspace record and of all notes. The database is written from a storage thread
// that has ended by then, and mi_collect(true) takes the pages it left into this thread's
// heap, so the session's storage thread starts empty and cannot hide growth by reusing pages
// the setup touched. Buffers of the load that are free again at the callback (the record's
// text) but still resident count as growth.
void BM_SessionMemory(benchmark::State& state) {
  InstallSyncTimingVfs();
  const Workload& w = SessionWorkload();
  const int64_t workspace_bytes = static_cast<int64_t>(
      ToWorkspaceRecord(w.document, SystemClock::Get()->NowMs()).Dump().size());
  int64_t notes_bytes = 0;
  for (const Json& note : w.notes) notes_bytes += static_cast<int64_t>(note.Dump().size());
  Space space;
  if (Status st = Prepare(space, w); !st.ok()) {
    state.SkipWithError(st.message().c_str());
    return;
  }
  int64_t growth = 0;
  for (auto _ : state) {
    mi_collect(true);
    const int64_t before = ResidentBytes();
    Result<OpenedSession> opened = OpenSession(space);
    growth = ResidentBytes() - before;
    if (!opened.ok()) {
      state.SkipWithError(opened.status().message().c_str());
      break;
    }
    CloseSession(space, *opened);
  }
  constexpr double kMiB = 1024.0 * 1024.0;
  state.counters["workspace_json_mib"] = static_cast<double>(workspace_bytes) / kMiB;
  state.counters["notes_json_mib"] = static_cast<double>(notes_bytes) / kMiB;
  state.counters["rss_growth_mib"] = static_cast<double>(growth) / kMiB;
  state.counters["ratio"] =
      static_cast<double>(growth) / static_cast<double>(workspace_bytes + notes_bytes);
}

// The memory benchmark runs first, in the least used heap.
BENCHMARK(BM_SessionMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSession)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditToCommittedSave)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoteSaveToCommittedWrite)
    ->ArgName("blocks")
    ->Arg(2000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutomaticVersion)
    ->ArgName("older_versions")
    ->Arg(0)
    ->Arg(static_cast<int64_t>(kKeptAutomaticVersions))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvane::bench
