// Reading JSON text as JSON.parse reads it.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/json_internal.h"

namespace orvane {

using json_internal::ArrayNode;
using json_internal::NeedsAttention;
using json_internal::ObjectNode;

// A single-pass recursive-descent reader. p_ moves forward through the text; each Parse* method
// either consumes one complete piece and returns true, or records an error through SetError and
// returns false, and every caller passes that false straight up.
class JsonParser {
 public:
  explicit JsonParser(std::string_view text)
      : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()) {}

  // The text must hold exactly one value, with white space allowed around it. For example, "1 2"
  // reads 1 and then fails at offset 2.
  Result<Json> Run() {
    SkipWs();
    Json v;
    if (!ParseValue(&v, 0)) return Fail();
    SkipWs();
    if (p_ != end_) {
      SetError("Unexpected character after the JSON value");
      return Fail();
    }
    return v;
  }

 private:
  // N counts bytes from the start of the text to the place where the first error was recorded.
  Status Fail() {
    return Status(ErrorKind::kParse, error_ + " at offset " + std::to_string(err_at_ - begin_));
  }
  // Only the first error and its position are kept, so callers that fail again while unwinding do
  // not overwrite the real cause. It returns false so that a failing path can be written as
  // `return SetError(...)`.
  bool SetError(const char* msg) {
    if (error_.empty()) {
      error_ = msg;
      err_at_ = p_;
    }
    return false;
  }

  void SkipWs() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // ParseValue has already stored the literal's value, so this only checks the bytes. For example,
  // "tru" fails here with its offset at the 't'.
  bool Literal(const char* word, size_t n) {
    if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0)
      return SetError("Invalid literal");
    p_ += n;
    return true;
  }

  // depth counts open containers: entering '[' or '{' adds one, and the limit is checked in
  // ParseArray and ParseObject. So 4096 nested arrays are read, and 4097 are refused.
  bool ParseValue(Json* out, int depth) {
    if (p_ >= end_) return SetError("Unexpected end of JSON input");
    switch (*p_) {
      case '{':
        return ParseObject(out, depth + 1);
      case '[':
        return ParseArray(out, depth + 1);
      case '"': {
        std::string_view s;
        if (!ParseString(&s)) return false;
        *out = Json(s);
        return true;
      }
      case 't':
        *out = Json(true);
        return Literal("true", 4);
      case 'f':
        *out = Json(false);
        return Literal("false", 5);
      case 'n':
        *out = Json();
        return Literal("null", 4);
      // Any other byte goes to ParseNumber, which reports "Unexpected character" when the byte
      // cannot start a number.
      default:
        return ParseNumber(out);
    }
  }

  // First q walks the number grammar to find where the number ends, and only then is it converted.
  // p_ stays at the start unless the fraction or exponent is malformed; in that case p_ moves to
  // the bad byte so the error offset points there.
  bool ParseNumber(Json* out) {
    const char* start = p_;
    const char* q = p_;
    if (q < end_ && *q == '-') ++q;
    if (q >= end_) return SetError("Invalid number");
    // A leading zero takes no more digits. "01" reads as 0, and the caller then fails on the '1'.
    if (*q == '0') {
      ++q;
    } else if (*q >= '1' && *q <= '9') {
      while (q < end_ && *q >= '0' && *q <= '9') ++q;
    } else {
      // A lone '-' followed by a non-digit is "Invalid number"; a byte that starts no number at
      // all is "Unexpected character".
      return SetError(start == q ? "Unexpected character" : "Invalid number");
    }
    bool integer = true;
    if (q < end_ && *q == '.') {
      integer = false;
      ++q;
      if (q >= end_ || *q < '0' || *q > '9') {
        p_ = q;
        return SetError("Invalid number");
      }
      while (q < end_ && *q >= '0' && *q <= '9') ++q;
    }
    if (q < end_ && (*q == 'e' || *q == 'E')) {
      integer = false;
      ++q;
      if (q < end_ && (*q == '+' || *q == '-')) ++q;
      if (q >= end_ || *q < '0' || *q > '9') {
        p_ = q;
        return SetError("Invalid number");
      }
      while (q < end_ && *q >= '0' && *q <= '9') ++q;
    }
    // from_chars into int64 fails on overflow, so "9223372036854775808" falls through to the
    // double path. "-0" reads as the integer 0.
    if (integer) {
      // Integers that fit int64 stay exact (the SQL service binds them as SQLite integers);
      // they are written back as JavaScript would write them (WriteJson).
      int64_t v = 0;
      auto r = std::from_chars(start, q, v);
      if (r.ec == std::errc() && r.ptr == q) {
        *out = Json(v);
        p_ = q;
        return true;
      }
    }
    double d = 0;
    auto r = std::from_chars(start, q, d);
    // Out-of-range values are sorted by the sign of the exponent. "1e999" becomes Infinity and
    // "-1e999" becomes -Infinity; "1e-999" becomes 0. A 400-digit integer has no exponent, so it
    // becomes Infinity.
    if (r.ec == std::errc::result_out_of_range) {
      // from_chars reports overflow and underflow alike; JavaScript gives Infinity or 0.
      bool neg = *start == '-';
      const char* e = start;
      while (e < q && *e != 'e' && *e != 'E') ++e;
      int exp_sign = (e + 1 < q && e[1] == '-') ? -1 : 1;
      d = exp_sign < 0 ? 0.0 : std::numeric_limits<double>::infinity();
      if (neg) d = -d;
    } else if (r.ec != std::errc()) {
      return SetError("Invalid number");
    }
    *out = Json(d);
    p_ = q;
    return true;
  }

  static int HexVal(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // p_ is already past the 'u'. On failure p_ is not moved, so the offset points at the first hex
  // digit.
  bool Hex4(unsigned* cp) {
    if (end_ - p_ < 4) return SetError("Bad Unicode escape");
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      int h = HexVal(p_[i]);
      if (h < 0) return SetError("Bad Unicode escape");
      v = v * 16 + static_cast<unsigned>(h);
    }
    p_ += 4;
    *cp = v;
    return true;
  }

  // Code points in the surrogate range take the three-byte branch. For example, 0xD800 becomes ED
  // A0 80.
  static void AppendUtf8(unsigned cp, std::string* s) {
    if (cp < 0x80) {
      s->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      s->push_back(static_cast<char>(0xC0 | (cp >> 6)));
      s->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      s->push_back(static_cast<char>(0xE0 | (cp >> 12)));
      s->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      s->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      s->push_back(static_cast<char>(0xF0 | (cp >> 18)));
      s->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      s->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      s->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // Length of a valid UTF-8 sequence at p (1..4), or 0 when invalid.
  static int Utf8SeqLen(const unsigned char* p, const unsigned char* end) {
    // The sequence is rejected when it is truncated, has a bad continuation byte, is overlong (C0
    // 80 decodes to 0, which is below 0x80), lies above 0x10FFFF or encodes a surrogate. 0x7F >> n
    // keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07.
    unsigned c = p[0];
    int n;
    unsigned min;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) {
      n = 2;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      n = 3;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      n = 4;
      min = 0x10000;
    } else {
      return 0;
    }
    if (end - p < n) return 0;
    unsigned cp = c & (0x7F >> n);
    for (int i = 1; i < n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return 0;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
  }

  // Reads a string literal at p_ ('"'). The result points into the input when the literal
  // has no escapes and valid UTF-8, else into scratch_.
  bool ParseString(std::string_view* out) {
    ++p_;  // opening quote
    const char* start = p_;
    // Fast scan: plain ASCII without escapes, eight bytes at a time first.
    while (end_ - p_ >= 8) {
      uint64_t v;
      std::memcpy(&v, p_, 8);
      if (NeedsAttention(v)) break;
      p_ += 8;
    }
    // A literal with no escapes, control bytes or non-ASCII bytes ends here as a view into the
    // input, with no copy.
    while (p_ < end_) {
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        *out = std::string_view(start, static_cast<size_t>(p_ - start));
        ++p_;
        return true;
      }
      if (c == '\\' || c < 0x20 || c >= 0x80) break;
      ++p_;
    }
    // From here on the result is built in scratch_. It is only valid until the next ParseString
    // call, so callers turn it into a Json or a std::string at once.
    scratch_.assign(start, p_);
    while (p_ < end_) {
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        *out = scratch_;
        return true;
      }
      // Raw control bytes are refused. The fast paths above break out to reach this check.
      if (c < 0x20) return SetError("Bad control character in string literal");
      if (c >= 0x80) {
        int n = Utf8SeqLen(reinterpret_cast<const unsigned char*>(p_),
                           reinterpret_cast<const unsigned char*>(end_));
        if (n == 0) {
          scratch_.append("\xEF\xBF\xBD");  // U+FFFD for an invalid byte
          ++p_;
        } else {
          scratch_.append(p_, static_cast<size_t>(n));
          p_ += n;
        }
        continue;
      }
      if (c != '\\') {
        scratch_.push_back(static_cast<char>(c));
        ++p_;
        continue;
      }
      ++p_;
      // A backslash at the very end of the text falls out of the loop and is reported as
      // "Unterminated string".
      if (p_ >= end_) break;
      char e = *p_++;
      switch (e) {
        case '"':
          scratch_.push_back('"');
          break;
        case '\\':
          scratch_.push_back('\\');
          break;
        case '/':
          scratch_.push_back('/');
          break;
        case 'b':
          scratch_.push_back('\b');
          break;
        case 'f':
          scratch_.push_back('\f');
          break;
        case 'n':
          scratch_.push_back('\n');
          break;
        case 'r':
          scratch_.push_back('\r');
          break;
        case 't':
          scratch_.push_back('\t');
          break;
        case 'u': {
          unsigned cp;
          if (!Hex4(&cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
            const char* save = p_;
            p_ += 2;
            unsigned lo;
            if (!Hex4(&lo)) return false;
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            } else {
              p_ = save;  // lone high surrogate; the next escape stands alone
            }
          }
          AppendUtf8(cp, &scratch_);  // lone surrogates as generalised UTF-8
          break;
        }
        default:
          // The step back puts the error offset on the escaped character itself.
          --p_;
          return SetError("Bad escaped character");
      }
    }
    return SetError("Unterminated string");
  }

  // Containers are parsed onto shared stacks and moved into exactly sized vectors at their
  // end: one allocation per container instead of one per growth step.
  bool ParseArray(Json* out, int depth) {
    if (depth > kMaxJsonDepth) return SetError("Nesting too deep");
    ++p_;
    // This array's children are item_stack_[base..]. Nested containers push above them and cut the
    // stack back to their own base before returning, so the range stays contiguous.
    const size_t base = item_stack_.size();
    SkipWs();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      *out = Json::Array();
      return true;
    }
    while (true) {
      SkipWs();
      Json v;
      if (!ParseValue(&v, depth)) return false;
      item_stack_.push_back(std::move(v));
      SkipWs();
      if (p_ >= end_) return SetError("Unexpected end of JSON input");
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == ']') {
        ++p_;
        break;
      }
      return SetError("Expected ',' or ']' after array element");
    }
    // The node is sized exactly, so EmplaceBack never grows it and the elements stay in the node's
    // own allocation.
    Json arr = Json::NewArray(item_stack_.size() - base);
    auto& items = static_cast<ArrayNode*>(arr.p_)->items;
    for (size_t i = base; i < item_stack_.size(); ++i) items.EmplaceBack(std::move(item_stack_[i]));
    item_stack_.resize(base);
    *out = std::move(arr);
    return true;
  }

  bool ParseObject(Json* out, int depth) {
    if (depth > kMaxJsonDepth) return SetError("Nesting too deep");
    ++p_;
    const size_t base = member_stack_.size();
    bool has_index_key = false;
    // Below 16 members, duplicate keys are found by a linear scan. At the first lookup with 16 or
    // more, seen is filled with every existing key, and from then on each new key is added to it.
    std::unordered_map<std::string, size_t> seen;  // only for large objects
    SkipWs();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      *out = Json::Object();
      return true;
    }
    while (true) {
      SkipWs();
      if (p_ >= end_ || *p_ != '"') return SetError("Expected a double-quoted property name");
      std::string_view key_view;
      if (!ParseString(&key_view)) return false;
      // The key is copied before ParseValue runs, because parsing a string value reuses scratch_,
      // which key_view may point into.
      std::string key(key_view);
      SkipWs();
      if (p_ >= end_ || *p_ != ':') return SetError("Expected ':' after property name");
      ++p_;
      SkipWs();
      Json value;
      if (!ParseValue(&value, depth)) return false;
      // A repeated key keeps its first position and takes the last value.
      const size_t count = member_stack_.size() - base;
      size_t dup = count;
      // For {"a":1,"b":2,"a":3}, dup is 0 for the second "a", so the result is a:3, b:2.
      if (count < 16) {
        for (size_t i = 0; i < count; ++i) {
          if (member_stack_[base + i].first == key) {
            dup = i;
            break;
          }
        }
      } else {
        if (seen.empty()) {
          for (size_t i = 0; i < count; ++i) seen.emplace(member_stack_[base + i].first, i);
        }
        auto it = seen.find(key);
        if (it != seen.end()) dup = it->second;
      }
      if (dup < count) {
        member_stack_[base + dup].second = std::move(value);
      } else {
        uint32_t ignored;
        // Only new keys are tested, and the sort below runs only when at least one key is an array
        // index.
        if (json_internal::IsArrayIndex(key, &ignored)) has_index_key = true;
        if (!seen.empty()) seen.emplace(key, count);
        member_stack_.emplace_back(std::move(key), std::move(value));
      }
      SkipWs();
      if (p_ >= end_) return SetError("Unexpected end of JSON input");
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == '}') {
        ++p_;
        break;
      }
      return SetError("Expected ',' or '}' after property value");
    }
    Json obj = Json::NewObject(member_stack_.size() - base);
    auto& members = static_cast<ObjectNode*>(obj.p_)->members;
    for (size_t i = base; i < member_stack_.size(); ++i) {
      members.EmplaceBack(std::move(member_stack_[i]));
    }
    member_stack_.resize(base);
    // Index keys move ahead of all others in numeric order, and the remaining keys keep their
    // insertion order because the sort is stable. For example, {"b":1,"10":2,"a":3,"2":4} becomes
    // "2", "10", "b", "a".
    if (has_index_key) {
      std::stable_sort(members.begin(), members.end(),
                       [](const Json::Member& a, const Json::Member& b) {
                         uint32_t ia = 0, ib = 0;
                         bool xa = json_internal::IsArrayIndex(a.first, &ia);
                         bool xb = json_internal::IsArrayIndex(b.first, &ib);
                         if (xa != xb) return xa;
                         return xa && ia < ib;
                       });
    }
    *out = std::move(obj);
    return true;
  }

  const char* p_;
  const char* begin_;
  const char* end_;
  // This is where the first recorded error was found; Fail measures its offset from begin_.
  const char* err_at_ = nullptr;
  std::string error_;
  std::string scratch_;
  // These stacks are shared by all nesting levels of one parse, so their capacity is reused from
  // container to container.
  std::vector<Json> item_stack_;
  std::vector<Json::Member> member_stack_;
};

// Each call uses a fresh parser, so no error, scratch buffer or stack carries over between texts.
Result<Json> ParseJson(std::string_view text) { return JsonParser(text).Run(); }

}  // namespace orvane
