// Errors as values.
//
// A Status is either OK or carries an error kind and one plain message meant for the user
// (the bridge sends the message as the reply's "error"). Result<T> holds either a value or a
// non-OK Status. Neither throws; callers check every one.
//
// Thread-safety: plain values, safe to copy between threads.
#ifndef ORVANE_ENGINE_CORE_STATUS_H_
#define ORVANE_ENGINE_CORE_STATUS_H_

#include <cassert>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace orvane {

enum class ErrorKind {
  kOk = 0,
  kInvalidArgument,   // the caller passed something malformed
  kNotFound,          // a named thing does not exist
  kIo,                // the file system or the operating system failed
  kDatabase,          // SQLite reported an error
  kUnavailable,       // a shared resource is unusable
  kCorruptWorkspace,  // stored workspace failed the validity check
  kNewerSchema,       // stored data was written by a newer program
  kParse,             // text that should be JSON (or base64 ...) is not
  kInternal,          // a broken invariant; a bug
};

// Stable lower-case name of a kind, e.g. "invalid_argument".
std::string_view ErrorKindName(ErrorKind kind);

class [[nodiscard]] Status {
 public:
  Status() = default;  // OK
  Status(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {
    assert(kind != ErrorKind::kOk);
  }

  static Status Ok() { return Status(); }

  bool ok() const { return kind_ == ErrorKind::kOk; }
  ErrorKind kind() const { return kind_; }
  // The user's message; empty when ok().
  const std::string& message() const { return message_; }

  // "kind: message", for logs and test failure output.
  std::string ToString() const;

  bool operator==(const Status& other) const = default;

 private:
  ErrorKind kind_ = ErrorKind::kOk;
  std::string message_;
};

inline Status InvalidArgument(std::string msg) {
  return Status(ErrorKind::kInvalidArgument, std::move(msg));
}
inline Status IoError(std::string msg) { return Status(ErrorKind::kIo, std::move(msg)); }
inline Status DatabaseError(std::string msg) {
  return Status(ErrorKind::kDatabase, std::move(msg));
}
inline Status InternalError(std::string msg) {
  return Status(ErrorKind::kInternal, std::move(msg));
}

// Either a T or a non-OK Status.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}        // NOLINT: implicit by design
  Result(Status status) : v_(std::move(status)) {  // NOLINT: implicit by design
    assert(!std::get<Status>(v_).ok());
  }

  bool ok() const { return v_.index() == 0; }
  // OK when a value is held.
  Status status() const { return ok() ? Status() : std::get<Status>(v_); }

  // REQUIRES: ok().
  T& value() & { return std::get<T>(v_); }
  const T& value() const& { return std::get<T>(v_); }
  T&& value() && { return std::get<T>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, Status> v_;
};

// Returns early from the enclosing function when `expr` (a Status) is not OK.
#define ORVANE_RETURN_IF_ERROR(expr) \
  do {                               \
    ::orvane::Status _st = (expr);   \
    if (!_st.ok()) return _st;       \
  } while (0)

#define ORVANE_CONCAT_INNER(a, b) a##b
#define ORVANE_CONCAT(a, b) ORVANE_CONCAT_INNER(a, b)
// `lhs = value of rexpr` or return its Status from the enclosing function.
#define ORVANE_ASSIGN_OR_RETURN(lhs, rexpr) \
  ORVANE_ASSIGN_OR_RETURN_IMPL(ORVANE_CONCAT(_res_, __LINE__), lhs, rexpr)
#define ORVANE_ASSIGN_OR_RETURN_IMPL(res, lhs, rexpr) \
  auto res = (rexpr);                                 \
  if (!res.ok()) return res.status();                 \
  lhs = std::move(res).value()

}  // namespace orvane

#endif  // ORVANE_ENGINE_CORE_STATUS_H_
