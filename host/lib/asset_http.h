// The asset routes as both front ends serve them, with no HTTP library: the window's
// orvane-app scheme and `orvane serve` only translate requests and replies to and from these.
//
//   GET/HEAD asset/<id>  the bytes with their MIME type; single byte ranges (video and audio
//                        seek with them); ETag = the id; immutable caching (the id is the
//                        SHA-256 of the bytes, so the answer under one address never changes).
//   POST asset           the body is the file; headers X-File-Name (percent-encoded UTF-8) and
//                        Content-Type (a hint: the importer tells the type from the bytes);
//                        answers the import JSON {assetId, mimeType, fileName, size, received,
//                        ...} (engine/storage/asset_import.h) or {"error": "<one plain
//                        message>"}. `received` is the length of the body as it arrived, which
//                        the page checks against the file it sent; `size` is the stored file's
//                        (smaller for a picture re-encoded for storage).
//
// Who may ask is each transport's business (the server's secret, Host and Origin; the window's
// own web view) and is checked before anything here runs.
//
// Thread-safety: plain functions and values; any thread.
#ifndef ORVANE_HOST_LIB_ASSET_HTTP_H_
#define ORVANE_HOST_LIB_ASSET_HTTP_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/status.h"
#include "engine/storage/asset_store.h"
#include "engine/storage/workspace_storage.h"

namespace orvane {

// The path of both routes, as the page writes it relative to its own address.
inline constexpr std::string_view kAssetRoutePath = "/asset";
// An upload larger than this is refused (413) from its Content-Length, before its body is read.
// Below SQLite's default limit on one value (1,000,000,000 bytes), which the stored blob must
// fit, and small enough that the file's bytes (held in memory while they are stored) do not
// exhaust a small machine.
inline constexpr size_t kMaxUploadBytes = size_t{512} << 20;
inline constexpr std::string_view kFileNameHeader = "X-File-Name";

// Responses to asset requests carry these besides Content-Type.
inline constexpr std::string_view kAssetCacheControl = "private, max-age=31536000, immutable";
// A user's file (HTML, SVG, ...) opened as a document must never run as the app's origin:
// `sandbox` gives it an opaque origin with scripts, forms and plugins off, and `default-src
// 'none'` stops it loading anything but the pictures, media and inline styles that the
// browser's own picture and media documents use. <img>, <video> and <audio> in the page, and
// the PDF reader (which fetches the bytes and draws them itself), are not affected: a response's
// policy applies only to a document made from it.
inline constexpr std::string_view kAssetContentSecurityPolicy =
    "sandbox; default-src 'none'; img-src 'self' data: blob:; media-src 'self' blob:; "
    "style-src 'unsafe-inline'; font-src data:";

enum class AssetPath {
  kOther,      // not an asset route
  kUpload,     // exactly /asset
  kAsset,      // /asset/<id> with a well-formed id
  kMalformed,  // /asset/<anything else>
};
// Classifies a decoded request path; for kAsset, `id` gets the id.
AssetPath ClassifyAssetPath(std::string_view path, std::string* id = nullptr);

// The parts of a GET or HEAD that decide its answer (strings "" when absent).
struct AssetRequestHeaders {
  std::string range;
  std::string if_range;
  std::string if_none_match;
  bool head = false;  // a HEAD request: the answer's headers only
};

// Asset bodies travel in parts of at most this many bytes: a reply holds the first, and the
// transport reads each next one (AssetChunkSpan) as the peer takes the one before, so a
// request holds about this much whatever the file's size or the range asked for.
inline constexpr int64_t kAssetChunkBytes = int64_t{2} << 20;

// A reply ready for either transport. The body is `length` bytes: `bytes` (shared, never
// copied) and then, when `rest()` is not 0, bytes [rest_offset, rest_offset + rest()) of asset
// `asset_id`, read a part at a time. A reply to HEAD has `length` (the Content-Length) but no
// bytes.
struct AssetReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type included
  std::shared_ptr<const std::string> bytes;
  size_t length = 0;
  std::string asset_id;
  int64_t rest_offset = 0;

  std::string_view body() const { return bytes ? std::string_view(*bytes) : std::string_view(); }
  size_t rest() const { return length > body().size() ? length - body().size() : 0; }
  // The first value of `name` (case-insensitive), or "".
  std::string Header(std::string_view name) const;
};

// A plain-text reply (errors of the GET route).
AssetReply PlainAssetReply(int status, std::string_view message);

// The span of asset `id` that the first reply to a GET or HEAD with `headers` needs, once the
// file's size is known: the start of the range or file, at most kAssetChunkBytes; nothing for a
// HEAD, a 304 or a 416. Pass it to EngineHost::ReadAssetPart, and its answer to ReplyForAsset.
AssetSpanPicker AssetSpanFor(const std::string& id, const AssetRequestHeaders& headers);
// The span of a later part of a body: [offset, offset + min(length, kAssetChunkBytes)).
AssetSpanPicker AssetChunkSpan(int64_t offset, int64_t length);

// The answer to GET or HEAD asset/<id> given what EngineHost::ReadAssetPart answered for
// AssetSpanFor(id, headers): 200 or 206 with the bytes, 304 when If-None-Match names the id,
// 416 for a range past the end, 404 for an unknown id, 503 when no space is open, 500 for a
// storage failure.
AssetReply ReplyForAsset(const std::string& id, Result<std::optional<AssetPart>> part,
                         const AssetRequestHeaders& headers);

// The answer to POST asset given what EngineHost::ImportAsset answered.
AssetReply ReplyForImport(const Result<std::string>& imported);
// An upload refused before it reached the engine (400 for a bad file name, 413, ...).
AssetReply UploadRefusal(int status, std::string_view message);

// Uploads received or being stored at once, by default: each holds its whole file in memory
// until it is stored. A further one is answered with BusyUploadReply before its body is read.
inline constexpr size_t kMaxUploadsAtOnce = 4;
// 503 with Retry-After: the page sends the upload again after that many seconds.
AssetReply BusyUploadReply();

// What to serve for a Range header against `size` bytes.
struct RangeChoice {
  enum Kind { kWhole, kPart, kUnsatisfiable } kind = kWhole;
  uint64_t first = 0, last = 0;  // inclusive, for kPart
};
// One "bytes=" range (a-b, a-, -n) is honoured; a header that is absent, malformed, asks for
// several ranges, or carries an If-Range that is not `etag`, is answered whole (the standard
// lets a server ignore what it does not handle).
RangeChoice ChooseRange(std::string_view range, std::string_view if_range, std::string_view etag,
                        uint64_t size);

// True when an If-None-Match list names `etag` (strong or weak) or is "*".
bool IfNoneMatchHits(std::string_view if_none_match, std::string_view etag);

// The upload's MIME type from its Content-Type: "type/subtype" lower-cased without
// parameters, or application/octet-stream when absent or not of that form.
std::string UploadMimeType(std::string_view content_type);
// The upload's file name from X-File-Name: percent-decoded, valid UTF-8, no control
// characters, at most 1024 bytes; absent means "". Fails with a message for the user.
Result<std::string> UploadFileName(std::string_view header);

}  // namespace orvane

#endif  // ORVANE_HOST_LIB_ASSET_HTTP_H_
