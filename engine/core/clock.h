// Time for the engine: wall-clock milliseconds for records and a monotonic reading for
// timers. Tests inject a ManualClock and move it by hand.
//
// Thread-safety: SystemClock is safe from any thread; ManualClock is meant for the single
// test thread that drives the loop.
#ifndef ORVANE_ENGINE_CORE_CLOCK_H_
#define ORVANE_ENGINE_CORE_CLOCK_H_

#include <cstdint>
#include <string>

namespace orvane {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the Unix epoch (record time stamps).
  virtual int64_t NowMs() = 0;
  // Milliseconds on a clock that never goes back (timer deadlines).
  virtual int64_t MonotonicMs() = 0;
};

class SystemClock final : public Clock {
 public:
  int64_t NowMs() override;
  int64_t MonotonicMs() override;
  // A process-wide instance.
  static SystemClock* Get();
};

// Both readings start at `start_ms` and move only by Advance or Set.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t start_ms = 1'700'000'000'000) : now_(start_ms) {}
  int64_t NowMs() override { return now_; }
  int64_t MonotonicMs() override { return now_; }
  void Advance(int64_t ms) { now_ += ms; }
  void Set(int64_t ms) { now_ = ms; }

 private:
  int64_t now_;
};

// The local calendar date of `ms` (milliseconds since the Unix epoch) as "YYYY-MM-DD", month
// and day zero-padded, in the process's time zone (the TZ environment variable, else the
// system's). Days of records (versions) are keyed by it, so two times on the same local date
// give the same key. A time the C library cannot convert (years out of its range) gives
// "0000-00-00". Thread-safe (localtime_r); a change of TZ takes effect after tzset().
std::string LocalDayKey(int64_t ms);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CORE_CLOCK_H_
