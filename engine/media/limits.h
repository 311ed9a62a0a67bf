// Bounds on the work one media job may do on untrusted bytes.
//
// Every decoder in this folder reads the picture's or video's declared size from its header and
// refuses anything above kMaxPixels before allocating a frame: a 50 KB PNG can declare
// 20000 × 20000 pixels (1.6 GB of RGBA), and nothing decodes it. 100 megapixels covers the
// largest phone and camera photos in common use (108 MP sensors write 12000 × 9000 or binned
// 12 MP files); one full RGBA frame at the limit is 400 MB, and JPEG thumbnails are decoded at
// a reduced scale, so a thumbnail job stays far below that.
//
// Time: each job carries a Deadline. Video decoding checks it through libavformat's interrupt
// callback and between packets (8 s, as for the interface's own video previews); JPEG
// decoding through libjpeg's progress monitor, between rows and scans (which also refuses a
// progressive JPEG of more than 500 scans). libpng's simplified reader, libwebp, libheif 1.15
// and poppler-cpp offer no cancellation hook: those pictures and PDF pages are bounded by
// their pixel count, and the deadline is checked between the stages of a job (read header,
// decode, resize, encode).
//
// Thread-safety: plain values.
#ifndef ORVANE_ENGINE_MEDIA_LIMITS_H_
#define ORVANE_ENGINE_MEDIA_LIMITS_H_

#include <chrono>
#include <cstdint>

namespace orvane::media {

inline constexpr int64_t kMaxPixels = 100'000'000;

// A point in time after which a job gives up. Uses the steady clock: jobs run on worker
// threads, away from the engine loop's injected clock.
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;
  // No limit.
  Deadline() : at_(Clock::time_point::max()) {}
  static Deadline In(std::chrono::milliseconds ms) { return Deadline(Clock::now() + ms); }
  static Deadline At(Clock::time_point at) { return Deadline(at); }

  bool Passed() const { return Clock::now() >= at_; }

 private:
  explicit Deadline(Clock::time_point at) : at_(at) {}
  Clock::time_point at_;
};

}  // namespace orvane::media

#endif  // ORVANE_ENGINE_MEDIA_LIMITS_H_
