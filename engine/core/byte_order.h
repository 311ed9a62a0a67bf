// Fixed-width integers read from file headers, in either byte order.
//
// REQUIRES: `at` + the width is at most b.size(); callers check the length first.
// Thread-safety: pure functions.
#ifndef ORVANE_ENGINE_CORE_BYTE_ORDER_H_
#define ORVANE_ENGINE_CORE_BYTE_ORDER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvane {

inline uint32_t ByteAt(std::string_view b, size_t at) { return static_cast<unsigned char>(b[at]); }
inline uint16_t Le16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(ByteAt(b, at) | ByteAt(b, at + 1) << 8);
}
inline uint32_t Le32(std::string_view b, size_t at) {
  return ByteAt(b, at) | ByteAt(b, at + 1) << 8 | ByteAt(b, at + 2) << 16 | ByteAt(b, at + 3) << 24;
}
inline uint32_t Be32(std::string_view b, size_t at) {
  return ByteAt(b, at) << 24 | ByteAt(b, at + 1) << 16 | ByteAt(b, at + 2) << 8 | ByteAt(b, at + 3);
}

}  // namespace orvane

#endif  // ORVANE_ENGINE_CORE_BYTE_ORDER_H_
