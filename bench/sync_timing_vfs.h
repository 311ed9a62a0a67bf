// A SQLite VFS that forwards everything to the default one and adds up the time spent in
// xSync (fsync and the directory sync around it), so that benchmarks can report how much of
// a commit is the disk's flush.
//
// Install it before the first database opens: connections opened earlier keep the VFS they
// were opened with. Files opened through it count on every thread.
#ifndef ORVANE_BENCH_SYNC_TIMING_VFS_H_
#define ORVANE_BENCH_SYNC_TIMING_VFS_H_

#include <cstdint>

namespace orvane::bench {

// Registers the timing VFS as SQLite's default (once per process; later calls do nothing).
// Returns false when SQLite has no default VFS to wrap or the registration failed.
bool InstallSyncTimingVfs();

struct SyncTotals {
  int64_t calls = 0;
  int64_t nanos = 0;
};

// Totals over every file since the process started.
SyncTotals SyncTotalsNow();

}  // namespace orvane::bench

#endif  // ORVANE_BENCH_SYNC_TIMING_VFS_H_
