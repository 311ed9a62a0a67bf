/*
 * Checks the generated asset table against the source directory it was built from, including its
 * sort order, sizes, bytes and inline-script hashes. Also covers path lookup, the error kinds for
 * damaged entries, the extension-to-type mapping and the exact Content-Security-Policy text.
 * Further cases cover nonce freshness, and the HTML scanner's hashing and nonce insertion on
 * inputs chosen to follow a browser tokenizer's edge cases.
 */
#include "host/assets/embedded_assets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/core/base64.h"
#include "engine/core/test_dir.h"
#include "host/assets/html_scripts.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Ties the compiled-in table to the build's source directory: both sides must hold the same set of
// paths, with identical bytes.
TEST(EmbeddedAssetsTest, EveryFileOfTheSourceDirectoryRoundTrips) {
  const fs::path source = ORVANE_ASSETS_SOURCE_DIR;
  std::set<std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    if (entry.is_regular_file()) {
      // Paths are turned into the table's form, a leading "/" followed by forward slashes, so the
      // two sets compare directly.
      on_disk.insert("/" + fs::relative(entry.path(), source).generic_string());
    }
  }
  std::set<std::string> embedded;
  std::string_view previous;
  for (const EmbeddedFile& file : AllEmbeddedFiles()) {
    SCOPED_TRACE(file.path);
    // previous starts empty, which sorts before any "/"-prefixed path. The strict less-than also
    // rejects duplicate paths.
    EXPECT_LT(previous, file.path) << "table not sorted by path";
    previous = file.path;
    embedded.insert(std::string(file.path));
    Result<std::string> bytes = Decompress(file);
    ASSERT_TRUE(bytes.ok()) << bytes.status().ToString();
    // The leading "/" is dropped first; otherwise joining it onto the source path would yield an
    // absolute path and ignore the source directory.
    EXPECT_EQ(*bytes, ReadFile((source / file.path.substr(1)).string()));
    EXPECT_EQ(bytes->size(), file.size);
    // The hashes computed at build time must equal a fresh scan of the decompressed page, so the
    // generator and the runtime must agree on which scripts exist.
    if (file.path.ends_with(".html")) {
      std::vector<std::string> hashes = InlineScriptHashes(*bytes);
      EXPECT_THAT(file.inline_script_hashes, testing::ElementsAreArray(hashes));
    } else {
      EXPECT_TRUE(file.inline_script_hashes.empty());
    }
  }
  // Set equality fails on a file missing from the table and also on an extra one.
  EXPECT_EQ(embedded, on_disk);
  ASSERT_NE(FindEmbeddedFile("/index.html"), nullptr);
}

// Each table entry must be found at its own address, not at a copy.
TEST(EmbeddedAssetsTest, Lookup) {
  const EmbeddedFile* index = FindEmbeddedFile("/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(FindEmbeddedFile("/"), index);
  for (const EmbeddedFile& file : AllEmbeddedFiles()) {
    EXPECT_EQ(FindEmbeddedFile(file.path), &file);
  }
  // Misses that show lookup does no normalisation: a relative or empty path, a query or fragment,
  // a trailing or doubled slash, a near name, and different case.
  for (std::string_view missing :
       {"", "index.html", "/index.html?secret=x", "/index.html#top", "/nope.js", "/index.htm",
        "/index.html/", "//index.html", "/INDEX.HTML"}) {
    EXPECT_EQ(FindEmbeddedFile(missing), nullptr) << missing;
  }
}

// Four ways a table entry can be wrong. Each must be reported as kInternal, never as a short or
// padded result.
TEST(EmbeddedAssetsTest, DamagedDataIsAnError) {
  const EmbeddedFile* index = FindEmbeddedFile("/index.html");
  ASSERT_NE(index, nullptr);
  // A size above 1 keeps size - 1 nonzero, so too_small still asks the decoder for real output.
  ASSERT_GT(index->size, 1u);
  const uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x12};
  EmbeddedFile damaged{"/x.html", garbage, 10, {}};
  EmbeddedFile too_small = *index;
  // One byte short: the decoder runs out of room.
  too_small.size = index->size - 1;
  EmbeddedFile too_large = *index;
  // One byte long: decoding succeeds but stops short of the recorded size.
  too_large.size = index->size + 1;
  EmbeddedFile truncated = *index;
  // Half the stream: the decoder reaches the end before the data is complete.
  truncated.brotli = index->brotli.first(index->brotli.size() / 2);
  for (const EmbeddedFile* f : {&damaged, &too_small, &too_large, &truncated}) {
    Result<std::string> r = Decompress(*f);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.status().kind(), ErrorKind::kInternal);
  }
}

// Covers case folding, the last of several extensions, a dot only in a directory name, and paths
// with no extension or an unknown one.
TEST(EmbeddedAssetsTest, ContentTypes) {
  struct Case {
    std::string_view path, type;
  };
  for (const Case& c : std::vector<Case>{
           {"/index.html", "text/html; charset=utf-8"},
           {"/assets/index-3f2a.js", "text/javascript; charset=utf-8"},
           {"/a/worker.mjs", "text/javascript; charset=utf-8"},
           {"/style.CSS", "text/css; charset=utf-8"},
           {"/x.json", "application/json"},
           {"/x.js.map", "application/json"},
           {"/logo.svg", "image/svg+xml"},
           {"/a.png", "image/png"},
           {"/a.jpg", "image/jpeg"},
           {"/a.webp", "image/webp"},
           {"/a.woff2", "font/woff2"},
           {"/ocr.wasm", "application/wasm"},
           {"/eng.traineddata", "application/octet-stream"},
           {"/README", "application/octet-stream"},
           {"/dir.d/file", "application/octet-stream"},
           {"/x.unknown", "application/octet-stream"},
       }) {
    EXPECT_EQ(ContentTypeFor(c.path), c.type) << c.path;
  }
}

// The middle of the header, from default-src to the fixed part of script-src, which is shared by
// the exact-match cases below.
constexpr char kFixedDirectives[] =
    "; default-src 'self'; font-src 'self' data:; form-action 'self'; frame-src 'self' blob: "
    "https: http:; img-src 'self' data: blob: https: http:; media-src 'self' blob: data:; "
    "object-src 'none'; script-src 'self' 'wasm-unsafe-eval'";

TEST(EmbeddedAssetsTest, ContentSecurityPolicyText) {
  std::vector<std::string_view> bridge = {"ws://127.0.0.1:8123", "ws://localhost:8123"};
  std::vector<std::string_view> hashes = {"'sha256-AAA='", "'sha256-BBB='"};
  // With nothing supplied, connect-src 'self' runs straight into blob: and script-src has neither
  // hashes nor a nonce.
  EXPECT_EQ(ContentSecurityPolicy({}, {}, ""),
            std::string("base-uri 'self'; connect-src 'self' blob: data: https: wss:") +
                kFixedDirectives + "; style-src 'self' 'unsafe-inline'; worker-src 'self' blob:");
  // Bridge origins go after 'self' in the order given. Hashes come before the nonce, which is
  // quoted and prefixed here.
  EXPECT_EQ(ContentSecurityPolicy(bridge, hashes, "bm9uY2U="),
            std::string("base-uri 'self'; connect-src 'self' ws://127.0.0.1:8123 "
                        "ws://localhost:8123 blob: data: https: wss:") +
                kFixedDirectives +
                " 'sha256-AAA=' 'sha256-BBB=' 'nonce-bm9uY2U='; style-src 'self' "
                "'unsafe-inline'; worker-src 'self' blob:");
  std::vector<std::string_view> media = {"http://127.0.0.1:8124"};
  // The media origin uses the default-argument slot and lands after data:, still inside media-src.
  EXPECT_THAT(ContentSecurityPolicy({}, {}, "", media),
              testing::HasSubstr("; media-src 'self' blob: data: http://127.0.0.1:8124; "));
  EXPECT_THAT(ContentSecurityPolicy({}, hashes, ""),
              testing::HasSubstr("'wasm-unsafe-eval' 'sha256-AAA=' 'sha256-BBB='; style-src"));
  EXPECT_THAT(ContentSecurityPolicy({}, {}, "n"),
              testing::HasSubstr("'wasm-unsafe-eval' 'nonce-n'; style-src 'self' "
                                 "'unsafe-inline'; worker-src"));
}

// Two calls must differ, and each must decode to exactly 16 bytes.
TEST(EmbeddedAssetsTest, NoncesAreFreshSixteenBytes) {
  std::string a = NewCspNonce();
  std::string b = NewCspNonce();
  EXPECT_NE(a, b);
  Result<std::string> raw = Base64Decode(a);
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(raw->size(), 16u);
}

// Expected values come from `printf '%s' TEXT | openssl dgst -sha256 -binary | base64`.
TEST(HtmlScriptsTest, InlineScriptHashes) {
  struct Case {
    std::string html;
    std::vector<std::string> hashes;
  };
  const std::string kAlert = "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='";
  const std::string kX = "'sha256-LXEWQrcmsEQBYnyp+6wy9chTD7GQPMTbAiWHF5IaSIE='";
  const std::string kY = "'sha256-ofzkNjhU/4iM/0uOeHXWAMJoI5BBKoz3mzfQsRFIsPo='";
  const std::string kZ = "'sha256-WU5RmuSZMSspQzt92Kl/8Gje/LqXVbbV0A6ExSTWewY='";
  const std::string kEmpty = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";
  // Cases cover case-insensitive tags, CR and CRLF normalisation, and src scripts skipped even
  // when they have text. They also cover comments including the empty "<!-->", raw-text elements,
  // a "</scripts>" that does not close, and quoted ">" inside attributes. The rest are
  // "<scripts>", a self-closed "<script/>" whose text still follows, an unclosed script and a
  // script inside an attribute value.
  for (const Case& c : std::vector<Case>{
           {"<p>no scripts</p>", {}},
           {"<script>alert(1)</script>", {kAlert}},
           {"<SCRIPT type=\"module\">alert(1)</SCRIPT >", {kAlert}},
           // Newlines are normalised before hashing: "a\nb\nc".
           {"<script>a\r\nb\rc</script>",
            {"'sha256-6n+wi3otxGGf+3x7s42VogR5NfoWXXGxLv04UqLm0Mw='"}},
           {"<script src=\"x.js\"></script><script>x</script>", {kX}},
           {"<script SRC=x.js>ignored</script><script>y</script>", {kY}},
           {"<!-- <script>x</script> --><script>y</script>", {kY}},
           {"<!--><script>y</script>", {kY}},
           {"<title><script>x</script></title><style>a<script>x</script></style>", {}},
           {"<script>var s = \"</scripts>\";</script>",
            {"'sha256-TEmQl3IoUynfxJajuSaEPqF6aXQyH4gChU/s0hQgLy0='"}},
           {"<script data-x=\"a>b\" data-y='>'>z</script>", {kZ}},
           {"<scripts>x</scripts><noscript-like>", {}},
           {"<script></script><script/>x</script>", {kEmpty, kX}},
           {"<script>x", {kX}},
           {"<p title=\"<script>y</script>\">x</p>", {}},
       }) {
    EXPECT_EQ(InlineScriptHashes(c.html), c.hashes) << c.html;
  }
}

TEST(HtmlScriptsTest, AddScriptNonces) {
  struct Case {
    std::string html, expected;
  };
  // Covers insertion before existing attributes and a tab, and an existing nonce in any case that
  // is kept for that element only. The remaining cases are data-nonce, which is not a nonce, a
  // "<script>" inside script text, comment and textarea contents, and an empty page.
  for (const Case& c : std::vector<Case>{
           {"<script>a</script>", "<script nonce=\"N\">a</script>"},
           {"<SCRIPT src=a.js></SCRIPT>", "<SCRIPT nonce=\"N\" src=a.js></SCRIPT>"},
           {"<script nonce=\"old\">a</script>", "<script nonce=\"old\">a</script>"},
           {"<script NONCE=old>a</script><script>b</script>",
            "<script NONCE=old>a</script><script nonce=\"N\">b</script>"},
           {"<script data-nonce=\"x\">a</script>",
            "<script nonce=\"N\" data-nonce=\"x\">a</script>"},
           {"<scripts>a</scripts>", "<scripts>a</scripts>"},
           {"<script>document.write('<script>')</script>",
            "<script nonce=\"N\">document.write('<script>')</script>"},
           {"<!-- <script> --><p>", "<!-- <script> --><p>"},
           {"<textarea><script></textarea>", "<textarea><script></textarea>"},
           {"<script\ttype=module>a</script>", "<script nonce=\"N\"\ttype=module>a</script>"},
           {"", ""},
       }) {
    EXPECT_EQ(AddScriptNonces(c.html, "N"), c.expected) << c.html;
  }
}

}  // namespace
}  // namespace orvane
