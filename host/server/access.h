// The access rules of `orvane serve` that need no HTTP library: the secret (made, compared in
// constant time), percent-decoding of request paths, and which embedded files may be cached.
//
// Thread-safety: plain functions; any thread.
#ifndef ORVANE_HOST_SERVER_ACCESS_H_
#define ORVANE_HOST_SERVER_ACCESS_H_

#include <optional>
#include <string>
#include <string_view>

namespace orvane::serve_detail {

// 32 random bytes, base64url without padding (43 characters).
std::string NewSecret();

// Whether `candidate` is `secret`, in time that does not depend on the secret's contents (the
// length is public: always 43).
bool SecretEquals(std::string_view secret, std::string_view candidate);

// Percent-decoding of a path or query component ("+" is kept: base64url never has one);
// none for a malformed escape.
std::optional<std::string> PercentDecode(std::string_view s);

// `s` without leading and trailing spaces and tabs (header values).
std::string_view Trim(std::string_view s);

// Vite names a built file "<name>-<8 character hash>.<ext>" under /assets/: its contents
// never change under that name, so browsers may keep it for a year.
bool IsHashedAsset(std::string_view path);

// Whether the path's last segment has an extension (a file, not an interface route).
bool LastSegmentHasExtension(std::string_view path);

}  // namespace orvane::serve_detail

#endif  // ORVANE_HOST_SERVER_ACCESS_H_
