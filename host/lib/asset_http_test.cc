#include "host/lib/asset_http.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

const std::string kId(64, 'a');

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
    if (c.kind == RangeChoice::kPart && got.kind == RangeChoice::kPart) {
      EXPECT_EQ(got.first, c.first) << c.range;
      EXPECT_EQ(got.last, c.last) << c.range;
    }
  }
  // An empty file has no byte to give.
  EXPECT_EQ(ChooseRange("bytes=0-", "", kId, 0).kind, RangeChoice::kUnsatisfiable);
  EXPECT_EQ(ChooseRange("bytes=-1", "", kId, 0).kind, RangeChoice::kUnsatisfiable);
}

TEST(AssetHttpTest, IfNoneMatchNamesTheId) {
  const std::string tag = "\"" + kId + "\"";
  EXPECT_TRUE(IfNoneMatchHits(tag, kId));
  EXPECT_TRUE(IfNoneMatchHits("\"x\", W/" + tag, kId));
  EXPECT_TRUE(IfNoneMatchHits("*", kId));
  EXPECT_FALSE(IfNoneMatchHits("", kId));
  EXPECT_FALSE(IfNoneMatchHits(kId, kId));  // unquoted is not an entity tag
  EXPECT_FALSE(IfNoneMatchHits("\"" + std::string(64, 'b') + "\"", kId));
}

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

  Result<std::string> name = UploadFileName("Caf%C3%A9%20menu.pdf");
  ASSERT_TRUE(name.ok());
  EXPECT_EQ(*name, "Café menu.pdf");
  Result<std::string> empty = UploadFileName("");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "");
  for (const std::string& bad : {std::string("a%2"), std::string("a%zz"), std::string("%FF%FE"),
                                 std::string("a%0Ab"), std::string(1025, 'n')}) {
    EXPECT_FALSE(UploadFileName(bad).ok()) << bad;
  }
}

TEST(AssetHttpTest, ReplyShareTheBytesAndNameEveryOutcome) {
  auto blob = [](std::string bytes) -> Result<std::optional<AssetStore::Blob>> {
    return std::optional<AssetStore::Blob>(AssetStore::Blob{std::move(bytes), "video/mp4"});
  };
  AssetReply part = ReplyForAsset(kId, blob("0123456789"), {"bytes=2-4", "", ""});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body(), "234");
  EXPECT_EQ(part.Header("Content-Range"), "bytes 2-4/10");
  EXPECT_EQ(part.Header("Content-Type"), "video/mp4");

  struct Case {
    Result<std::optional<AssetStore::Blob>> blob;
    int status;
  };
  for (Case& c : std::vector<Case>{
           {std::optional<AssetStore::Blob>(), 404},
           {Status(ErrorKind::kUnavailable, "No space is open"), 503},
           {InvalidArgument("Not an asset id"), 400},
           {DatabaseError("disk I/O error"), 500},
       }) {
    EXPECT_EQ(ReplyForAsset(kId, std::move(c.blob), {}).status, c.status);
  }
}

}  // namespace
}  // namespace orvane
