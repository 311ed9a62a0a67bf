/*
 * Tests the asset route helpers on their own: range choice against a 100-byte file, If-None-Match
 * matching, path classification, upload header parsing, and the whole GET path. In the last test,
 * ReadPart answers as a store does, clipping the picker's span to the file and counting the bytes
 * it reads, and WholeBody sends a reply as a transport does: the reply's own bytes, then the rest
 * through AssetChunkSpan. Together they check that a reply reads only its first part and that
 * every byte of the body is read exactly once.
 */
#include "host/lib/asset_http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvane {
namespace {

// A well-formed id for ClassifyAssetPath: 64 lowercase characters, while the same 64 in uppercase
// are refused. It also serves as the ETag that If-Range and If-None-Match are compared against.
const std::string kId(64, 'a');

// Worked against size 100: "-10" gives first = 100 - 10 = 90 and last = 99; "-500" asks for more
// than exists, so the part is clipped to 0-99; "100-" starts at the size and "-0" asks for no
// byte, so both are 416. A first past its last, a sign, or a number too large to hold is not
// understood, so the file is answered whole.
TEST(AssetHttpTest, ChoosesOneRangeOrTheWholeFile) {
  struct Case {
    std::string range, if_range;
    RangeChoice::Kind kind;
    uint64_t first = 0, last = 0;
  };
  const uint64_t size = 100;
  for (const Case& c : std::vector<Case>{
           {"", "", RangeChoice::kWhole},
           {"bytes=0-9", "", RangeChoice::kPart, 0, 9},
           {"bytes=90-", "", RangeChoice::kPart, 90, 99},
           {"bytes=90-500", "", RangeChoice::kPart, 90, 99},  // clipped at the end
           {"bytes=-10", "", RangeChoice::kPart, 90, 99},
           {"bytes=-500", "", RangeChoice::kPart, 0, 99},
           {"bytes=99-99", "", RangeChoice::kPart, 99, 99},
           {"bytes=100-", "", RangeChoice::kUnsatisfiable},
           {"bytes=-0", "", RangeChoice::kUnsatisfiable},
           // Not understood, or several ranges: the whole file.
           {"bytes=5-2", "", RangeChoice::kWhole},
           {"bytes=0-1,5-6", "", RangeChoice::kWhole},
           {"bytes=a-b", "", RangeChoice::kWhole},
           {"bytes=+1-2", "", RangeChoice::kWhole},
           {"items=0-9", "", RangeChoice::kWhole},
           {"bytes=99999999999999999999999-", "", RangeChoice::kWhole},
           // If-Range with this file's tag keeps the range; any other tag or a date does not.
           {"bytes=0-9", "\"" + kId + "\"", RangeChoice::kPart, 0, 9},
           {"bytes=0-9", "\"other\"", RangeChoice::kWhole},
           {"bytes=0-9", "Wed, 21 Oct 2015 07:28:00 GMT", RangeChoice::kWhole},
       }) {
    RangeChoice got = ChooseRange(c.range, c.if_range, kId, size);
    EXPECT_EQ(got.kind, c.kind) << c.range << " / " << c.if_range;
    // The bounds are compared only when both kinds are kPart; a wrong kind has already been
    // reported above.
    if (c.kind == RangeChoice::kPart && got.kind == RangeChoice::kPart) {
      EXPECT_EQ(got.first, c.first) << c.range;
      EXPECT_EQ(got.last, c.last) << c.range;
    }
  }
  // An empty file has no byte to give.
  EXPECT_EQ(ChooseRange("bytes=0-", "", kId, 0).kind, RangeChoice::kUnsatisfiable);
  // With size 0, even a one-byte suffix has no byte to return.
  EXPECT_EQ(ChooseRange("bytes=-1", "", kId, 0).kind, RangeChoice::kUnsatisfiable);
}

// A tag must be quoted to match. A weak W/ tag also matches, and so does a later entry in a list
// whose first entry does not match.
TEST(AssetHttpTest, IfNoneMatchNamesTheId) {
  const std::string tag = "\"" + kId + "\"";
  EXPECT_TRUE(IfNoneMatchHits(tag, kId));
  EXPECT_TRUE(IfNoneMatchHits("\"x\", W/" + tag, kId));
  EXPECT_TRUE(IfNoneMatchHits("*", kId));
  EXPECT_FALSE(IfNoneMatchHits("", kId));
  EXPECT_FALSE(IfNoneMatchHits(kId, kId));  // unquoted is not an entity tag
  EXPECT_FALSE(IfNoneMatchHits("\"" + std::string(64, 'b') + "\"", kId));
}

// Empty, uppercase, short and dotted ids, and a trailing segment, are kMalformed. Paths that only
// begin like the route ("/assetx", "/assets/...") are kOther, not asset routes.
TEST(AssetHttpTest, ClassifiesPaths) {
  std::string id;
  EXPECT_EQ(ClassifyAssetPath("/asset/" + kId, &id), AssetPath::kAsset);
  EXPECT_EQ(id, kId);
  EXPECT_EQ(ClassifyAssetPath("/asset"), AssetPath::kUpload);
  for (const std::string& bad :
       std::vector<std::string>{"/asset/", "/asset/" + std::string(64, 'A'), "/asset/abc",
                                "/asset/" + kId + "/x", "/asset/../index.html"}) {
    EXPECT_EQ(ClassifyAssetPath(bad), AssetPath::kMalformed) << bad;
  }
  for (std::string_view other : {"/", "/assets/index-abcdefgh.js", "/assetx", "/index.html"}) {
    EXPECT_EQ(ClassifyAssetPath(other), AssetPath::kOther) << other;
  }
}

// Content-Type is lower-cased with its parameters dropped. Anything that is not exactly one type
// and one subtype, including one with a quote in it, falls back to application/octet-stream.
TEST(AssetHttpTest, ReadsUploadHeaders) {
  struct Mime {
    std::string header, want;
  };
  for (const Mime& c : std::vector<Mime>{
           {"image/PNG", "image/png"},
           {"text/plain; charset=utf-8", "text/plain"},
           {"application/vnd.ms-excel", "application/vnd.ms-excel"},
           {"", "application/octet-stream"},
           {"png", "application/octet-stream"},
           {"image/", "application/octet-stream"},
           {"image/p\"ng", "application/octet-stream"},
           {"a/b/c", "application/octet-stream"},
       }) {
    EXPECT_EQ(UploadMimeType(c.header), c.want) << c.header;
  }

  // The file name: its value, or the message the user is told (checks in this order).
  struct NameCase {
    std::string header;
    std::string want;  // the name, or the failure's message
    bool ok;
  };
  // Each failing case fails one check only: 1025 plain bytes are one over the limit, %FF%FE
  // decodes to bytes that are not UTF-8, and %0A and %00 decode to control bytes.
  for (const NameCase& c : std::vector<NameCase>{
           {"Caf%C3%A9%20menu.pdf", "Café menu.pdf", true},
           {"", "", true},
           {"a+b.txt", "a+b.txt", true},  // '+' is not a space in a header
           {"a%2", "The file name is not percent-encoded", false},
           {"a%zz", "The file name is not percent-encoded", false},
           {std::string(1025, 'n'), "The file name is too long", false},
           {"%FF%FE", "The file name is not valid UTF-8", false},
           {"a%0Ab", "The file name has control characters", false},
           {"a%00b", "The file name has control characters", false},
       }) {
    Result<std::string> name = UploadFileName(c.header);
    ASSERT_EQ(name.ok(), c.ok) << c.header;
    // On failure the status's message is compared, so the wording the user sees is part of what is
    // tested.
    EXPECT_EQ(c.ok ? *name : name.status().message(), c.want) << c.header;
  }
}

// What a store answers for `file` and a span picker (as the stores do: clipped to the file).
Result<std::optional<AssetPart>> ReadPart(const std::string& file, const AssetSpanPicker& pick,
                                          int64_t* read_bytes) {
  // The picker gets the file's size and answers an offset and length. These are clamped as a store
  // clamps them; for "bytes=2-4" on the 10-byte file, offset 2 and length 3 give "234".
  const auto size = static_cast<int64_t>(file.size());
  auto [offset, length] = pick(size);
  offset = std::clamp<int64_t>(offset, 0, size);
  length = std::clamp<int64_t>(length, 0, size - offset);
  *read_bytes += length;
  // The fixed MIME type lets the test check that Content-Type comes from the part the store
  // answered.
  return std::optional<AssetPart>(
      AssetPart{"video/mp4", size, 0, offset,
                file.substr(static_cast<size_t>(offset), static_cast<size_t>(length))});
}

// The body a transport sends for `reply`: its bytes, then the rest a part at a time.
std::string WholeBody(const AssetReply& reply, const std::string& file, int64_t* read_bytes) {
  std::string body(reply.body());
  // The bytes after the reply's own start at rest_offset. Each request asks for the whole
  // remaining length, and AssetChunkSpan caps it at one chunk.
  int64_t next = reply.rest_offset;
  while (body.size() < reply.length) {
    Result<std::optional<AssetPart>> part = ReadPart(
        file, AssetChunkSpan(next, static_cast<int64_t>(reply.length - body.size())), read_bytes);
    EXPECT_LE((*part)->bytes.size(), static_cast<size_t>(kAssetChunkBytes));
    // An empty part ends the loop, so a file shorter than the reply's length cannot make it spin.
    if ((*part)->bytes.empty()) break;
    body += (*part)->bytes;
    next += static_cast<int64_t>((*part)->bytes.size());
  }
  return body;
}

TEST(AssetHttpTest, RepliesReadOnlyWhatTheyNeedAPartAtATime) {
  const std::string small = "0123456789";
  // Two full chunks plus 5 bytes, filled with a varying pattern so that a part read from the wrong
  // offset changes the body.
  std::string large(static_cast<size_t>(kAssetChunkBytes * 2 + 5), '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);
  const auto chunk = static_cast<size_t>(kAssetChunkBytes);
  struct Case {
    std::string name;
    const std::string* file;
    AssetRequestHeaders headers;
    int status;
    size_t first, length;  // the body: file[first, first + length)
    int64_t read_first;    // bytes the first reply reads
  };
  const std::string quoted = "\"" + kId + "\"";
  // "large whole" reads one chunk in its first reply, not the whole file. In "last part of large",
  // 4194304 is 2 × kAssetChunkBytes, which leaves the final 5 bytes. A HEAD has the full length
  // but reads nothing.
  for (const Case& c : std::vector<Case>{
           {"small whole", &small, {}, 200, 0, 10, 10},
           {"small range", &small, {"bytes=2-4", "", ""}, 206, 2, 3, 3},
           {"large whole", &large, {}, 200, 0, large.size(), kAssetChunkBytes},
           {"large open range",
            &large,
            {"bytes=100-", "", ""},
            206,
            100,
            large.size() - 100,
            kAssetChunkBytes},
           {"large suffix", &large, {"bytes=-5", "", ""}, 206, large.size() - 5, 5, 5},
           {"last part of large", &large, {"bytes=4194304-", "", ""}, 206, 2 * chunk, 5, 5},
           {"not modified", &large, {"", "", quoted}, 304, 0, 0, 0},
           {"past the end", &large, {"bytes=99999999-", "", ""}, 416, 0, 0, 0},
           {"head", &large, {"", "", "", true}, 200, 0, large.size(), 0},
       }) {
    SCOPED_TRACE(c.name);
    int64_t read = 0;
    AssetReply reply =
        ReplyForAsset(kId, ReadPart(*c.file, AssetSpanFor(kId, c.headers), &read), c.headers);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(read, c.read_first);
    EXPECT_EQ(reply.length, c.length);
    // HEAD, 304 and 416 replies carry no bytes, so there is no rest to fetch.
    if (c.headers.head || c.status == 304 || c.status == 416) {
      EXPECT_TRUE(reply.body().empty());
      continue;
    }
    EXPECT_EQ(reply.Header("Content-Type"), "video/mp4");
    EXPECT_TRUE(WholeBody(reply, *c.file, &read) == c.file->substr(c.first, c.length));
    // `read` holds the first reply's bytes plus every later chunk, so matching the body's length
    // means no byte was skipped or read twice.
    EXPECT_EQ(read, static_cast<int64_t>(c.length));  // every byte read once
  }
  int64_t read = 0;
  AssetReply part = ReplyForAsset(
      kId, ReadPart(small, AssetSpanFor(kId, {"bytes=2-4", "", ""}), &read), {"bytes=2-4", "", ""});
  // Content-Range is "bytes first-last/size", with both bounds inclusive.
  EXPECT_EQ(part.Header("Content-Range"), "bytes 2-4/10");

  struct Outcome {
    Result<std::optional<AssetPart>> read;
    int status;
  };
  // The read's outcome maps to a status: nullopt gives 404, kUnavailable 503, a bad id 400 and a
  // database error 500. The last part starts at 3 when the whole file from 0 was asked for, so it
  // gives 500.
  for (Outcome& c : std::vector<Outcome>{
           {std::optional<AssetPart>(), 404},
           {Status(ErrorKind::kUnavailable, "No space is open"), 503},
           {InvalidArgument("Not an asset id"), 400},
           {DatabaseError("disk I/O error"), 500},
           // A store that answered another span than the one asked is never sent as the body.
           {std::optional<AssetPart>(AssetPart{"video/mp4", 10, 0, 3, "345"}), 500},
       }) {
    // The Result is moved out of the loop's own copy, since ReplyForAsset takes it by value.
    EXPECT_EQ(ReplyForAsset(kId, std::move(c.read), {}).status, c.status);
  }
}

}  // namespace
}  // namespace orvane
