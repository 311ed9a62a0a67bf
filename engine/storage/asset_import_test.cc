/*
 * Tests the upload path end to end. ClassifyFile and SniffMimeType are checked against tables of
 * names, types and first bytes. AssetImporter is driven through a fixture that stores into an
 * in-memory workspace and reads the stored blobs back. The importer gets the test loop as both
 * engine loop and worker, so decoding, storing and the reply all happen while Await or
 * RunUntilIdle drives that loop. Each case compares the JSON reply with the blob actually stored,
 * and a log sink records messages so thumbnail failures can be checked per case.
 */
#include "engine/storage/asset_import.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/event_loop.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/core/test_dir.h"
#include "engine/core/test_json.h"
#include "engine/media/picture.h"
#include "engine/media/testing_media.h"
#include "engine/storage/memory_workspace_store.h"
#include "engine/storage/testing_storage.h"

namespace orvane {
namespace {

namespace mt = media::testing;

// Types are matched case-insensitively and without parameters, so "IMAGE/JPEG; q=1" still counts
// as a picture. A name decides when the type is empty or generic, as with application/octet-stream
// plus book.epub.
TEST(ClassifyFile, ByMimeTypeOrName) {
  struct Case {
    const char* mime;
    const char* name;
    FileKind kind;
  };
  const Case cases[] = {
      {"image/png", "a.bin", FileKind::kImage},
      {"IMAGE/JPEG; q=1", "", FileKind::kImage},
      {"", "Photo.HEIC", FileKind::kImage},
      {"application/pdf", "x", FileKind::kPdf},
      {"", "Paper.PDF", FileKind::kPdf},
      {"application/octet-stream", "book.epub", FileKind::kEpub},
      {"application/epub+zip", "b", FileKind::kEpub},
      {"video/quicktime", "clip", FileKind::kVideo},
      {"", "clip.ogg", FileKind::kVideo},
      {"", "clip.MKV", FileKind::kVideo},
      {"audio/mpeg", "song", FileKind::kAudio},
      {"", "voice.weba", FileKind::kAudio},
      {"text/plain", "notes.txt", FileKind::kOther},
      {"", "README", FileKind::kOther},
      // A type wins over the name when it says picture.
      {"image/png", "scan.pdf", FileKind::kImage},
  };
  for (const Case& c : cases) {
    // Tags a failure with the case's type and name, since every row shares one EXPECT.
    SCOPED_TRACE(std::string(c.mime) + " " + c.name);
    EXPECT_EQ(ClassifyFile(c.mime, c.name), c.kind);
  }
}

class AssetImportTest : public ::testing::Test {
 protected:
  // The importer's store source returns the fixture's own AssetStore, and the same loop is passed
  // as engine loop and worker, so decoding runs inside the loop the helpers drive.
  AssetImportTest()
      : loop_(&clock_),
        storage_(std::make_shared<MemoryWorkspaceStore>(&loop_)),
        assets_(storage_, &clock_),
        importer_(std::make_unique<AssetImporter>([this] { return &assets_; }, &loop_, &loop_)) {
    // Collects every logged message so a case can assert exactly which failures were reported; the
    // table test clears it before each case.
    SetLogSink([this](LogLevel, std::string_view message, std::string_view) {
      logged_.emplace_back(message);
    });
  }
  // Detaches the sink before logged_ goes away, since the sink's lambda captures this.
  ~AssetImportTest() override { SetLogSink(nullptr); }

  // Runs the loop until the importer answers. A failed import is reported as a test failure and
  // yields a default Json.
  Json Import(std::string bytes, std::string name, std::string mime) {
    Result<Json> reply = Await<Json>(loop_, [&](auto done) {
      importer_->Import(std::move(bytes), std::move(name), std::move(mime), done);
    });
    EXPECT_TRUE(reply.ok()) << reply.status().ToString();
    return reply.ok() ? *reply : Json();
  }
  // Reads a blob back by the id the reply gave. It answers nullopt both when the id is unknown and
  // when the read fails, so callers assert has_value.
  std::optional<AssetStore::Blob> Stored(const Json& id) {
    Result<std::optional<AssetStore::Blob>> blob = Await<std::optional<AssetStore::Blob>>(
        loop_, [&](auto done) { assets_.GetLocal(std::string(id.AsString()), done); });
    return blob.ok() ? *blob : std::nullopt;
  }

  // Declared in construction order: the loop needs the clock, the workspace store the loop, the
  // asset store both, and the importer the asset store. Members are destroyed in reverse, so the
  // importer goes first.
  ManualClock clock_;
  EventLoop loop_;
  std::shared_ptr<MemoryWorkspaceStore> storage_;
  AssetStore assets_;
  std::unique_ptr<AssetImporter> importer_;
  std::vector<std::string> logged_;
};

// A 5 MB PNG is prepared for storage: the stored blob is WebP and the name's extension follows.
// The size describes the stored bytes, and the id is the SHA-256 of those bytes, so the asset is
// addressed by its content. The thumbnail is a separate WebP blob of 800 x 400, keeping the 2:1
// shape of the 2560 x 1280 shown size.
TEST_F(AssetImportTest, LargePictureIsPreparedStoredAndThumbnailed) {
  const std::string png = mt::PadPng(mt::PngOf(mt::MakePixels(2000, 1000, 8)), 5'000'000);
  const Json reply = Import(png, "scan.png", "image/png");
  ASSERT_TRUE(reply.is_object());
  const std::optional<AssetStore::Blob> file = Stored(reply["assetId"]);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(reply["assetId"].AsString(), Sha256Hex(file->bytes));
  EXPECT_EQ(file->mime_type, "image/webp");
  EXPECT_EQ(reply["mimeType"].AsString(), "image/webp");
  EXPECT_EQ(reply["fileName"].AsString(), "scan.webp");
  EXPECT_EQ(reply["size"].AsInt(), static_cast<int64_t>(file->bytes.size()));
  EXPECT_EQ(reply["kind"].AsString(), "image");
  EXPECT_EQ(reply["naturalWidth"].AsInt(), 2560);
  EXPECT_EQ(reply["naturalHeight"].AsInt(), 1280);
  const std::optional<AssetStore::Blob> thumb = Stored(reply["thumbnailId"]);
  ASSERT_TRUE(thumb.has_value());
  EXPECT_EQ(thumb->mime_type, "image/webp");
  EXPECT_EQ(media::ProbePicture(thumb->bytes), (media::PictureSize{800, 400}));
  // Picture replies carry none of the PDF or video extras.
  EXPECT_FALSE(reply.Has("pageCount") || reply.Has("duration") || reply.Has("previewWidth"));
}

// Covers one file of each kind. In every case here the stored bytes equal the upload, so none of
// these pictures is re-encoded.
TEST_F(AssetImportTest, RepliesForEachKindOfFile) {
  TestDir dir;
  const std::string small_png = mt::PngOf(mt::MakePixels(300, 200));
  const std::string pdf = mt::MakePdf({{612, 792, 0}, {612, 792, 0}});
  const std::string video = mt::MakeVideo(dir / "v.mp4", 64, 48, 50, 10);
  ASSERT_FALSE(video.empty());
  struct Case {
    const char* name;
    std::string bytes, file_name, mime;
    std::string want;  // the reply without assetId and thumbnailId
    bool thumbnail;
    std::vector<std::string> logs;
  };
  const std::vector<Case> cases = {
      {"small picture",
       small_png,
       "dot.png",
       "image/png",
       R"({"mimeType":"image/png","fileName":"dot.png","size":)" +
           std::to_string(small_png.size()) +
           R"(,"kind":"image","naturalWidth":300,"naturalHeight":200})",
       false,
       {}},
      {"picture by name only",
       small_png,
       "dot.png",
       "",
       R"({"mimeType":"image/png","fileName":"dot.png","size":)" +
           std::to_string(small_png.size()) +
           R"(,"kind":"image","naturalWidth":300,"naturalHeight":200})",
       false,
       {}},
      // A damaged picture is still the user's file: stored as a plain file, and the user told.
      {"damaged picture",
       "\x89PNG\r\n\x1a\nrest",
       "bad.png",
       "image/png",
       R"({"mimeType":"image/png","fileName":"bad.png","size":12,"kind":"file",)"
       R"("naturalWidth":0,"naturalHeight":0,"notice":"“bad.png” could not be read )"
       R"(as a picture, so it was added as a file."})",
       false,
       {}},
      {"pdf",
       pdf,
       "paper.pdf",
       "application/pdf",
       R"({"mimeType":"application/pdf","fileName":"paper.pdf","size":)" +
           std::to_string(pdf.size()) +
           R"(,"kind":"pdf","naturalWidth":0,"naturalHeight":0,"pageCount":2,)"
           R"("previewWidth":612,"previewHeight":792})",
       true,
       {}},
      {"damaged pdf",
       "%PDF-1.4 nothing",
       "broken.pdf",
       "",
       R"({"mimeType":"application/pdf","fileName":"broken.pdf","size":16,"kind":"pdf",)"
       R"("naturalWidth":0,"naturalHeight":0})",
       false,
       {"Making a thumbnail failed"}},
      {"video without a type",
       video,
       "clip.mp4",
       "",
       R"({"mimeType":"video/mp4","fileName":"clip.mp4","size":)" + std::to_string(video.size()) +
           R"(,"kind":"video","naturalWidth":0,"naturalHeight":0,"duration":5,)"
           R"("previewWidth":64,"previewHeight":48})",
       true,
       {}},
      {"damaged video",
       "not a video",
       "clip.webm",
       "video/webm",
       R"({"mimeType":"video/webm","fileName":"clip.webm","size":11,"kind":"video",)"
       R"("naturalWidth":0,"naturalHeight":0})",
       false,
       {"Making video thumbnail failed"}},
      {"other file",
       "hello",
       "notes.txt",
       "text/plain; charset=utf-8",
       R"({"mimeType":"text/plain","fileName":"notes.txt","size":5,"kind":"file",)"
       R"("naturalWidth":0,"naturalHeight":0})",
       false,
       {}},
      {"empty file",
       "",
       "empty",
       "",
       R"({"mimeType":"","fileName":"empty","size":0,"kind":"file","naturalWidth":0,)"
       R"("naturalHeight":0})",
       false,
       {}},
  };
  // logged_ is cleared per case so each case's expected log list stands alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logged_.clear();
    Json reply = Import(c.bytes, c.file_name, c.mime);
    const std::optional<AssetStore::Blob> file = Stored(reply["assetId"]);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->bytes, c.bytes);
    // A reply with an empty mimeType still stores the blob as application/octet-stream, which the
    // empty-file case exercises.
    EXPECT_EQ(file->mime_type, reply["mimeType"].AsString().empty()
                                   ? "application/octet-stream"
                                   : std::string(reply["mimeType"].AsString()));
    // Cases with a thumbnail expect a WebP blob. The rest must carry thumbnailId as an explicit
    // null, not omit the key.
    if (c.thumbnail) {
      const std::optional<AssetStore::Blob> thumb = Stored(reply["thumbnailId"]);
      ASSERT_TRUE(thumb.has_value());
      EXPECT_EQ(media::SniffPictureFormat(thumb->bytes), media::PictureFormat::kWebp);
    } else {
      ASSERT_TRUE(reply.Has("thumbnailId"));
      EXPECT_TRUE(reply["thumbnailId"].is_null());
    }
    EXPECT_EQ(reply["received"].AsInt(), static_cast<int64_t>(c.bytes.size()));
    // The ids vary with content, and received was checked above, so all three are removed before
    // comparing. The comparison is of serialized text, so the key order in want must match the
    // order the importer writes.
    reply.Erase("assetId");
    reply.Erase("thumbnailId");
    reply.Erase("received");
    std::string text;
    WriteJson(reply, &text);
    EXPECT_EQ(text, c.want);
    EXPECT_EQ(logged_, c.logs);
  }
}

// `png` with its header rewritten to claim width x height (the IHDR checksum made to match),
// its pixel data left as it was.
std::string PngClaiming(std::string png, uint32_t width, uint32_t height) {
  // Writes v big-endian, most significant byte first, as PNG stores integers.
  auto put = [&png](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  // Width and height sit at offsets 16 and 20. The 8-byte signature is followed by the IHDR length
  // and type, then its 13 data bytes, with the checksum at 29.
  put(16, width);
  put(20, height);
  uint32_t crc = 0xFFFFFFFFu;
  // CRC-32 over bytes 12 to 28, the four type bytes plus the 13 data bytes. It starts from all
  // ones and is inverted at the end, as PNG requires. The mask 0u - (crc & 1u) is all ones when
  // the low bit is set and zero otherwise, applying the polynomial without a branch.
  for (size_t i = 12; i < 29; ++i) {  // chunk type and data
    crc ^= static_cast<unsigned char>(png[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  put(29, ~crc);
  return png;
}

// Sniffing looks only at content. A file with an ftyp box counts as a picture only by a picture
// brand, major or compatible, so plain MP4 answers "". A PDF marker may follow leading junk, and
// SVG may follow a byte-order mark, XML prolog, comment and doctype. An HTML page containing an
// svg element does not count, nor does text that begins with BM.
TEST(SniffMimeType, TellsTypesByTheirFirstBytes) {
  const std::string png = mt::PngOf(mt::MakePixels(4, 3));
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"3\"/>";
  struct Case {
    const char* name;
    std::string bytes;
    const char* type;
  };
  const std::vector<Case> cases = {
      {"jpeg", mt::JpegOf(mt::MakePixels(4, 3)), "image/jpeg"},
      {"png", png, "image/png"},
      {"webp", mt::WebpOf(mt::MakePixels(4, 3)), "image/webp"},
      {"bmp", mt::BmpOf(mt::MakePixels(4, 3)), "image/bmp"},
      {"gif", std::string("GIF89a\x04\x00\x03\x00", 10), "image/gif"},
      {"avif",
       std::string("\0\0\0\x18"
                   "ftypavif\0\0\0\0mif1",
                   24),
       "image/avif"},
      {"heic by compatible brand",
       std::string("\0\0\0\x1c"
                   "ftypmif1\0\0\0\0mif1heic",
                   28),
       "image/heic"},
      {"mp4 is not a picture",
       std::string("\0\0\0\x18"
                   "ftypisom\0\0\0\0mp41",
                   24),
       ""},
      {"pdf", "%PDF-1.7\n", "application/pdf"},
      {"pdf after junk", std::string(100, ' ') + "%PDF-1.4", "application/pdf"},
      {"svg", svg, "image/svg+xml"},
      {"svg with prolog",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- drawn -->\n<!DOCTYPE svg>\n" + svg,
       "image/svg+xml"},
      {"html is not svg", "<!DOCTYPE html><html><svg></svg></html>", ""},
      {"text", "hello, world", ""},
      {"text starting BM", "BM is a short text that is long enough", ""},
      {"empty", "", ""},
      {"random", std::string("\x13\x37\xC0\xDE\x00\x01", 6), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SniffMimeType(c.bytes), c.type);
  }
}

// What the bytes are decides the stored type and the card; a file that says it is a picture
// but cannot be shown becomes a plain file with a notice instead of a broken picture card.
TEST_F(AssetImportTest, TheBytesDecideTypeAndKind) {
  const std::string png = mt::PngOf(mt::MakePixels(64, 48));
  const std::string svg =
      "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 120 "
      "90\"><rect width=\"120\" height=\"90\"/></svg>";
  // A repeatable byte pattern that the cases expect to carry no known signature.
  std::string random(3000, '\0');
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 7919 + 13) % 251);
  // A real PNG signature followed by filler. It sniffs as image/png, so that type is kept, but it
  // cannot be decoded and becomes kind file.
  const std::string damaged = "\x89PNG\r\n\x1a\n" + std::string(40, 'x');
  const std::string unreadable = "\u201c" + std::string("x.png") +
                                 "\u201d could not be read as a "
                                 "picture, so it was added as a file.";
  const std::string too_large =
      "\u201cx.png\u201d is larger than 100 megapixels, too large to "
      "show, so it was added as a file.";
  struct Case {
    const char* name;
    std::string bytes, file_name, mime;
    std::string type, kind;
    int width, height;
    std::string notice;
  };
  // No case here gets a thumbnail: GIF and SVG never do, the small pictures need none, and the
  // rest are not shown as pictures. The 60000 x 60000 header claims 3.6 billion pixels and the
  // PngBomb 12000 x 9167 claims 110,004,000, both over the 100-megapixel limit, so each gets the
  // too-large notice. A type or picture name whose bytes sniff as nothing is stored as
  // application/octet-stream. Only picture claims earn a notice, so the fake PDF gets none.
  const std::vector<Case> cases = {
      {"png sent as anything", png, "x.bin", "application/octet-stream", "image/png", "image", 64,
       48, ""},
      {"png named jpg", png, "x.jpg", "image/jpeg", "image/png", "image", 64, 48, ""},
      {"svg sent as png", svg, "x.png", "image/png", "image/svg+xml", "image", 120, 90, ""},
      {"svg with its size", "<svg width=\"30px\" height=\"20\"></svg>", "a.svg", "",
       "image/svg+xml", "image", 30, 20, ""},
      {"gif", std::string("GIF89a\x40\x01\xF0\x00\x80\x00\x00", 13), "a.gif", "image/gif",
       "image/gif", "image", 320, 240, ""},
      {"random bytes as png", random, "x.png", "image/png", "application/octet-stream", "file", 0,
       0, unreadable},
      {"random bytes named png", random, "x.png", "", "application/octet-stream", "file", 0, 0,
       unreadable},
      {"text as png", "Just some words, saved with the wrong name.\n", "x.png", "image/png",
       "application/octet-stream", "file", 0, 0, unreadable},
      {"empty as png", "", "x.png", "image/png", "application/octet-stream", "file", 0, 0,
       "\u201cx.png\u201d is empty, so it was added as a file."},
      {"damaged png", damaged, "x.png", "image/png", "image/png", "file", 0, 0, unreadable},
      {"60000 x 60000 png", PngClaiming(png, 60000, 60000), "x.png", "image/png", "image/png",
       "file", 0, 0, too_large},
      {"110 megapixel png", mt::PngBomb(12000, 9167), "x.png", "image/png", "image/png", "file", 0,
       0, too_large},
      {"not a pdf", random, "paper.pdf", "application/pdf", "application/octet-stream", "file", 0,
       0, ""},
      {"text stays text", "hello", "a.txt", "text/plain", "text/plain", "file", 0, 0, ""},
  };
  // Whatever the verdict, the stored blob is the upload byte for byte, under the reply's mimeType.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json reply = Import(c.bytes, c.file_name, c.mime);
    EXPECT_EQ(reply["mimeType"].AsString(), c.type);
    EXPECT_EQ(reply["kind"].AsString(), c.kind);
    EXPECT_EQ(reply["naturalWidth"].AsInt(), c.width);
    EXPECT_EQ(reply["naturalHeight"].AsInt(), c.height);
    EXPECT_EQ(reply["notice"].AsString(), c.notice);
    EXPECT_EQ(reply["received"].AsInt(), static_cast<int64_t>(c.bytes.size()));
    EXPECT_TRUE(reply["thumbnailId"].is_null());
    const std::optional<AssetStore::Blob> file = Stored(reply["assetId"]);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->bytes, c.bytes);  // the user's file, unchanged
    EXPECT_EQ(file->mime_type, c.type);
  }
}

// The size the sender checks is what arrived, not what was stored.
TEST_F(AssetImportTest, ReceivedCountsTheUploadNotTheStoredFile) {
  // A large JPEG is prepared to 2560 x 1920, keeping the 4:3 shape of 4032 x 3024, and stored
  // smaller. received still reports the upload's length, which is what the sender compares.
  const std::string jpeg = mt::JpegOf(mt::MakePixels(4032, 3024, 30), 95);
  const Json reply = Import(jpeg, "photo.jpg", "image/jpeg");
  EXPECT_EQ(reply["kind"].AsString(), "image");
  EXPECT_EQ(reply["received"].AsInt(), static_cast<int64_t>(jpeg.size()));
  EXPECT_LT(reply["size"].AsInt(), static_cast<int64_t>(jpeg.size()));
  EXPECT_EQ(reply["naturalWidth"].AsInt(), 2560);
  EXPECT_EQ(reply["naturalHeight"].AsInt(), 1920);
  EXPECT_TRUE(IsAssetId(reply["thumbnailId"].AsString()));
}

// Identical bytes under different names give the same asset id and the same thumbnail id, since
// stored assets are keyed by their content.
TEST_F(AssetImportTest, TheSameFileTwiceIsOneAsset) {
  const std::string png = mt::PngOf(mt::MakePixels(1600, 900, 40));
  const Json first = Import(png, "a.png", "image/png");
  const Json second = Import(png, "b.png", "image/png");
  EXPECT_EQ(first["assetId"].AsString(), second["assetId"].AsString());
  EXPECT_EQ(first["thumbnailId"].AsString(), second["thumbnailId"].AsString());
  EXPECT_TRUE(IsAssetId(first["thumbnailId"].AsString()));
}

// A store source answering nullptr means no space is open, so the import fails with kUnavailable
// instead of storing anything.
TEST_F(AssetImportTest, FailsWithoutAnOpenSpace) {
  AssetImporter importer([] { return nullptr; }, &loop_, &loop_);
  Result<Json> reply =
      Await<Json>(loop_, [&](auto done) { importer.Import("hello", "a.txt", "text/plain", done); });
  EXPECT_EQ(reply.status().kind(), ErrorKind::kUnavailable);
}

// Destroying the importer before the loop runs drops the pending reply. RunUntilIdle lets queued
// work finish, yet done is never called.
TEST_F(AssetImportTest, NoReplyAfterTheImporterIsGone) {
  bool called = false;
  importer_->Import("hello", "a.txt", "text/plain", [&](Result<Json>) { called = true; });
  importer_.reset();
  loop_.RunUntilIdle();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace orvane
