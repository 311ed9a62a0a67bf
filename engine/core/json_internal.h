// The layout of the shared nodes behind a Json's strings, arrays and objects, for the files
// that build and read them (json.cc, json_reader.cc) and the byte test that string reading and
// writing share. Not part of the public interface: callers use json.h.
//
// Node contract: a node starts with one reference; a node whose count is 1 belongs to the one
// handle holding it and may be changed in place; a shared node is never changed.
#ifndef ORVANE_ENGINE_CORE_JSON_INTERNAL_H_
#define ORVANE_ENGINE_CORE_JSON_INTERNAL_H_

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>

#include "engine/core/json.h"

namespace orvane::json_internal {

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

// Whether any of the eight bytes in `v` is a control character, a quote, a backslash or a
// non-ASCII byte: the bytes string reading and writing must look at one by one. May report a
// byte that needs nothing (then the caller simply looks closer); never misses one.
inline bool NeedsAttention(uint64_t v) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  auto has_zero = [](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  return ((v & kHigh) | ((v - 0x20 * kOnes) & ~v & kHigh) | has_zero(v ^ (0x22 * kOnes)) |
          has_zero(v ^ (0x5C * kOnes))) != 0;
}

// An array index as JavaScript orders it: canonical decimal of 0 .. 2^32 - 2.
bool IsArrayIndex(std::string_view k, uint32_t* value);

}  // namespace orvane::json_internal

#endif  // ORVANE_ENGINE_CORE_JSON_INTERNAL_H_
