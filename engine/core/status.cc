/*
 * Gives each error kind its stable lower-case name and renders a Status as "kind: message" through
 * that name, or just "ok".
 */
#include "engine/core/status.h"

namespace orvane {

std::string_view ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kOk:
      return "ok";
    case ErrorKind::kInvalidArgument:
      return "invalid_argument";
    case ErrorKind::kNotFound:
      return "not_found";
    case ErrorKind::kIo:
      return "io";
    case ErrorKind::kDatabase:
      return "database";
    case ErrorKind::kUnavailable:
      return "unavailable";
    case ErrorKind::kCorruptWorkspace:
      return "corrupt_workspace";
    case ErrorKind::kNewerSchema:
      return "newer_schema";
    case ErrorKind::kParse:
      return "parse";
    case ErrorKind::kInternal:
      return "internal";
  }
  // Reached only for a value outside the listed enumerators, such as one cast from an integer.
  return "unknown";
}

std::string Status::ToString() const {
  if (ok()) return "ok";
  std::string out(ErrorKindName(kind_));
  out += ": ";
  out += message_;
  return out;
}

}  // namespace orvane
