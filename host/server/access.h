// The access rules of `orvane serve` that need no HTTP library: the secret (made, compared in
// constant time, read from a request's header), the Host and Origin checks, and which
// embedded files may be cached. http_session.cc applies them. Request paths and the secret's
// query value are percent-decoded with PercentDecode's defaults (engine/core/percent.h): '+'
// is kept (base64url never has one), a malformed escape fails.
//
// Thread-safety: plain functions; any thread.
#ifndef ORVANE_HOST_SERVER_ACCESS_H_
#define ORVANE_HOST_SERVER_ACCESS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::serve_detail {

// 32 random bytes, base64url without padding (43 characters).
std::string NewSecret();

// Whether `candidate` is `secret`, in time that does not depend on the secret's contents (the
// length is public: always 43).
bool SecretEquals(std::string_view secret, std::string_view candidate);

// The exact Host and Origin header values that name a server listening on 127.0.0.1.
struct ServerNames {
  std::string host_ip;      // "127.0.0.1:<port>"
  std::string host_name;    // "localhost:<port>"
  std::string origin_ip;    // "http://127.0.0.1:<port>"
  std::string origin_name;  // "http://localhost:<port>"
};
ServerNames NamesForPort(int port);

// The header fields of one request that the access rules read; views into the request, which
// must outlive this.
struct RequestHead {
  std::string_view target;                 // the request target, query included
  std::string_view host;                   // Host ("" when absent)
  std::optional<std::string_view> origin;  // Origin, when sent
  std::string_view authorization;          // Authorization ("" when absent)
  std::vector<std::string_view> cookies;   // the Cookie header values, in order
};

// Who is asking, read from a request's header: checked before anything else happens.
struct Access {
  bool host_ok = false;                     // the Host header names this server
  bool bearer = false;                      // "Authorization: Bearer <secret>"
  bool cookie = false;                      // the secret's cookie
  std::optional<std::string> query_secret;  // "?secret=..." (any value), to swap for a cookie
  std::string other_params;                 // the rest of the query
};

// The cookie a browser holds the secret in, once the address with the secret has been opened.
inline constexpr std::string_view kCookieName = "orvane_secret";

// The secret's three forms in `head` (none checked against anything but `secret`): a bearer
// token, the kCookieName cookie, or a query parameter "secret" (percent-decoded; "" for a
// malformed one), whose value is kept for the caller to check.
Access ReadAccess(const RequestHead& head, std::string_view secret, const ServerNames& names);

// DNS rebinding: a page of another name resolving to 127.0.0.1 sends its own Host. Whether
// `host` is exactly one of this server's names.
bool HostOk(std::string_view host, const ServerNames& names);

// A browser always sends Origin with a WebSocket upgrade or a POST: it must be this server's.
// A client without one (a script) must have used the bearer token, which no page can make a
// browser send.
bool OriginOk(std::optional<std::string_view> origin, bool bearer, const ServerNames& names);

// `s` without leading and trailing spaces and tabs (header values).
std::string_view Trim(std::string_view s);

// Vite names a built file "<name>-<8 character hash>.<ext>" under /assets/: its contents
// never change under that name, so browsers may keep it for a year.
bool IsHashedAsset(std::string_view path);

// Whether the path's last segment has an extension (a file, not an interface route).
bool LastSegmentHasExtension(std::string_view path);

}  // namespace orvane::serve_detail

#endif  // ORVANE_HOST_SERVER_ACCESS_H_
