// Writing JSON text as JSON.stringify writes it.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/json.h"
#include "engine/core/json_internal.h"

namespace orvane {

using json_internal::NeedsAttention;

namespace {
// 2^53: every integer up to it in magnitude is a double, so JavaScript holds it exactly.
constexpr int64_t kMaxExactInteger = int64_t{1} << 53;
}  // namespace

std::string Json::Dump() const {
  std::string out;
  WriteJson(*this, &out);
  return out;
}

void AppendJsNumber(double d, std::string* out) {
  if (!std::isfinite(d)) {
    out->append("null");
    return;
  }
  if (d == 0) {  // also -0, which JavaScript writes as "0"
    out->push_back('0');
    return;
  }
  char buf[40];
  // Integers below 2^53 print as themselves in both worlds: the common, fast case.
  if (std::abs(d) < 9007199254740992.0 && std::trunc(d) == d) {
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(d));
    out->append(buf, r.ptr);
    return;
  }
  // Shortest round-trip digits in scientific form: [-]d[.ddd]e(+|-)xx
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const char* p = buf;
  if (*p == '-') {
    out->push_back('-');
    ++p;
  }
  char digits[24];
  int k = 0;
  while (p < r.ptr && *p != 'e') {
    if (*p != '.') digits[k++] = *p;
    ++p;
  }
  int exp10 = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, exp10);
  const int n = exp10 + 1;  // value = 0.digits * 10^n
  if (k <= n && n <= 21) {
    out->append(digits, static_cast<size_t>(k));
    out->append(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out->append(digits, static_cast<size_t>(n));
    out->push_back('.');
    out->append(digits + n, static_cast<size_t>(k - n));
  } else if (-6 < n && n <= 0) {
    out->append("0.");
    out->append(static_cast<size_t>(-n), '0');
    out->append(digits, static_cast<size_t>(k));
  } else {
    out->push_back(digits[0]);
    if (k > 1) {
      out->push_back('.');
      out->append(digits + 1, static_cast<size_t>(k - 1));
    }
    out->push_back('e');
    out->push_back(n - 1 >= 0 ? '+' : '-');
    auto e = std::to_chars(buf, buf + sizeof buf, std::abs(n - 1));
    out->append(buf, e.ptr);
  }
}

namespace {

// 0: copy as is; 1: two-character escape; 2: \u00XX; 3: start of a multi-byte sequence.
constexpr auto kEscapeClass = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 2;
  t['\b'] = t['\f'] = t['\n'] = t['\r'] = t['\t'] = 1;
  t['"'] = t['\\'] = 1;
  for (int c = 0x80; c < 0x100; ++c) t[c] = 3;
  return t;
}();

// Length of the start of `s` that JSON.stringify writes as it is (no escape, no lone
// surrogate): all of `s` for most text.
size_t PlainPrefix(std::string_view s) {
  const auto* begin = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = begin + s.size();
  const auto* p = begin;
  // Short text (member names): its bytes in one word, padded with a plain letter.
  if (s.size() < 8) {
    uint64_t v = 0x6161616161616161ULL;
    if (!s.empty()) std::memcpy(&v, s.data(), s.size());
    if (!NeedsAttention(v)) return s.size();
  }
  while (p < end) {
    while (end - p >= 8) {
      uint64_t v;
      std::memcpy(&v, p, 8);
      if (NeedsAttention(v)) break;
      p += 8;
    }
    if (p >= end) break;
    const uint8_t cls = kEscapeClass[*p];
    if (cls != 0 && (cls != 3 || *p == 0xED)) break;
    ++p;
  }
  return static_cast<size_t>(p - begin);
}

// Appends the pieces, each string of `quoted` between double quotes: one resize of `out` and
// copies instead of a call per character. For text that needs no escape (PlainPrefix).
void AppendPlain(std::initializer_list<std::pair<std::string_view, bool>> pieces,
                 std::string* out) {
  size_t size = 0;
  for (const auto& [text, quoted] : pieces) size += text.size() + (quoted ? 2 : 0);
  const size_t at = out->size();
  out->resize(at + size);
  char* d = out->data() + at;
  for (const auto& [text, quoted] : pieces) {
    if (quoted) *d++ = '"';
    if (!text.empty()) std::memcpy(d, text.data(), text.size());
    d += text.size();
    if (quoted) *d++ = '"';
  }
}

bool IsPlain(std::string_view s) { return PlainPrefix(s) == s.size(); }

}  // namespace

void AppendJsonString(std::string_view s, std::string* out) {
  static const char kHex[] = "0123456789abcdef";
  if (IsPlain(s)) {
    AppendPlain({{s, true}}, out);
    return;
  }
  out->push_back('"');
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  const auto* run = p;
  while (p < end) {
    // Eight bytes at a time while none of them needs attention: most text is plain ASCII.
    while (end - p >= 8) {
      uint64_t v;
      std::memcpy(&v, p, 8);
      if (NeedsAttention(v)) break;
      p += 8;
    }
    if (p >= end) break;
    uint8_t cls = kEscapeClass[*p];
    if (cls == 0) {
      ++p;
      continue;
    }
    if (cls == 3) {
      // Generalised UTF-8 surrogate (ED A0..BF xx): written as JSON.stringify writes a lone
      // surrogate. Everything else is copied.
      if (*p == 0xED && end - p >= 3 && (p[1] & 0xE0) == 0xA0) {
        out->append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
        unsigned cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        out->append("\\u");
        out->push_back(kHex[(cp >> 12) & 15]);
        out->push_back(kHex[(cp >> 8) & 15]);
        out->push_back(kHex[(cp >> 4) & 15]);
        out->push_back(kHex[cp & 15]);
        p += 3;
        run = p;
        continue;
      }
      ++p;
      continue;
    }
    out->append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    if (cls == 1) {
      out->push_back('\\');
      switch (*p) {
        case '\b':
          out->push_back('b');
          break;
        case '\f':
          out->push_back('f');
          break;
        case '\n':
          out->push_back('n');
          break;
        case '\r':
          out->push_back('r');
          break;
        case '\t':
          out->push_back('t');
          break;
        default:
          out->push_back(static_cast<char>(*p));
          break;
      }
    } else {
      out->append("\\u00");
      out->push_back(kHex[*p >> 4]);
      out->push_back(kHex[*p & 15]);
    }
    ++p;
    run = p;
  }
  out->append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
  out->push_back('"');
}

void WriteJson(const Json& value, std::string* out) {
  switch (value.type()) {
    case Json::Type::kNull:
      out->append("null");
      return;
    case Json::Type::kBool:
      out->append(value.AsBool() ? "true" : "false");
      return;
    case Json::Type::kInt: {
      // Beyond 2^53 JavaScript holds the nearest double, and writes that.
      const int64_t i = value.AsInt();
      if (i < -kMaxExactInteger || i > kMaxExactInteger) {
        AppendJsNumber(static_cast<double>(i), out);
        return;
      }
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, i);
      out->append(buf, r.ptr);
      return;
    }
    case Json::Type::kDouble:
      AppendJsNumber(value.AsDouble(), out);
      return;
    case Json::Type::kString:
      AppendJsonString(value.AsString(), out);
      return;
    case Json::Type::kArray: {
      out->push_back('[');
      bool first = true;
      for (const Json& v : value.items()) {
        if (!first) out->push_back(',');
        first = false;
        WriteJson(v, out);
      }
      out->push_back(']');
      return;
    }
    case Json::Type::kObject: {
      out->push_back('{');
      bool first = true;
      for (const auto& [k, v] : value.members()) {
        const std::string_view comma = first ? "" : ",";
        first = false;
        if (!IsPlain(k)) {
          out->append(comma);
          AppendJsonString(k, out);
          out->push_back(':');
          WriteJson(v, out);
        } else if (v.is_string() && IsPlain(v.AsString())) {
          // The usual member, `,"key":"text"`, in one piece.
          AppendPlain({{comma, false}, {k, true}, {":", false}, {v.AsString(), true}}, out);
        } else {
          AppendPlain({{comma, false}, {k, true}, {":", false}}, out);
          WriteJson(v, out);
        }
      }
      out->push_back('}');
      return;
    }
  }
}

}  // namespace orvane
