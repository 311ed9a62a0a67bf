// Randomness for ids. The engine takes a Random* so tests can make ids repeatable.
//
// Thread-safety: SecureRandom is safe from any thread. SeededRandom is not thread-safe.
#ifndef ORVANE_ENGINE_CORE_RANDOM_H_
#define ORVANE_ENGINE_CORE_RANDOM_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

class Random {
 public:
  virtual ~Random() = default;
  // Fills `out` with `n` random bytes.
  virtual void Fill(uint8_t* out, size_t n) = 0;
};

// The operating system's cryptographically secure generator (getrandom).
class SecureRandom final : public Random {
 public:
  void Fill(uint8_t* out, size_t n) override;
  static SecureRandom* Get();
};

// A repeatable generator for tests and benchmarks (not secure).
class SeededRandom final : public Random {
 public:
  explicit SeededRandom(uint64_t seed) : state_(seed ? seed : 0x9e3779b97f4a7c15ULL) {}
  void Fill(uint8_t* out, size_t n) override;
  uint64_t Next();

 private:
  uint64_t state_;
};

// A version 4 UUID in canonical lower-case form, e.g. "1b4e28ba-2fa1-4d2f-883f-0016d3cca427".
std::string NewUuid(Random* random = SecureRandom::Get());

// The canonical text of the version 4 UUID made of 16 random bytes (their version and variant
// bits replaced): NewUuid of a generator that yields these bytes. For callers that make many
// ids from one draw of random bytes. REQUIRES: `bytes` points at 16 bytes.
std::array<char, 36> UuidFromBytes(const uint8_t* bytes);

// Whether `s` is a UUID in canonical lower-case form (any version).
bool IsCanonicalUuid(std::string_view s);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CORE_RANDOM_H_
