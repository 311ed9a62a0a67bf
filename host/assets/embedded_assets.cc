/*
 * Serves the interface's compiled-in files from memory. A path is looked up by binary search in
 * the sorted table, and the entry's Brotli bytes are inflated into a buffer of exactly the
 * recorded size. The response's Content-Type is picked from the path's extension. The
 * Content-Security-Policy header is built from the entry's inline-script hashes and a fresh
 * per-response nonce. AddScriptNonces then stamps that nonce into the page's script tags, using
 * the same FindScriptElements scan the build uses for the hashes.
 */
#include "host/assets/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

#include "engine/core/base64.h"
#include "engine/core/random.h"
#include "host/assets/html_scripts.h"

namespace orvane {

// Binary search, so the table must stay sorted by path. Only an exact byte match counts: there is
// no case folding or other normalisation, and a query or fragment is not stripped.
const EmbeddedFile* FindEmbeddedFile(std::string_view path) {
  // Only the bare "/" is rewritten; "//" or "/?x" stay as they are and miss.
  if (path == "/") path = "/index.html";
  std::span<const EmbeddedFile> files = AllEmbeddedFiles();
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  // lower_bound stops at the first entry not less than the path, which may be a neighbour:
  // "/index.htm" lands on "/index.html" and must be rejected here.
  if (it == files.end() || it->path != path) return nullptr;
  return &*it;
}

Result<std::string> Decompress(const EmbeddedFile& file) {
  // The decoder gets exactly file.size bytes of room. A stream that inflates to more fails with
  // NEEDS_MORE_OUTPUT instead of growing the buffer.
  std::string out(file.size, '\0');
  // For a zero-size file the decoder writes into this one-byte local rather than the empty
  // string's buffer; with a capacity of 0 nothing lands in it.
  char dummy = 0;
  // In and out: the capacity on entry, and the number of bytes actually written on return.
  size_t decoded = file.size;
  BrotliDecoderResult r =
      BrotliDecoderDecompress(file.brotli.size(), file.brotli.data(), &decoded,
                              reinterpret_cast<uint8_t*>(file.size ? out.data() : &dummy));
  if (r != BROTLI_DECODER_RESULT_SUCCESS) {
    return InternalError(
        "The embedded file " + std::string(file.path) + " cannot be decompressed (" +
        (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT ? "larger than recorded" : "damaged data") +
        ")");
  }
  // A stream that decodes cleanly but to fewer bytes also fails. A size recorded as 101 for 100
  // real bytes ends here, not in a padded result.
  if (decoded != file.size) {
    return InternalError("The embedded file " + std::string(file.path) +
                         " is shorter than recorded");
  }
  return out;
}

std::string_view ContentTypeFor(std::string_view path) {
  // Searched with lower_bound, so the entries must stay in ASCII order of extension, and the count
  // 24 must match the entries.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kTypes = {{
      {"bcmap", "application/octet-stream"},
      {"css", "text/css; charset=utf-8"},
      {"gif", "image/gif"},
      {"htm", "text/html; charset=utf-8"},
      {"html", "text/html; charset=utf-8"},
      {"ico", "image/x-icon"},
      {"jpeg", "image/jpeg"},
      {"jpg", "image/jpeg"},
      {"js", "text/javascript; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"otf", "font/otf"},
      {"pfb", "application/x-font-type1"},
      {"png", "image/png"},
      {"svg", "image/svg+xml"},
      {"traineddata", "application/octet-stream"},
      {"ttf", "font/ttf"},
      {"txt", "text/plain; charset=utf-8"},
      {"wasm", "application/wasm"},
      {"webmanifest", "application/manifest+json"},
      {"webp", "image/webp"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
  }};
  // The extension is whatever follows the last dot, and only when that dot lies after the last
  // slash. "/x.js.map" gives "map"; "/dir.d/file" and "/README" have none.
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  // Lower-cased so "/style.CSS" finds "css". A trailing dot leaves an empty extension, which
  // matches nothing.
  std::string ext(path.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  auto it =
      std::lower_bound(kTypes.begin(), kTypes.end(), ext,
                       [](const auto& entry, const std::string& e) { return entry.first < e; });
  if (it == kTypes.end() || it->first != ext) return "application/octet-stream";
  return it->second;
}

// Directives come in a fixed order. Callers' values are spliced in at three points: after
// connect-src 'self', after media-src's data:, and after script-src's 'wasm-unsafe-eval'.
std::string ContentSecurityPolicy(std::span<const std::string_view> bridge_sources,
                                  std::span<const std::string_view> script_hashes,
                                  std::string_view nonce,
                                  std::span<const std::string_view> media_sources) {
  std::string csp = "base-uri 'self'; connect-src 'self'";
  for (std::string_view s : bridge_sources) (csp += ' ') += s;
  csp +=
      " blob: data: https: wss:; default-src 'self'; font-src 'self' data:; "
      "form-action 'self'; frame-src 'self' blob: https: http:; "
      "img-src 'self' data: blob: https: http:; media-src 'self' blob: data:";
  for (std::string_view s : media_sources) (csp += ' ') += s;
  csp += "; object-src 'none'; script-src 'self' 'wasm-unsafe-eval'";
  for (std::string_view h : script_hashes) (csp += ' ') += h;
  // The nonce arrives bare and is wrapped here as 'nonce-...'; an empty one adds nothing.
  if (!nonce.empty()) ((csp += " 'nonce-") += nonce) += '\'';
  csp += "; style-src 'self' 'unsafe-inline'; worker-src 'self' blob:";
  return csp;
}

std::string NewCspNonce() {
  uint8_t bytes[16];
  // Drawn from SecureRandom, so two responses should not share a nonce.
  SecureRandom::Get()->Fill(bytes, sizeof bytes);
  return Base64Encode(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// Copies the page in pieces and inserts the attribute at each script's name_end, just after
// "<script". For example "<script>a</script>" with nonce N becomes "<script nonce="N">a</script>".
// The elements arrive in document order, so the copied offset only moves forward.
std::string AddScriptNonces(std::string_view html, std::string_view nonce) {
  std::string out;
  out.reserve(html.size() + 64);
  size_t copied = 0;
  for (const ScriptElement& s : FindScriptElements(html)) {
    if (s.has_nonce) continue;
    out.append(html.substr(copied, s.name_end - copied));
    ((out += " nonce=\"") += nonce) += '"';
    copied = s.name_end;
  }
  // The tail after the last insertion; an empty page returns empty.
  out.append(html.substr(copied));
  return out;
}

}  // namespace orvane
