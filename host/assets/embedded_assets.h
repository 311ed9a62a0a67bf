// The interface's files, compiled into the executable Brotli-compressed and served from memory
// by both front ends (the window's custom scheme and `orvane serve`).
//
// The table is generated at build time from the built interface (ui/dist, or a placeholder
// page when the interface has not been built) and is read-only for the whole process.
//
// Thread-safety: everything here is immutable or a pure function; any thread.
#ifndef ORVANE_HOST_ASSETS_EMBEDDED_ASSETS_H_
#define ORVANE_HOST_ASSETS_EMBEDDED_ASSETS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/status.h"

namespace orvane {

struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/assets/index-3f2a.js": always starts with "/"
  std::span<const uint8_t> brotli;  // the compressed bytes
  size_t size = 0;                  // the decompressed size
  // For HTML files: "'sha256-<base64>'" of each inline <script> element's text, computed at
  // build time; empty otherwise.
  std::span<const std::string_view> inline_script_hashes;
};

// The file at `path` ("/" means "/index.html"; a query or fragment is not part of the path),
// or nullptr.
const EmbeddedFile* FindEmbeddedFile(std::string_view path);

// Every file, sorted by path.
std::span<const EmbeddedFile> AllEmbeddedFiles();

// The decompressed bytes. Fails (kInternal, with the decoder's reason)
// only if the compiled-in table is damaged.
Result<std::string> Decompress(const EmbeddedFile& file);

// "text/html; charset=utf-8", "text/javascript; charset=utf-8", "image/svg+xml",
// "application/wasm", ... by the path's extension; "application/octet-stream" otherwise.
std::string_view ContentTypeFor(std::string_view path);

// The page's Content-Security-Policy header value. `bridge_sources` are added to connect-src
// after 'self' (the window's scheme origin, or the server's ws:// origin); `script_hashes`
// and `nonce` (base64, without quotes; empty for none) are added to script-src;
// `media_sources` to media-src (the desktop window's media server). style-src is always exactly
// "'self' 'unsafe-inline'". frame-src admits blob: (PDFs of the space, shown from object URLs of
// their bytes) and web addresses (http: and https:, PDFs embedded in notes by address).
std::string ContentSecurityPolicy(std::span<const std::string_view> bridge_sources,
                                  std::span<const std::string_view> script_hashes,
                                  std::string_view nonce,
                                  std::span<const std::string_view> media_sources = {});

// A fresh nonce for one response: 16 random bytes as base64.
std::string NewCspNonce();

// Adds nonce="<nonce>" to every <script opening tag of an HTML page that has none.
std::string AddScriptNonces(std::string_view html, std::string_view nonce);

}  // namespace orvane

#endif  // ORVANE_HOST_ASSETS_EMBEDDED_ASSETS_H_
