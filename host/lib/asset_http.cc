/*
 * Builds the HTTP replies for the asset route: ClassifyAssetPath sorts request paths, AssetSpanFor
 * and AssetChunkSpan choose which byte span of a stored asset to read, and ReplyForAsset turns
 * that read into a full, partial (206), 304, 416 or error reply. The asset id doubles as the
 * quoted ETag, and AssetSpanFor and ReplyForAsset both run IfNoneMatchHits and ChooseRange on the
 * same headers, so the span read starts at the reply's first body byte. Uploads use UploadMimeType
 * and UploadFileName to check and normalise request headers, and answer in JSON through
 * UploadRefusal, BusyUploadReply and ReplyForImport.
 */
#include "host/lib/asset_http.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "engine/core/json.h"
#include "engine/core/percent.h"
#include "host/db/utf8_lossy.h"

namespace orvane {
namespace {

// Limit on the decoded file name's byte length, checked before the UTF-8 scan.
constexpr size_t kMaxFileNameBytes = 1024;

// Strips only spaces and tabs, the whitespace HTTP allows around header values.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A run of decimal digits only (no sign, no spaces), without overflow.
std::optional<uint64_t> ParseDigits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint64_t value = 0;
  // from_chars for an unsigned type accepts no sign, reports overflow as an error and may stop
  // early, so the end check also refuses trailing text: "12a" and "18446744073709551616" both give
  // nullopt.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// RFC 9110 token characters (type and subtype of a media type).
bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Strong entity-tag form of an asset id, e.g. abc becomes "abc", used in ETag, If-Range and
// If-None-Match comparisons.
std::string Quoted(std::string_view etag) { return "\"" + std::string(etag) + "\""; }

void AddCommonHeaders(AssetReply* reply) {
  reply->headers.emplace_back("X-Content-Type-Options", "nosniff");
}

}  // namespace

std::string AssetReply::Header(std::string_view name) const {
  // Names compare case-insensitively and the first match wins; an absent header and an empty one
  // both give an empty string.
  for (const auto& [n, v] : headers) {
    if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0) return v;
  }
  return "";
}

AssetPath ClassifyAssetPath(std::string_view path, std::string* id) {
  // The bare route is the upload endpoint; a path that merely shares its prefix without a
  // following '/' is kOther.
  if (path == kAssetRoutePath) return AssetPath::kUpload;
  if (!path.starts_with(kAssetRoutePath) || path.size() == kAssetRoutePath.size() ||
      path[kAssetRoutePath.size()] != '/') {
    return AssetPath::kOther;
  }
  std::string_view rest = path.substr(kAssetRoutePath.size() + 1);
  if (!IsAssetId(rest)) return AssetPath::kMalformed;
  // Only a well-formed id is written out, and only when id is non-null.
  if (id != nullptr) *id = std::string(rest);
  return AssetPath::kAsset;
}

AssetReply PlainAssetReply(int status, std::string_view message) {
  AssetReply reply;
  reply.status = status;
  reply.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  reply.headers.emplace_back("Cache-Control", "no-store");
  AddCommonHeaders(&reply);
  reply.bytes = std::make_shared<const std::string>(std::string(message) + "\n");
  reply.length = reply.bytes->size();
  return reply;
}

RangeChoice ChooseRange(std::string_view range, std::string_view if_range, std::string_view etag,
                        uint64_t size) {
  range = Trim(range);
  // Only a single range in the "bytes=" unit is honoured; another unit, a comma list, a missing
  // dash or unparsable numbers fall back to the default choice, the whole body.
  if (!range.starts_with("bytes=")) return {};
  if_range = Trim(if_range);
  // The comparison is exact, so a weak W/ tag never matches here, unlike in IfNoneMatchHits.
  if (!if_range.empty() && if_range != Quoted(etag)) return {};  // changed since: send it all
  std::string_view spec = Trim(range.substr(6));
  if (spec.find(',') != std::string_view::npos) return {};
  size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return {};
  std::string_view first_text = Trim(spec.substr(0, dash));
  std::string_view last_text = Trim(spec.substr(dash + 1));
  RangeChoice part;
  part.kind = RangeChoice::kPart;
  if (first_text.empty()) {  // the last n bytes
    std::optional<uint64_t> n = ParseDigits(last_text);
    if (!n) return {};
    // Suffix form: with size 1000, "-300" gives bytes 700..999 and "-5000" clamps to 0..999; a
    // zero count or an empty asset cannot be satisfied.
    if (*n == 0 || size == 0) return {RangeChoice::kUnsatisfiable};
    part.first = *n >= size ? 0 : size - *n;
    part.last = size - 1;
    return part;
  }
  std::optional<uint64_t> first = ParseDigits(first_text);
  if (!first) return {};
  // An open end such as "500-" takes the largest value, which is clamped to size - 1 below.
  std::optional<uint64_t> last = last_text.empty()
                                     ? std::optional<uint64_t>(std::numeric_limits<uint64_t>::max())
                                     : ParseDigits(last_text);
  // A reversed range like "5-3" is ignored, not refused, while a start at or past the size, e.g.
  // "1000-" on 1000 bytes, is unsatisfiable.
  if (!last || *last < *first) return {};
  if (*first >= size) return {RangeChoice::kUnsatisfiable};
  part.first = *first;
  part.last = std::min(*last, size - 1);
  return part;
}

bool IfNoneMatchHits(std::string_view if_none_match, std::string_view etag) {
  std::string quoted = Quoted(etag);
  // Walks the comma-separated list; for the last element find returns npos, substr takes the rest,
  // and rest becomes empty to end the loop.
  for (std::string_view rest = if_none_match; !rest.empty();) {
    size_t comma = rest.find(',');
    std::string_view tag = Trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    // Weak comparison: a W/ prefix is dropped, and "*" matches any asset that exists.
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    if (tag == "*" || tag == quoted) return true;
  }
  return false;
}

AssetSpanPicker AssetSpanFor(const std::string& id, const AssetRequestHeaders& headers) {
  return [id, headers](int64_t size) -> std::pair<int64_t, int64_t> {
    // HEAD requests and conditional hits send no body, so the span read is empty.
    if (headers.head || IfNoneMatchHits(headers.if_none_match, id)) return {0, 0};
    RangeChoice range =
        ChooseRange(headers.range, headers.if_range, id, static_cast<uint64_t>(size));
    switch (range.kind) {
      case RangeChoice::kUnsatisfiable:
        return {0, 0};
      case RangeChoice::kPart: {
        const auto first = static_cast<int64_t>(range.first);
        // The length is last - first + 1, capped at kAssetChunkBytes.
        return {first, std::min(static_cast<int64_t>(range.last) - first + 1, kAssetChunkBytes)};
      }
      case RangeChoice::kWhole:
        break;
    }
    return {0, std::min(size, kAssetChunkBytes)};
  };
}

AssetSpanPicker AssetChunkSpan(int64_t offset, int64_t length) {
  // Ignores the asset size: always the given offset, with the length capped at one chunk.
  return [offset, length](int64_t) {
    return std::pair<int64_t, int64_t>(offset, std::min(length, kAssetChunkBytes));
  };
}

AssetReply ReplyForAsset(const std::string& id, Result<std::optional<AssetPart>> read,
                         const AssetRequestHeaders& headers) {
  if (!read.ok()) {
    // A bad id maps to 400, unavailability to 503 with its message, and any other failure to 500.
    switch (read.status().kind()) {
      case ErrorKind::kInvalidArgument:
        return PlainAssetReply(400, "Bad asset id");
      case ErrorKind::kUnavailable:
        return PlainAssetReply(503, read.status().message());
      default:
        return PlainAssetReply(500, "Reading the file failed: " + read.status().message());
    }
  }
  if (!read->has_value()) return PlainAssetReply(404, "Not found");
  AssetPart& found = **read;

  AssetReply reply;
  const std::string etag = Quoted(id);
  std::string type = found.mime_type.empty() ? std::string(kDefaultMimeType) : found.mime_type;
  // Headers that every answer about the asset carries, 304 and 416 included.
  reply.headers.emplace_back("ETag", etag);
  reply.headers.emplace_back("Cache-Control", std::string(kAssetCacheControl));
  reply.headers.emplace_back("Accept-Ranges", "bytes");
  reply.headers.emplace_back("Content-Security-Policy", std::string(kAssetContentSecurityPolicy));
  reply.headers.emplace_back("Cross-Origin-Resource-Policy", "same-origin");
  AddCommonHeaders(&reply);

  // Checked before any range, so a matching If-None-Match gives 304 even when Range is present.
  if (IfNoneMatchHits(headers.if_none_match, id)) {
    reply.status = 304;
    return reply;
  }
  const auto size = static_cast<uint64_t>(found.size);
  RangeChoice range = ChooseRange(headers.range, headers.if_range, id, size);
  if (range.kind == RangeChoice::kUnsatisfiable) {
    reply.status = 416;
    reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return reply;
  }
  reply.headers.emplace_back("Content-Type", type);
  uint64_t first = 0;
  if (range.kind == RangeChoice::kPart) {
    first = range.first;
    reply.status = 206;
    // The length covers the whole range, e.g. 700..999 of 1000 gives 300 with Content-Range "bytes
    // 700-999/1000", even when the bytes read are only its first chunk.
    reply.length = range.last - range.first + 1;
    reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                    std::to_string(range.last) + "/" +
                                                    std::to_string(size));
  } else {
    reply.length = size;
  }
  // HEAD replies keep the length and headers but carry no bytes.
  if (!headers.head) {
    // The part read is the body's first (AssetSpanFor chose it from the same headers).
    if (static_cast<uint64_t>(found.offset) != first || found.bytes.size() > reply.length) {
      return PlainAssetReply(500, "Reading the file failed: the part read is not the one asked");
    }
    reply.asset_id = id;
    // The asset offset just past the bytes carried here, where the body continues when they fall
    // short of length.
    reply.rest_offset = found.offset + static_cast<int64_t>(found.bytes.size());
    reply.bytes = std::make_shared<const std::string>(std::move(found.bytes));
  }
  return reply;
}

AssetReply UploadRefusal(int status, std::string_view message) {
  AssetReply reply;
  reply.status = status;
  reply.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
  reply.headers.emplace_back("Cache-Control", "no-store");
  AddCommonHeaders(&reply);
  // The message becomes the "error" field of a JSON object, so escaping is left to Json.
  reply.bytes = std::make_shared<const std::string>(Json::Object({{"error", message}}).Dump());
  reply.length = reply.bytes->size();
  return reply;
}

AssetReply BusyUploadReply() {
  AssetReply reply = UploadRefusal(503, "Orvane is storing other files. Try again in a moment.");
  // Asks the client to wait two seconds before retrying.
  reply.headers.emplace_back("Retry-After", "2");
  return reply;
}

AssetReply ReplyForImport(const Result<std::string>& imported) {
  if (!imported.ok()) {
    // Only kUnavailable becomes 503; every other failure is 500, its message sent as the JSON
    // error.
    int status = imported.status().kind() == ErrorKind::kUnavailable ? 503 : 500;
    return UploadRefusal(status, imported.status().message());
  }
  AssetReply reply;
  reply.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
  reply.headers.emplace_back("Cache-Control", "no-store");
  AddCommonHeaders(&reply);
  reply.bytes = std::make_shared<const std::string>(*imported);
  reply.length = reply.bytes->size();
  return reply;
}

std::string UploadMimeType(std::string_view content_type) {
  // Parameters after ';' are dropped and the essence trimmed; e.g. "Image/PNG; charset=x" gives
  // "image/png".
  std::string_view essence = Trim(content_type.substr(0, content_type.find(';')));
  size_t slash = essence.find('/');
  // A missing slash or an empty type or subtype, as in "text/", falls back to kDefaultMimeType.
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == essence.size()) {
    return std::string(kDefaultMimeType);
  }
  std::string out;
  for (size_t i = 0; i < essence.size(); ++i) {
    char c = essence[i];
    // Every character but the first slash must be a token character, so a second slash or an inner
    // space refuses the whole type; uppercase ASCII is lowered.
    if (i != slash && !IsTokenChar(c)) return std::string(kDefaultMimeType);
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

Result<std::string> UploadFileName(std::string_view header) {
  // NUL is refused below with the other control characters, after the UTF-8 check.
  std::optional<std::string> decoded = PercentDecode(header);
  if (!decoded) return InvalidArgument("The file name is not percent-encoded");
  std::string out = std::move(*decoded);
  // The limit applies to the decoded bytes, so each %XX escape counts as one byte.
  if (out.size() > kMaxFileNameBytes) return InvalidArgument("The file name is too long");
  if (!IsValidUtf8(out)) return InvalidArgument("The file name is not valid UTF-8");
  // Bytes are read as unsigned so UTF-8 bytes above 0x7F pass; only C0 controls and DEL are
  // refused.
  for (unsigned char c : out) {
    if (c < 0x20 || c == 0x7f) return InvalidArgument("The file name has control characters");
  }
  return out;
}

}  // namespace orvane
