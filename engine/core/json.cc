#include "engine/core/json.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

namespace orvane {
namespace json_internal {

struct Node {
  std::atomic<uint32_t> refs{1};
  Json::Type type;
  explicit Node(Json::Type t) : type(t) {}
};

// One allocation: header then the bytes (not NUL-terminated).
struct StringNode : Node {
  size_t size;
  char* data() { return reinterpret_cast<char*>(this + 1); }
  static StringNode* Make(std::string_view s) {
    void* mem = ::operator new(sizeof(StringNode) + s.size());
    auto* n = new (mem) StringNode(s.size());
    if (!s.empty()) std::memcpy(n->data(), s.data(), s.size());
    return n;
  }
  std::string_view view() { return {data(), size}; }

 private:
  explicit StringNode(size_t n) : Node(Json::Type::kString), size(n) {}
};

// The elements of an array or object node. A node made for a known number of elements keeps
// them in its own allocation, right after its header (one allocation per container, and the
// elements on the header's cache lines); a node that outgrows that room moves them to a buffer
// of their own, grown as a vector grows.
template <typename T>
class Elements {
 public:
  Elements(T* room, size_t capacity) : data_(room), capacity_(Checked(capacity)) {}
  ~Elements() {
    std::destroy(data_, data_ + size_);
    if (own_buffer_) ::operator delete(data_);
  }
  Elements(const Elements&) = delete;
  Elements& operator=(const Elements&) = delete;

  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  T& operator[](size_t i) { return data_[i]; }
  std::span<T> span() { return {data_, size_}; }
  std::span<const T> span() const { return {data_, size_}; }

  void Reserve(size_t n) {
    if (n > capacity_) MoveTo(n);
  }
  // REQUIRES: `args` are not elements of this container (growing may move them).
  template <typename... Args>
  void EmplaceBack(Args&&... args) {
    if (size_ == capacity_) MoveTo(capacity_ < 4 ? 4 : 2 * size_t{capacity_});
    new (data_ + size_) T(std::forward<Args>(args)...);
    ++size_;
  }
  void PushBack(T value) { EmplaceBack(std::move(value)); }
  void Insert(size_t pos, T value) {
    PushBack(std::move(value));
    std::rotate(data_ + pos, data_ + size_ - 1, data_ + size_);
  }
  void Erase(size_t pos) {
    std::move(data_ + pos + 1, data_ + size_, data_ + pos);
    --size_;
    std::destroy_at(data_ + size_);
  }

 private:
  static uint32_t Checked(size_t n) {
    if (n > std::numeric_limits<uint32_t>::max())
      throw std::length_error("JSON container too large");
    return static_cast<uint32_t>(n);
  }
  void MoveTo(size_t capacity) {
    const uint32_t checked = Checked(capacity);
    T* fresh = static_cast<T*>(::operator new(checked * sizeof(T)));
    std::uninitialized_move(data_, data_ + size_, fresh);
    std::destroy(data_, data_ + size_);
    if (own_buffer_) ::operator delete(data_);
    data_ = fresh;
    capacity_ = checked;
    own_buffer_ = true;
  }

  T* data_;
  uint32_t size_ = 0;
  uint32_t capacity_;
  bool own_buffer_ = false;
};

struct ArrayNode : Node {
  using Element = Json;
  explicit ArrayNode(size_t capacity)
      : Node(Json::Type::kArray), items(reinterpret_cast<Json*>(this + 1), capacity) {}
  Elements<Json> items;
};

struct ObjectNode : Node {
  using Element = Json::Member;
  explicit ObjectNode(size_t capacity)
      : Node(Json::Type::kObject), members(reinterpret_cast<Json::Member*>(this + 1), capacity) {}
  Elements<Json::Member> members;
};

// Array and object nodes are made by MakeNode: one allocation holding the header and room for
// `capacity` elements right after it; they are freed by DestroyNode.
template <typename N>
N* MakeNode(size_t capacity) {
  static_assert(sizeof(N) % alignof(typename N::Element) == 0);
  void* mem = ::operator new(sizeof(N) + capacity * sizeof(typename N::Element));
  return new (mem) N(capacity);
}

template <typename N>
void DestroyNode(N* n) {
  n->~N();
  ::operator delete(n);
}

inline void Unref(Node* n) {
  // The sole owner frees without a locked decrement: nobody else holds a handle to copy from,
  // and the acquire load sees every change other owners made before they let go.
  if (n->refs.load(std::memory_order_acquire) != 1 &&
      n->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) {
    return;
  }
  switch (n->type) {
    case Json::Type::kString: {
      auto* s = static_cast<StringNode*>(n);
      s->~StringNode();
      ::operator delete(s);
      return;
    }
    case Json::Type::kArray:
      DestroyNode(static_cast<ArrayNode*>(n));
      return;
    case Json::Type::kObject:
      DestroyNode(static_cast<ObjectNode*>(n));
      return;
    default:
      return;
  }
}

// Whether the member key `a` is `b`: lengths first, then the edge characters, which tell most
// short names of equal length apart ("type" and "text") without a call to memcmp.
inline bool SameKey(const std::string& a, std::string_view b) {
  const size_t n = b.size();
  if (a.size() != n) return false;
  if (n == 0) return true;
  if (a[0] != b[0] || a[n - 1] != b[n - 1]) return false;
  if (n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
  for (size_t i = 1; i + 1 < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// An array index as JavaScript orders it: canonical decimal of 0 .. 2^32 - 2.
bool IsArrayIndex(std::string_view k, uint32_t* value) {
  if (k.empty() || k.size() > 10) return false;
  if (k[0] < '0' || k[0] > '9') return false;
  if (k.size() > 1 && k[0] == '0') return false;
  uint64_t v = 0;
  for (char c : k) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > 4294967294ULL) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// Position where a new key goes, keeping index keys first in ascending order.
size_t InsertPosition(std::span<const Json::Member> members, std::string_view key) {
  uint32_t idx = 0;
  if (!IsArrayIndex(key, &idx)) return members.size();
  size_t pos = 0;
  for (; pos < members.size(); ++pos) {
    uint32_t other = 0;
    if (!IsArrayIndex(members[pos].first, &other) || other > idx) break;
  }
  return pos;
}

}  // namespace json_internal

using json_internal::ArrayNode;
using json_internal::Node;
using json_internal::ObjectNode;
using json_internal::StringNode;

namespace {
const Json kNullJson;
// 2^53: every integer up to it in magnitude is a double, so JavaScript holds it exactly.
constexpr int64_t kMaxExactInteger = int64_t{1} << 53;
}  // namespace

Json::Json(unsigned long v) noexcept  // NOLINT
    : Json(static_cast<unsigned long long>(v)) {}

Json::Json(unsigned long long v) noexcept {  // NOLINT
  if (v <= static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())) {
    type_ = Type::kInt;
    i_ = static_cast<int64_t>(v);
  } else {
    type_ = Type::kDouble;
    d_ = static_cast<double>(v);
  }
}

Json::Json(std::string_view s) : type_(Type::kString) {
  p_ = s.empty() ? nullptr : StringNode::Make(s);
}

Json Json::NewArray(size_t capacity) {
  Json j;
  j.type_ = Type::kArray;
  j.p_ = json_internal::MakeNode<ArrayNode>(capacity);
  return j;
}

Json Json::NewObject(size_t capacity) {
  Json j;
  j.type_ = Type::kObject;
  j.p_ = json_internal::MakeNode<ObjectNode>(capacity);
  return j;
}

Json Json::Array() { return NewArray(0); }

Json Json::Array(std::initializer_list<Json> items) {
  Json j = NewArray(items.size());
  auto& out = static_cast<ArrayNode*>(j.p_)->items;
  for (const Json& item : items) out.EmplaceBack(item);
  return j;
}

Json Json::Array(std::vector<Json> items) {
  Json j = NewArray(items.size());
  auto& out = static_cast<ArrayNode*>(j.p_)->items;
  for (Json& item : items) out.PushBack(std::move(item));
  return j;
}

Json Json::Object() { return NewObject(0); }

Json Json::ObjectOf(std::span<std::pair<std::string_view, Json>> members) {
  Json j = NewObject(members.size());
  auto& out = static_cast<ObjectNode*>(j.p_)->members;
  for (auto& [k, v] : members) {
    // Most keys are new and not array indices (which start with a digit): appended in order,
    // where Set would place them, without its lookups.
    bool plain = k.empty() || k[0] < '0' || k[0] > '9';
    for (size_t i = 0; plain && i < out.size(); ++i)
      plain = !json_internal::SameKey(out[i].first, k);
    if (plain) {
      out.EmplaceBack(std::piecewise_construct, std::forward_as_tuple(k),
                      std::forward_as_tuple(std::move(v)));
    } else {
      j.Set(k, std::move(v));
    }
  }
  return j;
}

namespace {
inline bool HasNode(Json::Type t) {
  return t == Json::Type::kString || t == Json::Type::kArray || t == Json::Type::kObject;
}
}  // namespace

Json::Json(const Json& other) noexcept : type_(other.type_), i_(other.i_) {
  if (HasNode(type_) && p_) p_->refs.fetch_add(1, std::memory_order_relaxed);
}

Json& Json::operator=(const Json& other) noexcept {
  if (this == &other) return *this;
  if (HasNode(other.type_) && other.p_) other.p_->refs.fetch_add(1, std::memory_order_relaxed);
  Release();
  type_ = other.type_;
  i_ = other.i_;
  return *this;
}

Json& Json::operator=(Json&& other) noexcept {
  if (this == &other) return *this;
  Release();
  type_ = other.type_;
  i_ = other.i_;
  other.type_ = Type::kNull;
  other.i_ = 0;
  return *this;
}

void Json::Release() noexcept {
  if (HasNode(type_) && p_) json_internal::Unref(p_);
}

bool Json::is_finite_number() const {
  if (type_ == Type::kInt) return true;
  return type_ == Type::kDouble && std::isfinite(d_);
}

bool Json::is_integral() const {
  if (type_ == Type::kInt) return true;
  return type_ == Type::kDouble && std::isfinite(d_) && std::trunc(d_) == d_;
}

double Json::AsDouble() const {
  if (type_ == Type::kInt) return static_cast<double>(i_);
  if (type_ == Type::kDouble) return d_;
  return 0;
}

int64_t Json::AsInt() const {
  if (type_ == Type::kInt) return i_;
  if (type_ != Type::kDouble || std::isnan(d_)) return 0;
  if (d_ >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d_ <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d_);
}

std::string_view Json::AsString() const {
  if (type_ != Type::kString || !p_) return {};
  return static_cast<StringNode*>(p_)->view();
}

std::span<const Json> Json::items() const& {
  if (type_ != Type::kArray) return {};
  return static_cast<const ArrayNode*>(p_)->items.span();
}

std::span<const Json::Member> Json::members() const& {
  if (type_ != Type::kObject) return {};
  return static_cast<const ObjectNode*>(p_)->members.span();
}

size_t Json::size() const {
  if (type_ == Type::kArray) return static_cast<ArrayNode*>(p_)->items.size();
  if (type_ == Type::kObject) return static_cast<ObjectNode*>(p_)->members.size();
  return 0;
}

const Json* Json::Find(std::string_view key) const {
  if (type_ != Type::kObject) return nullptr;
  for (const auto& m : static_cast<const ObjectNode*>(p_)->members) {
    if (json_internal::SameKey(m.first, key)) return &m.second;
  }
  return nullptr;
}

const Json& Json::Get(std::string_view key) const {
  const Json* v = Find(key);
  return v ? *v : kNullJson;
}

ArrayNode* Json::MutableArray() {
  if (type_ == Type::kNull) *this = Array();
  auto* n = static_cast<ArrayNode*>(p_);
  if (n->refs.load(std::memory_order_acquire) != 1) {
    auto* copy = json_internal::MakeNode<ArrayNode>(n->items.size());
    for (const Json& item : n->items) copy->items.EmplaceBack(item);
    json_internal::Unref(n);
    p_ = copy;
    n = copy;
  }
  return n;
}

ObjectNode* Json::MutableObject() {
  if (type_ == Type::kNull) *this = Object();
  auto* n = static_cast<ObjectNode*>(p_);
  if (n->refs.load(std::memory_order_acquire) != 1) {
    auto* copy = json_internal::MakeNode<ObjectNode>(n->members.size());
    for (const Member& m : n->members) copy->members.EmplaceBack(m);
    json_internal::Unref(n);
    p_ = copy;
    n = copy;
  }
  return n;
}

void Json::Set(std::string_view key, Json value) {
  ObjectNode* n = MutableObject();
  for (auto& m : n->members) {
    if (m.first == key) {
      m.second = std::move(value);
      return;
    }
  }
  size_t pos = json_internal::InsertPosition(n->members.span(), key);
  if (pos == n->members.size()) {
    n->members.EmplaceBack(std::piecewise_construct, std::forward_as_tuple(key),
                           std::forward_as_tuple(std::move(value)));
  } else {
    n->members.Insert(pos, Member(std::string(key), std::move(value)));
  }
}

bool Json::Erase(std::string_view key) {
  if (!Has(key)) return false;
  ObjectNode* n = MutableObject();
  for (size_t i = 0; i < n->members.size(); ++i) {
    if (n->members[i].first == key) {
      n->members.Erase(i);
      return true;
    }
  }
  return false;
}

Json* Json::MutableFind(std::string_view key) {
  if (!Has(key)) return nullptr;
  ObjectNode* n = MutableObject();
  for (auto& m : n->members) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

void Json::PushBack(Json value) { MutableArray()->items.PushBack(std::move(value)); }

Json& Json::MutableAt(size_t i) { return MutableArray()->items[i]; }

void Json::Insert(size_t i, Json value) { MutableArray()->items.Insert(i, std::move(value)); }

void Json::EraseAt(size_t i) { MutableArray()->items.Erase(i); }

std::span<Json> Json::MutableItems() { return MutableArray()->items.span(); }

void Json::Reserve(size_t n) {
  if (type_ == Type::kNull) {
    *this = NewArray(n);
    return;
  }
  // A private empty node is made again with room for `n`: one allocation, not two. (Nobody
  // else holds it, so its identity may change: see the identity contract.)
  const bool fresh = (type_ == Type::kArray || type_ == Type::kObject) &&
                     p_->refs.load(std::memory_order_acquire) == 1 && empty();
  if (type_ == Type::kArray) {
    if (fresh && n > static_cast<ArrayNode*>(p_)->items.capacity()) {
      *this = NewArray(n);
      return;
    }
    MutableArray()->items.Reserve(n);
  } else if (type_ == Type::kObject) {
    if (fresh && n > static_cast<ObjectNode*>(p_)->members.capacity()) {
      *this = NewObject(n);
      return;
    }
    MutableObject()->members.Reserve(n);
  }
}

const void* Json::identity() const { return HasNode(type_) ? p_ : nullptr; }

bool Json::SameAs(const Json& other) const {
  if (type_ != other.type_) return false;
  switch (type_) {
    case Type::kNull:
      return true;
    case Type::kBool:
      return b_ == other.b_;
    case Type::kInt:
      return i_ == other.i_;
    case Type::kDouble:
      return d_ == other.d_ || (std::isnan(d_) && std::isnan(other.d_));
    default:
      return p_ == other.p_;
  }
}

bool Json::operator==(const Json& other) const {
  auto as_null = [](const Json& j) {
    return j.type_ == Type::kNull || (j.type_ == Type::kDouble && !std::isfinite(j.d_));
  };
  if (as_null(*this) || as_null(other)) return as_null(*this) && as_null(other);
  // Every number is written as the double nearest to it (integers beyond 2^53 included, as
  // JavaScript holds them), and two doubles have the same text exactly when they are equal.
  if (is_number() && other.is_number()) return AsDouble() == other.AsDouble();
  if (type_ != other.type_) return false;
  switch (type_) {
    case Type::kBool:
      return b_ == other.b_;
    case Type::kString:
      return AsString() == other.AsString();
    case Type::kArray: {
      if (p_ == other.p_) return true;
      auto a = items(), b = other.items();
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) return false;
      }
      return true;
    }
    case Type::kObject: {
      if (p_ == other.p_) return true;
      auto a = members(), b = other.members();
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].first != b[i].first || !(a[i].second == b[i].second)) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

std::string Json::Dump() const {
  std::string out;
  WriteJson(*this, &out);
  return out;
}

// ---------------------------------------------------------------------------
// Writing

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

// Whether any of the eight bytes in `v` is a control character, a quote, a backslash or a
// non-ASCII byte: the bytes string reading and writing must look at one by one. May report a
// byte that needs nothing (then the caller simply looks closer); never misses one.
inline bool NeedsAttention(uint64_t v) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  auto has_zero = [](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  return ((v & kHigh) | ((v - 0x20 * kOnes) & ~v & kHigh) | has_zero(v ^ (0x22 * kOnes)) |
          has_zero(v ^ (0x5C * kOnes))) != 0;
}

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

// ---------------------------------------------------------------------------
// Parsing

class JsonParser {
 public:
  explicit JsonParser(std::string_view text)
      : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()) {}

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
  Status Fail() {
    return Status(ErrorKind::kParse, error_ + " at offset " + std::to_string(err_at_ - begin_));
  }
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

  bool Literal(const char* word, size_t n) {
    if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0)
      return SetError("Invalid literal");
    p_ += n;
    return true;
  }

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
      default:
        return ParseNumber(out);
    }
  }

  bool ParseNumber(Json* out) {
    const char* start = p_;
    const char* q = p_;
    if (q < end_ && *q == '-') ++q;
    if (q >= end_) return SetError("Invalid number");
    if (*q == '0') {
      ++q;
    } else if (*q >= '1' && *q <= '9') {
      while (q < end_ && *q >= '0' && *q <= '9') ++q;
    } else {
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
    scratch_.assign(start, p_);
    while (p_ < end_) {
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        *out = scratch_;
        return true;
      }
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
  const char* err_at_ = nullptr;
  std::string error_;
  std::string scratch_;
  std::vector<Json> item_stack_;
  std::vector<Json::Member> member_stack_;
};

Result<Json> ParseJson(std::string_view text) { return JsonParser(text).Run(); }

}  // namespace orvane
