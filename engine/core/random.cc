#include "engine/core/random.h"

#include <sys/random.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace orvane {

void SecureRandom::Fill(uint8_t* out, size_t n) {
  while (n > 0) {
    ssize_t got = getrandom(out, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Without a secure source, ids could collide or be guessed: not recoverable.
      std::abort();
    }
    out += got;
    n -= static_cast<size_t>(got);
  }
}

SecureRandom* SecureRandom::Get() {
  static SecureRandom random;
  return &random;
}

uint64_t SeededRandom::Next() {
  // splitmix64
  uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

void SeededRandom::Fill(uint8_t* out, size_t n) {
  while (n > 0) {
    uint64_t v = Next();
    // The value's bytes from the lowest up, eight at a time where the machine stores them so.
    if (std::endian::native == std::endian::little && n >= 8) {
      std::memcpy(out, &v, 8);
      out += 8;
      n -= 8;
      continue;
    }
    for (int i = 0; i < 8 && n > 0; ++i, --n) {
      *out++ = static_cast<uint8_t>(v >> (8 * i));
    }
  }
}

std::string NewUuid(Random* random) {
  uint8_t b[16];
  random->Fill(b, sizeof b);
  const std::array<char, 36> text = UuidFromBytes(b);
  return std::string(text.data(), text.size());
}

std::array<char, 36> UuidFromBytes(const uint8_t* bytes) {
  static const char kHex[] = "0123456789abcdef";
  // Where each byte's two digits go: the dashes sit at 8, 13, 18 and 23.
  static constexpr uint8_t kAt[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
  uint8_t b[16];
  std::memcpy(b, bytes, 16);
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::array<char, 36> out;
  out[8] = out[13] = out[18] = out[23] = '-';
  for (int i = 0; i < 16; ++i) {
    out[kAt[i]] = kHex[b[i] >> 4];
    out[kAt[i] + 1] = kHex[b[i] & 15];
  }
  return out;
}

bool IsCanonicalUuid(std::string_view s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < 36; ++i) {
    char c = s[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

}  // namespace orvane
