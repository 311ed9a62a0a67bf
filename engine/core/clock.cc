/*
 * Reads the system's wall clock and steady clock in milliseconds through std::chrono, offers one
 * shared SystemClock, and turns a millisecond time into a local "YYYY-MM-DD" key with localtime_r.
 */
#include "engine/core/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace orvane {

int64_t SystemClock::NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t SystemClock::MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

SystemClock* SystemClock::Get() {
  // A function-local static is built once, on first use, and that first build is thread-safe.
  static SystemClock clock;
  return &clock;
}

std::string LocalDayKey(int64_t ms) {
  // Floor division: a time before the epoch belongs to the second that starts before it.
  int64_t seconds = ms / 1000;
  // C++ division truncates toward zero. For ms = -1, that gives seconds 0 with remainder -1, so
  // seconds becomes -1, the second that holds the time.
  if (ms % 1000 < 0) --seconds;
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  // localtime_r returns null when the time cannot be converted, and a fixed key is returned then.
  if (localtime_r(&t, &local) == nullptr) return "0000-00-00";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return buf;
}

}  // namespace orvane
