/*
 * Encodes and decodes standard padded base64 with the 64-symbol alphabet and a 256-entry reverse
 * table built at compile time. Encoding packs each 3 input bytes into 24 bits and writes four
 * 6-bit symbols, then pads a 1- or 2-byte tail with "=". Decoding checks the length, counts the
 * trailing padding, and feeds 6 bits per symbol into an accumulator, emitting a byte whenever 8
 * bits are held. It rejects any symbol outside the table and any nonzero bits left over.
 */
#include "engine/core/base64.h"

#include <array>
#include <cstdint>

namespace orvane {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte not in the alphabet maps to -1, "=" included. An "=" that falls inside the body is
// therefore reported as an invalid symbol (61).
constexpr auto kDecode = [] {
  std::array<int8_t, 256> t{};
  t.fill(-1);
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}();

Status Invalid(std::string msg) { return InvalidArgument(std::move(msg)); }
}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  // Four symbols per started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8 characters,
  // and 0 bytes give "".
  out.resize((bytes.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size(), o = 0, i = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = kAlphabet[v & 63];
  }
  // A single leftover byte yields two symbols (its top 6 bits, then its low 2 bits followed by
  // four zero bits) and "==". For example, "f" becomes "Zg==".
  if (n - i == 1) {
    uint32_t v = uint32_t{p[i]} << 16;
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = '=';
    out[o++] = '=';
  } else if (n - i == 2) {
    uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8);
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = '=';
  }
  return out;
}

Result<std::string> Base64Decode(std::string_view text) {
  // Unpadded input such as "Zg" fails here, before any symbol is read.
  if (text.size() % 4 != 0) return Invalid("Invalid input length");
  size_t pad = 0;
  // text.size() is at least 4 here, so text[size - 2] exists. Only "=" at the very end counts as
  // padding, so "Z===" keeps an "=" at offset 1 in the body and fails there.
  if (!text.empty() && text.back() == '=') pad = (text[text.size() - 2] == '=') ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  const size_t body = text.size() - pad;
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < body; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    int8_t v = kDecode[c];
    if (v < 0) {
      return Invalid("Invalid symbol " + std::to_string(c) + ", offset " + std::to_string(i) + ".");
    }
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    // After two symbols, bits is 12: one byte is emitted and 4 bits remain, to be joined by the
    // next symbol.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // The bits left after the last byte must be zero, so only one text decodes to each byte string.
  // "Zh==" leaves 4 nonzero bits and is rejected, naming its last body symbol.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    size_t last = body - 1;
    return Invalid("Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[last])) +
                   ", offset " + std::to_string(last) + ".");
  }
  return out;
}

}  // namespace orvane
