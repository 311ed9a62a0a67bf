/*
 * Wraps SQLite's default VFS in a forwarding VFS. SQLite allocates szOsFile bytes for each file.
 * Open puts a TimedFile header at the start and the real VFS's file at kRealOffset. Each io method
 * then goes back through Real and M to the same method of the real file. Only Sync does more: it
 * times the real call and adds it to two atomic totals, which SyncTotalsNow reads. Install copies
 * the real VFS's limits and registers the wrapper as the default, and InstallSyncTimingVfs runs it
 * once per process.
 */
#include "bench/sync_timing_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>

namespace orvane::bench {
namespace {

// Sync adds to these from any thread with relaxed atomics. The two are updated separately, so a
// reader may see a call counted before its time has been added.
std::atomic<int64_t> g_sync_calls{0};
std::atomic<int64_t> g_sync_nanos{0};

// Install sets this before the wrapper is registered, and every forwarder calls the same method on
// it.
sqlite3_vfs* g_real = nullptr;  // the VFS every call goes on to
// Static storage, because SQLite keeps the pointer passed to sqlite3_vfs_register for as long as
// the VFS is registered.
sqlite3_vfs g_timing{};         // ours, registered as the default

// What SQLite allocates for a file opened through us: this struct, then (at kRealOffset)
// the real VFS's file. `methods` is this file's copy of the real io methods, with every
// entry replaced by one that unwraps the file.
struct TimedFile {
  sqlite3_file base;  // first: SQLite sees a TimedFile as a sqlite3_file
  sqlite3_io_methods methods;
  // Points into the same allocation, kRealOffset bytes past its start; Open sets it before calling
  // the real xOpen.
  sqlite3_file* real;
};

// sizeof(TimedFile) rounded up to a multiple of the strictest fundamental alignment, so the real
// file starts aligned. For example, a size of 180 with alignment 16 gives (180 + 15) / 16 * 16 =
// 192.
constexpr size_t kRealOffset = (sizeof(TimedFile) + alignof(std::max_align_t) - 1) /
                               alignof(std::max_align_t) * alignof(std::max_align_t);

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<TimedFile*>(file)->real; }
// Reads the real file's own method table, not the wrapped copy, so a forwarder reaches the real
// implementation and never calls itself.
const sqlite3_io_methods* M(sqlite3_file* file) { return Real(file)->pMethods; }

// --- io methods ---

int Close(sqlite3_file* f) { return M(f)->xClose(Real(f)); }
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
  return M(f)->xRead(Real(f), buf, n, off);
}
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
  return M(f)->xWrite(Real(f), buf, n, off);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return M(f)->xTruncate(Real(f), size); }
// Times only the real call. The result code is returned unchanged, and a failed sync is counted
// and timed like a successful one.
int Sync(sqlite3_file* f, int flags) {
  const auto start = std::chrono::steady_clock::now();
  int rc = M(f)->xSync(Real(f), flags);
  const auto took = std::chrono::steady_clock::now() - start;
  g_sync_nanos.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count(),
                         std::memory_order_relaxed);
  g_sync_calls.fetch_add(1, std::memory_order_relaxed);
  return rc;
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return M(f)->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return M(f)->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return M(f)->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return M(f)->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return M(f)->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return M(f)->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return M(f)->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return M(f)->xShmMap(Real(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return M(f)->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { M(f)->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int delete_flag) { return M(f)->xShmUnmap(Real(f), delete_flag); }
int Fetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) {
  return M(f)->xFetch(Real(f), off, n, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return M(f)->xUnfetch(Real(f), off, p); }

// The real methods with every entry the real file has replaced by its forwarder; entries of
// versions the real file does not reach stay empty.
sqlite3_io_methods WrapMethods(const sqlite3_io_methods& real) {
  sqlite3_io_methods m{};
  m.iVersion = real.iVersion;
  // A real method that is null stays null instead of becoming a forwarder that would call through
  // a null pointer.
  m.xClose = real.xClose ? Close : nullptr;
  m.xRead = real.xRead ? Read : nullptr;
  m.xWrite = real.xWrite ? Write : nullptr;
  m.xTruncate = real.xTruncate ? Truncate : nullptr;
  m.xSync = real.xSync ? Sync : nullptr;
  m.xFileSize = real.xFileSize ? FileSize : nullptr;
  m.xLock = real.xLock ? Lock : nullptr;
  m.xUnlock = real.xUnlock ? Unlock : nullptr;
  m.xCheckReservedLock = real.xCheckReservedLock ? CheckReservedLock : nullptr;
  m.xFileControl = real.xFileControl ? FileControl : nullptr;
  m.xSectorSize = real.xSectorSize ? SectorSize : nullptr;
  m.xDeviceCharacteristics = real.xDeviceCharacteristics ? DeviceCharacteristics : nullptr;
  if (real.iVersion >= 2) {
    m.xShmMap = real.xShmMap ? ShmMap : nullptr;
    m.xShmLock = real.xShmLock ? ShmLock : nullptr;
    m.xShmBarrier = real.xShmBarrier ? ShmBarrier : nullptr;
    m.xShmUnmap = real.xShmUnmap ? ShmUnmap : nullptr;
  }
  if (real.iVersion >= 3) {
    m.xFetch = real.xFetch ? Fetch : nullptr;
    m.xUnfetch = real.xUnfetch ? Unfetch : nullptr;
  }
  return m;
}

// --- VFS methods ---

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  auto* timed = reinterpret_cast<TimedFile*>(file);
  timed->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
  // Cleared first so that, after the call, a non-null pointer shows the real VFS set up a file
  // that needs closing.
  timed->real->pMethods = nullptr;
  int rc = g_real->xOpen(g_real, name, timed->real, flags, out_flags);
  // A real file with methods must be closed even when the open failed: SQLite calls our
  // xClose exactly when our pMethods is set.
  if (timed->real->pMethods != nullptr) {
    // Each file gets its own copy, built from the table its real file was given, not from a table
    // shared by the VFS.
    timed->methods = WrapMethods(*timed->real->pMethods);
    timed->base.pMethods = &timed->methods;
  } else {
    timed->base.pMethods = nullptr;
  }
  return rc;
}
// The VFS-level forwarders ignore the wrapper pointer SQLite passes and give g_real to the real
// method, which expects its own object.
int Delete(sqlite3_vfs*, const char* name, int sync_dir) {
  return g_real->xDelete(g_real, name, sync_dir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_real->xAccess(g_real, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_real->xFullPathname(g_real, name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void DlError(sqlite3_vfs*, int n, char* out) { g_real->xDlError(g_real, n, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return g_real->xDlSym(g_real, handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) { g_real->xDlClose(g_real, handle); }
int Randomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int Sleep(sqlite3_vfs*, int micros) { return g_real->xSleep(g_real, micros); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return g_real->xGetLastError(g_real, n, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return g_real->xCurrentTimeInt64(g_real, out);
}
int SetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
  return g_real->xSetSystemCall(g_real, name, call);
}
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs*, const char* name) {
  return g_real->xGetSystemCall(g_real, name);
}
const char* NextSystemCall(sqlite3_vfs*, const char* name) {
  return g_real->xNextSystemCall(g_real, name);
}

bool Install() {
  g_real = sqlite3_vfs_find(nullptr);
  if (g_real == nullptr) return false;
  sqlite3_vfs& v = g_timing;
  v.iVersion = g_real->iVersion;
  // Leaves room for both parts of a file. With a 192-byte header, SQLite allocates 192 plus the
  // real size for each open file, and Open splits that space at kRealOffset.
  v.szOsFile = static_cast<int>(kRealOffset) + g_real->szOsFile;
  v.mxPathname = g_real->mxPathname;
  v.zName = "orvane-sync-timing";
  v.pAppData = nullptr;
  v.xOpen = Open;
  v.xDelete = Delete;
  v.xAccess = Access;
  v.xFullPathname = FullPathname;
  // Optional entries are filled in only where the real VFS has them.
  v.xDlOpen = g_real->xDlOpen ? DlOpen : nullptr;
  v.xDlError = g_real->xDlError ? DlError : nullptr;
  v.xDlSym = g_real->xDlSym ? DlSym : nullptr;
  v.xDlClose = g_real->xDlClose ? DlClose : nullptr;
  v.xRandomness = Randomness;
  v.xSleep = Sleep;
  v.xCurrentTime = CurrentTime;
  v.xGetLastError = g_real->xGetLastError ? GetLastError : nullptr;
  // Entries of later versions stay zero from static initialisation unless the copied iVersion
  // covers them.
  if (g_real->iVersion >= 2) {
    v.xCurrentTimeInt64 = g_real->xCurrentTimeInt64 ? CurrentTimeInt64 : nullptr;
  }
  if (g_real->iVersion >= 3) {
    v.xSetSystemCall = g_real->xSetSystemCall ? SetSystemCall : nullptr;
    v.xGetSystemCall = g_real->xGetSystemCall ? GetSystemCall : nullptr;
    v.xNextSystemCall = g_real->xNextSystemCall ? NextSystemCall : nullptr;
  }
  return sqlite3_vfs_register(&g_timing, /*makeDflt=*/1) == SQLITE_OK;
}

}  // namespace

bool InstallSyncTimingVfs() {
  static std::once_flag once;
  static bool installed = false;
  // call_once makes concurrent first callers wait for a single Install. Its result is kept, so a
  // failed install is not retried and later calls keep returning false.
  std::call_once(once, [] { installed = Install(); });
  return installed;
}

// Each counter is read on its own, so the pair is not one consistent snapshot while syncs are
// running. The totals over a span are the difference between two reads.
SyncTotals SyncTotalsNow() {
  return {g_sync_calls.load(std::memory_order_relaxed),
          g_sync_nanos.load(std::memory_order_relaxed)};
}

}  // namespace orvane::bench
