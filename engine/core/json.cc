/*
 * Implements the Json value. Null, bool, int and double are held in the value itself; strings,
 * arrays and objects live in reference-counted nodes. Copying shares a node by raising its count.
 * Every mutating call goes through MutableArray or MutableObject, which first copy a node held by
 * more than one Json, so the other holders keep their view. Object members keep insertion order,
 * except that array-index keys are kept first in ascending order, as JavaScript orders properties.
 * SameAs compares nodes by pointer, while operator== compares values by the rules of their JSON
 * text.
 */
#include "engine/core/json.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <tuple>

#include "engine/core/json_internal.h"

namespace orvane {
namespace json_internal {

// Whether the member key `a` is `b`: lengths first, then the edge characters, which tell most
// short names of equal length apart ("type" and "text") without a call to memcmp.
inline bool SameKey(const std::string& a, std::string_view b) {
  const size_t n = b.size();
  if (a.size() != n) return false;
  if (n == 0) return true;
  if (a[0] != b[0] || a[n - 1] != b[n - 1]) return false;
  // Keys longer than 16 go to memcmp after the edge check. Shorter ones compare only the
  // characters between the two edges already checked.
  if (n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
  for (size_t i = 1; i + 1 < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// An array index as JavaScript orders it: canonical decimal of 0 .. 2^32 - 2.
bool IsArrayIndex(std::string_view k, uint32_t* value) {
  // The largest index, 4294967294, has 10 digits, so longer keys can never be indices.
  if (k.empty() || k.size() > 10) return false;
  if (k[0] < '0' || k[0] > '9') return false;
  // Only "0" may start with a zero: "01" is a plain key.
  if (k.size() > 1 && k[0] == '0') return false;
  uint64_t v = 0;
  for (char c : k) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  // 2^32 - 1 is not an index, so "4294967295" is ordered as a plain key.
  if (v > 4294967294ULL) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// Position where a new key goes, keeping index keys first in ascending order.
size_t InsertPosition(std::span<const Json::Member> members, std::string_view key) {
  uint32_t idx = 0;
  // Plain keys are appended, keeping insertion order.
  if (!IsArrayIndex(key, &idx)) return members.size();
  size_t pos = 0;
  for (; pos < members.size(); ++pos) {
    uint32_t other = 0;
    // The scan stops at the first plain member or the first larger index. With members "0", "5",
    // "name", the key "3" goes at position 1.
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
// Get returns a reference to this static for absent keys, so the reference stays valid after the
// call.
const Json kNullJson;
}  // namespace

Json::Json(unsigned long v) noexcept  // NOLINT
    : Json(static_cast<unsigned long long>(v)) {}

Json::Json(unsigned long long v) noexcept {  // NOLINT
  // Values above the int64_t maximum become doubles and round. For example, 2^63 is held as
  // 9223372036854775808.0.
  if (v <= static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())) {
    type_ = Type::kInt;
    i_ = static_cast<int64_t>(v);
  } else {
    type_ = Type::kDouble;
    d_ = static_cast<double>(v);
  }
}

Json::Json(std::string_view s) : type_(Type::kString) {
  // The empty string has no node, and AsString returns an empty view for a null p_.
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
  // The node is made with room for every item, so filling it does not grow it.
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

// The copy shares the node and raises its count. Nothing is copied until one side is mutated.
Json::Json(const Json& other) noexcept : type_(other.type_), i_(other.i_) {
  if (HasNode(type_) && p_) p_->refs.fetch_add(1, std::memory_order_relaxed);
}

Json& Json::operator=(const Json& other) noexcept {
  if (this == &other) return *this;
  // The count is raised before Release, so when both values share one node, it cannot reach zero
  // in between.
  if (HasNode(other.type_) && other.p_) other.p_->refs.fetch_add(1, std::memory_order_relaxed);
  Release();
  type_ = other.type_;
  i_ = other.i_;
  return *this;
}

Json& Json::operator=(Json&& other) noexcept {
  if (this == &other) return *this;
  // A move hands the node over without touching its count and leaves the source null.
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
  // NaN and non-numbers give 0. Doubles beyond the range clamp: 1e19 and +infinity give the
  // int64_t maximum.
  if (type_ != Type::kDouble || std::isnan(d_)) return 0;
  // The literal rounds to 2^63, so `>=` catches every double the cast could not hold.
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
  // Strings and scalars have size 0; only array items and object members are counted.
  if (type_ == Type::kArray) return static_cast<ArrayNode*>(p_)->items.size();
  if (type_ == Type::kObject) return static_cast<ObjectNode*>(p_)->members.size();
  return 0;
}

const Json* Json::Find(std::string_view key) const {
  if (type_ != Type::kObject) return nullptr;
  for (const auto& m : static_cast<const ObjectNode*>(p_)->members) {
    // Linear scan; the first member with the key wins.
    if (json_internal::SameKey(m.first, key)) return &m.second;
  }
  return nullptr;
}

const Json& Json::Get(std::string_view key) const {
  const Json* v = Find(key);
  return v ? *v : kNullJson;
}

ArrayNode* Json::MutableArray() {
  // A null value becomes an empty array on its first mutation.
  if (type_ == Type::kNull) *this = Array();
  auto* n = static_cast<ArrayNode*>(p_);
  // A node held by more than one Json is copied before it changes. After `b = a; a.PushBack(x)`, a
  // owns a new node and b still holds the old one unchanged, so a's identity changes.
  if (n->refs.load(std::memory_order_acquire) != 1) {
    auto* copy = json_internal::MakeNode<ArrayNode>(n->items.size());
    for (const Json& item : n->items) copy->items.EmplaceBack(item);
    // This Json gives up its share of the old node; the other holders keep it alive.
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
  // A new key goes where InsertPosition puts it: indices ascending at the front, plain keys at the
  // end.
  size_t pos = json_internal::InsertPosition(n->members.span(), key);
  if (pos == n->members.size()) {
    n->members.EmplaceBack(std::piecewise_construct, std::forward_as_tuple(key),
                           std::forward_as_tuple(std::move(value)));
  } else {
    n->members.Insert(pos, Member(std::string(key), std::move(value)));
  }
}

bool Json::Erase(std::string_view key) {
  // Has is checked first, so erasing an absent key never forces the copy of a shared node.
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
  // As in Erase, an absent key returns before MutableObject can copy a shared node.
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

// Unshares first, like every mutable accessor, so writes through the span never reach other
// holders.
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
    // Otherwise the node is unshared if needed and grown in place.
    MutableArray()->items.Reserve(n);
  } else if (type_ == Type::kObject) {
    if (fresh && n > static_cast<ObjectNode*>(p_)->members.capacity()) {
      *this = NewObject(n);
      return;
    }
    MutableObject()->members.Reserve(n);
  }
}

// Scalars and the empty string have no node, so their identity is null.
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
      // Unlike operator==, NaN is the same as NaN here.
      return d_ == other.d_ || (std::isnan(d_) && std::isnan(other.d_));
    default:
      // Strings, arrays and objects are the same only when they share a node. Two equal objects
      // built apart are not SameAs, while two empty strings (both with null p_) are.
      return p_ == other.p_;
  }
}

bool Json::operator==(const Json& other) const {
  auto as_null = [](const Json& j) {
    // Null, NaN and the infinities are all written as null, so they compare equal to each other
    // and to nothing else.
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
      // A shared node is equal to itself without walking its items.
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
        // Member order counts: the same members in another order compare unequal.
        if (a[i].first != b[i].first || !(a[i].second == b[i].second)) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace orvane
