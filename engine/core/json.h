// JSON values with shared, copy-on-write structure.
//
// A Json is a small handle (16 bytes). Strings, arrays and objects live in reference-counted
// nodes that are never changed while shared: copying a Json shares its node, and a mutating
// call on a handle whose node is shared first gives that handle a private copy of the one node
// it changes (children stay shared). So a copy taken before an edit is a snapshot: it keeps
// every old node, and after the edit only the changed node and the nodes above it are new.
// `identity()` exposes the node so callers can tell "the very same value" from "a value with
// equal content" without comparing contents.
//
// Identity contract: compare identities only between handles you hold. A handle that is the
// only owner of its node may be mutated in place (nobody else can observe it), so a node
// address remembered without holding a handle proves nothing.
//
// Text: ParseJson reads RFC 8259 JSON; integers that fit int64 are read exactly and stay
// integers, every other number becomes the nearest double, as JSON.parse reads it ("1e999"
// reads as Infinity, which is not a finite number: callers that store numbers check
// is_finite_number()). WriteJson writes exactly what JavaScript's JSON.stringify writes for
// the value JavaScript would hold: members in order, numbers in JavaScript's shortest form
// ("1", "0.1", "1e+21", "1e-7", 2^64 as "18446744073709552000"), an integer beyond 2^53 as
// the double nearest to it (9007199254740993 as "9007199254740992"), non-finite numbers as
// null, JavaScript's string escaping. Objects order their members as JavaScript objects
// do: keys that are array indices ("0", "17") first in ascending order, then the others in
// insertion order; a repeated key keeps its first position and takes the last value.
//
// Strings are UTF-8. A lone surrogate escape ("\ud800") is kept as its three-byte
// generalised-UTF-8 form so that it is written back as the same escape. Invalid UTF-8 in
// parsed text is replaced by U+FFFD.
//
// Thread-safety: reference counts are atomic, so handles to shared nodes may be used and
// destroyed on different threads. A single handle must not be mutated concurrently.
#ifndef ORVANE_ENGINE_CORE_JSON_H_
#define ORVANE_ENGINE_CORE_JSON_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/status.h"

namespace orvane {

namespace json_internal {
struct Node;
struct StringNode;
struct ArrayNode;
struct ObjectNode;
}  // namespace json_internal

class Json {
 public:
  enum class Type : uint8_t { kNull, kBool, kInt, kDouble, kString, kArray, kObject };
  using Member = std::pair<std::string, Json>;

  Json() noexcept : type_(Type::kNull), i_(0) {}
  Json(std::nullptr_t) noexcept : Json() {}                 // NOLINT
  Json(bool b) noexcept : type_(Type::kBool), b_(b) {}      // NOLINT
  Json(int v) noexcept : type_(Type::kInt), i_(v) {}        // NOLINT
  Json(long v) noexcept : type_(Type::kInt), i_(v) {}       // NOLINT
  Json(long long v) noexcept : type_(Type::kInt), i_(v) {}  // NOLINT
  Json(unsigned v) noexcept : type_(Type::kInt), i_(v) {}   // NOLINT
  Json(unsigned long v) noexcept;       // NOLINT: above INT64_MAX becomes a double
  Json(unsigned long long v) noexcept;  // NOLINT
  Json(double d) noexcept : type_(Type::kDouble), d_(d) {}   // NOLINT
  Json(std::string_view s);                                  // NOLINT
  Json(const char* s) : Json(std::string_view(s)) {}         // NOLINT
  Json(const std::string& s) : Json(std::string_view(s)) {}  // NOLINT

  static Json Array();
  static Json Array(std::initializer_list<Json> items);
  static Json Array(std::vector<Json> items);
  static Json Object();
  // Members are added in order with Set's rules. The values are moved in from the braced list
  // (`Json::Object({{"a", 1}, {"b", x}})` copies `x` once, into the list).
  template <size_t N>
  static Json Object(std::pair<std::string_view, Json> (&&members)[N]) {
    return ObjectOf(std::span<std::pair<std::string_view, Json>>(members, N));
  }

  Json(const Json& other) noexcept;
  Json(Json&& other) noexcept : type_(other.type_), i_(other.i_) {
    other.type_ = Type::kNull;
    other.i_ = 0;
  }
  Json& operator=(const Json& other) noexcept;
  Json& operator=(Json&& other) noexcept;
  ~Json() { Release(); }

  Type type() const { return type_; }
  bool is_null() const { return type_ == Type::kNull; }
  bool is_bool() const { return type_ == Type::kBool; }
  bool is_number() const { return type_ == Type::kInt || type_ == Type::kDouble; }
  // An int64 integer, as read from text without fraction or exponent.
  bool is_int() const { return type_ == Type::kInt; }
  bool is_double() const { return type_ == Type::kDouble; }
  bool is_string() const { return type_ == Type::kString; }
  bool is_array() const { return type_ == Type::kArray; }
  bool is_object() const { return type_ == Type::kObject; }
  // A number whose value is finite.
  bool is_finite_number() const;
  // A number with an integral value (int, or a double with no fraction).
  bool is_integral() const;

  // Accessors return a neutral value (false, 0, "", empty) for the wrong type.
  bool AsBool() const { return type_ == Type::kBool && b_; }
  double AsDouble() const;
  // Integers as they are; doubles truncated toward zero and clamped to int64.
  int64_t AsInt() const;
  std::string_view AsString() const;

  // Arrays: elements; objects: members. Empty for other types.
  std::span<const Json> items() const&;
  std::span<const Member> members() const&;
  // A span into a temporary would dangle (`for (auto& x : Make().items())`): hold the value.
  std::span<const Json> items() const&& = delete;
  std::span<const Member> members() const&& = delete;
  // Number of elements or members; 0 for other types.
  size_t size() const;
  bool empty() const { return size() == 0; }
  // REQUIRES: is_array() and i < size().
  const Json& operator[](size_t i) const { return items()[i]; }
  const Json& operator[](int i) const { return items()[static_cast<size_t>(i)]; }

  // Object lookup. Find returns nullptr when absent or when this is not an object.
  const Json* Find(std::string_view key) const;
  // The member's value, or a null Json when absent.
  const Json& Get(std::string_view key) const;
  const Json& operator[](std::string_view key) const { return Get(key); }
  const Json& operator[](const char* key) const { return Get(key); }
  bool Has(std::string_view key) const { return Find(key) != nullptr; }

  // --- Mutation (copy-on-write; see the file comment) ---
  // Objects. REQUIRES: is_object(), or is_null() which first becomes an empty object.
  void Set(std::string_view key, Json value);
  // Removes the member; returns whether it was present. Non-objects are left alone.
  bool Erase(std::string_view key);
  // A mutable reference to an existing member's value, or nullptr when absent.
  Json* MutableFind(std::string_view key);
  // Arrays. REQUIRES: is_array(), or is_null() which first becomes an empty array.
  void PushBack(Json value);
  // REQUIRES: is_array() and i < size() (i <= size() for Insert).
  Json& MutableAt(size_t i);
  void Insert(size_t i, Json value);
  void EraseAt(size_t i);
  // Direct access to the elements of a private node. REQUIRES: is_array().
  std::span<Json> MutableItems();
  // Makes room for `n` elements or members (a null value becomes an empty array first). An
  // empty value whose node is private may be given a new node (a new identity) with the room.
  void Reserve(size_t n);

  // The node behind a string, array or object (nullptr for scalars and for "").
  const void* identity() const;
  // Same node, or equal scalars: no content comparison for arrays, objects or strings.
  bool SameAs(const Json& other) const;

  // Equal JSON text: numbers by their double value (1 equals 1.0; 2^53 + 1 equals 2^53, as
  // both are written "9007199254740992"; a non-finite number equals null), members in order.
  // Identical nodes compare equal without walking them.
  bool operator==(const Json& other) const;

  // The text JSON.stringify writes.
  std::string Dump() const;

 private:
  friend class JsonParser;
  // A new empty array or object whose node has room for `capacity` elements in its own
  // allocation.
  static Json NewArray(size_t capacity);
  static Json NewObject(size_t capacity);
  // Object({...}): the members' values are moved out of `members`.
  static Json ObjectOf(std::span<std::pair<std::string_view, Json>> members);
  void Release() noexcept;
  json_internal::ArrayNode* MutableArray();
  json_internal::ObjectNode* MutableObject();

  Type type_;
  union {
    bool b_;
    int64_t i_;
    double d_;
    json_internal::Node* p_;
  };
};

// Parses one JSON text (surrounding white space allowed). Errors are kParse with a message
// naming the problem and its byte offset. Nesting deeper than kMaxJsonDepth is refused.
inline constexpr int kMaxJsonDepth = 4096;
Result<Json> ParseJson(std::string_view text);

// Appends the JSON.stringify text of `value` to `out`.
void WriteJson(const Json& value, std::string* out);
// Appends a number as JavaScript's Number#toString writes it ("NaN"/"Infinity" excepted: those
// are written as "null", as JSON.stringify does).
void AppendJsNumber(double d, std::string* out);
// Appends a JSON string literal with JSON.stringify's escaping.
void AppendJsonString(std::string_view s, std::string* out);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CORE_JSON_H_
