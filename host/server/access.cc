/*
 * Makes and compares the server's secret, builds the exact Host and Origin strings for a port, and
 * reads one request's header into an Access record. ReadAccess checks the bearer token and cookie
 * against the secret itself, but leaves a query secret uncompared for the caller. HostOk and
 * OriginOk compare against the strings NamesForPort built, and the last two functions judge only a
 * path's final segment.
 */
#include "host/server/access.h"

#include <openssl/crypto.h>

#include <cstdint>
#include <string>

#include "engine/core/base64.h"
#include "engine/core/percent.h"
#include "engine/core/random.h"

namespace orvane::serve_detail {

std::string NewSecret() {
  uint8_t bytes[32];
  SecureRandom::Get()->Fill(bytes, sizeof bytes);
  std::string s = Base64Encode(std::string_view(reinterpret_cast<const char*>(bytes), 32));
  // 32 bytes encode to 44 base64 characters ending in one '='. Swapping '+' and '/' and dropping
  // that pad leaves 43 URL-safe characters.
  for (char& c : s) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!s.empty() && s.back() == '=') s.pop_back();
  return s;
}

bool SecretEquals(std::string_view secret, std::string_view candidate) {
  // The length test runs first, so CRYPTO_memcmp never reads past the shorter view; only the
  // length shows in the timing.
  return candidate.size() == secret.size() &&
         CRYPTO_memcmp(secret.data(), candidate.data(), secret.size()) == 0;
}

ServerNames NamesForPort(int port) {
  ServerNames names;
  names.host_ip = "127.0.0.1:" + std::to_string(port);
  names.host_name = "localhost:" + std::to_string(port);
  names.origin_ip = "http://" + names.host_ip;
  names.origin_name = "http://" + names.host_name;
  return names;
}

Access ReadAccess(const RequestHead& head, std::string_view secret, const ServerNames& names) {
  Access access;
  access.host_ok = HostOk(head.host, names);
  std::string_view target = head.target;
  std::string_view raw_path = target.substr(0, target.find('?'));
  std::string_view query =
      raw_path.size() < target.size() ? target.substr(raw_path.size() + 1) : std::string_view();
  // The secret: a query parameter once (then a cookie), or a bearer token.
  bool& bearer = access.bearer;
  std::string_view authorization = head.authorization;
  if (authorization.starts_with("Bearer ")) {
    bearer = SecretEquals(secret, Trim(authorization.substr(7)));
  }
  bool& cookie = access.cookie;
  for (std::string_view value : head.cookies) {
    std::string_view rest = value;
    // Scanning stops at the first matching cookie, so a later wrong orvane_secret cannot undo it;
    // a wrong one earlier leaves cookie false and the search goes on.
    while (!rest.empty() && !cookie) {
      size_t semi = rest.find(';');
      std::string_view pair = Trim(rest.substr(0, semi));
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      size_t eq = pair.find('=');
      if (eq != std::string_view::npos && pair.substr(0, eq) == kCookieName) {
        cookie = SecretEquals(secret, Trim(pair.substr(eq + 1)));
      }
    }
  }
  std::optional<std::string>& query_secret = access.query_secret;
  std::string& other_params = access.other_params;
  for (std::string_view rest = query; !rest.empty();) {
    size_t amp = rest.find('&');
    std::string_view param = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // A repeated secret parameter keeps the last one, and a malformed escape still marks the
    // secret present, as "".
    if (param.starts_with("secret=")) {
      query_secret = PercentDecode(param.substr(7)).value_or(std::string());
    } else if (!param.empty()) {
      if (!other_params.empty()) other_params += '&';
      other_params += param;
    }
  }
  return access;
}

bool HostOk(std::string_view host, const ServerNames& names) {
  return host == names.host_ip || host == names.host_name;
}

bool OriginOk(std::optional<std::string_view> origin, bool bearer, const ServerNames& names) {
  // An absent Origin passes only with the bearer token; a sent one must match exactly whatever
  // bearer says, even when it is empty.
  if (!origin) return bearer;
  return *origin == names.origin_ip || *origin == names.origin_name;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsHashedAsset(std::string_view path) {
  if (!path.starts_with("/assets/")) return false;
  // The path starts with '/', so rfind finds one. For "/assets/index-AbC12_xy.js" the stem is
  // "index-AbC12_xy", 14 long, with '-' at 14-9=5 and "AbC12_xy" as the eight hash characters.
  std::string_view name = path.substr(path.rfind('/') + 1);
  std::string_view stem = name.substr(0, name.find('.'));
  if (stem.size() < 10 || stem[stem.size() - 9] != '-') return false;
  for (char c : stem.substr(stem.size() - 8)) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool LastSegmentHasExtension(std::string_view path) {
  // A path with no '/' makes rfind return npos, and npos+1 wraps to 0, so the whole path is the
  // segment.
  std::string_view last = path.substr(path.rfind('/') + 1);
  return last.find('.') != std::string_view::npos;
}

}  // namespace orvane::serve_detail
