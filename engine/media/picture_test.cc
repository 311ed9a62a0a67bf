/*
 * Exercises picture.h on pictures built in memory by testing_media helpers. It covers header
 * probing for each format, PreparePicture's scale-and-reencode rules, MakeThumbnail's size and
 * type rules, EXIF orientation, colour, transparency and CMYK, hostile files, and the deadline.
 * HEIF and AVIF cases are added only when HeifOf returns bytes. Pixel checks decode the WebP
 * output with WebpPixel at chosen points.
 */
#include "engine/media/picture.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <string>
#include <vector>

#include "engine/media/testing_media.h"

namespace orvane::media {
namespace {

using testing::BmpOf;
using testing::HeifOf;
using testing::JpegOf;
using testing::MakePixels;
using testing::PadJpeg;
using testing::PadPng;
using testing::PngOf;
using testing::WebpOf;

// A PNG header declaring width × height, followed by a damaged body.
std::string PngHeaderOnly(int width, int height) {
  std::string png = PngOf(MakePixels(2, 2));
  for (int i = 0; i < 4; ++i) {
    // IHDR width and height are big-endian at bytes 16–19 and 20–23, after the 8-byte signature
    // and the chunk's length and type. Shifts of 24, 16, 8 and 0 write the most significant byte
    // first; for example, 3000 becomes 00 00 0B B8.
    png[16 + i] = static_cast<char>((width >> (24 - 8 * i)) & 0xff);
    png[20 + i] = static_cast<char>((height >> (24 - 8 * i)) & 0xff);
  }
  return png;  // the IHDR CRC no longer matches: libpng refuses the header
}

TEST(ProbePicture, ReadsTheSizeOfEveryFormatFromItsHeader) {
  const Rgba pixels = MakePixels(37, 21);
  struct Case {
    const char* name;
    std::string bytes;
    PictureFormat format;
  };
  std::vector<Case> cases = {
      {"jpeg", JpegOf(pixels), PictureFormat::kJpeg},
      {"png", PngOf(pixels), PictureFormat::kPng},
      {"webp", WebpOf(pixels), PictureFormat::kWebp},
      {"bmp", BmpOf(pixels), PictureFormat::kBmp},
  };
  for (bool avif : {false, true}) {
    std::string heif = HeifOf(pixels, avif);
    if (!heif.empty()) cases.push_back({avif ? "avif" : "heic", heif, PictureFormat::kHeif});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    EXPECT_EQ(SniffPictureFormat(c.bytes), c.format);
    // A 37 × 21 picture has unequal odd sides, so a swapped or rounded size would show up.
    EXPECT_EQ(ProbePicture(c.bytes), (PictureSize{37, 21}));
  }
  EXPECT_EQ(ProbePicture(""), (PictureSize{0, 0}));
  // GIF is not sniffed as any format, so the probe gives 0 × 0 instead of failing.
  EXPECT_EQ(ProbePicture("GIF89a......"), (PictureSize{0, 0}));
  EXPECT_EQ(ProbePicture(PngHeaderOnly(100, 100)), (PictureSize{0, 0}));
}

TEST(PreparePicture, ScalesLargePicturesToTheLongerSideOnlyWhenThatIsSmaller) {
  const Rgba photo = MakePixels(2000, 1000, 8);
  const std::string png = PngOf(photo);
  // PadPng can only grow the file, so the unpadded PNG must be under the 3 MB case's target.
  ASSERT_LT(png.size(), 3'000'000u);
  const std::string big_jpeg = JpegOf(MakePixels(3000, 2000, 40), 92);
  const std::string webp = WebpOf(MakePixels(3000, 1500, 40), 95);
  struct Case {
    const char* name;
    std::string bytes;
    std::string mime;
    std::string file_name;
    bool reencoded;
    std::string want_mime;
    std::string want_name;
    PictureSize want_size;
  };
  // PNG at 5,000,000 bytes is above 4,194,304, so even a 2000-wide picture is scaled: 2560 / 2000
  // = 1.28, giving 2560 × 1280. The type becomes WebP, so ".PNG" is replaced by ".webp". The JPEG
  // gives 2000 × 2560 / 3000 = 1706.7, so 1707. In "no extension", WebP bytes labelled image/png
  // still change type, so ".webp" is appended.
  const std::vector<Case> cases = {
      // A 2000 × 1000 PNG of 5 MB grows to 2560 wide, as a smaller WebP.
      {"png 5 MB",
       PadPng(png, 5'000'000),
       "image/png",
       "scan.PNG",
       true,
       "image/webp",
       "scan.webp",
       {2560, 1280}},
      // The same picture at 3 MB is small enough to keep.
      {"png 3 MB",
       PadPng(png, 3'000'000),
       "image/png",
       "scan.png",
       false,
       "image/png",
       "scan.png",
       {2000, 1000}},
      {"jpeg 3000 wide",
       big_jpeg,
       "image/jpeg",
       "photo.jpeg",
       true,
       "image/jpeg",
       "photo.jpeg",
       {2560, 1707}},
      {"webp 3000 wide", webp, "image/webp", "w.webp", true, "image/webp", "w.webp", {2560, 1280}},
      {"no extension",
       webp,
       "image/png",
       "drawing",
       true,
       "image/webp",
       "drawing.webp",
       {2560, 1280}},
      // Types other than JPEG, PNG and WebP are never touched.
      {"bmp",
       BmpOf(MakePixels(3000, 1000)),
       "image/bmp",
       "b.bmp",
       false,
       "image/bmp",
       "b.bmp",
       {3000, 1000}},
      {"small jpeg",
       JpegOf(MakePixels(640, 480)),
       "image/jpeg",
       "s.jpg",
       false,
       "image/jpeg",
       "s.jpg",
       {640, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PreparedPicture out = PreparePicture(c.bytes, c.mime, c.file_name);
    EXPECT_EQ(out.reencoded, c.reencoded);
    EXPECT_EQ(out.mime_type, c.want_mime);
    EXPECT_EQ(out.file_name, c.want_name);
    EXPECT_EQ(ProbePicture(out.bytes), c.want_size);
    // A replacement is kept only when smaller, and its sniffed format must match its new MIME
    // type. Kept files must be byte-identical.
    if (c.reencoded) {
      EXPECT_LT(out.bytes.size(), c.bytes.size());
      EXPECT_EQ(SniffPictureFormat(out.bytes),
                c.want_mime == "image/jpeg" ? PictureFormat::kJpeg : PictureFormat::kWebp);
    } else {
      EXPECT_EQ(out.bytes, c.bytes);
    }
  }
}

TEST(PreparePicture, KeepsTheFileWhenReencodingIsNotSmaller) {
  // Heavy noise at low JPEG quality: the same pixels at quality 86 take more bytes.
  const std::string noisy = JpegOf(MakePixels(3000, 2000, 255), 40);
  // Heavy noise at quality 40 re-encodes to more bytes at quality 86, so the original stays even
  // though it is 3000 wide.
  const PreparedPicture out = PreparePicture(noisy, "image/jpeg", "noise.jpg");
  EXPECT_FALSE(out.reencoded);
  EXPECT_EQ(out.bytes, noisy);
}

TEST(MakeThumbnail, FollowsTheSizeAndTypeRules) {
  const std::string jpeg900 = JpegOf(MakePixels(900, 600, 20), 90);
  // PadJpeg needs room to pad the picture up to 200,000 bytes.
  ASSERT_LT(jpeg900.size(), 200'000u);
  const Rgba large = MakePixels(2400, 1600, 30);
  struct Case {
    const char* name;
    std::string bytes;
    std::string mime;
    bool made;
    PictureSize want;
  };
  // The 900 × 600 JPEG is at most 1000 on its longer side, so file size decides: 200,000 bytes is
  // at most 262,144, so no thumbnail is made, while 400,000 bytes gets one. In the 4000 × 3 strip,
  // 3 × 0.2 = 0.6, which is kept at 1. In the 1200 × 700 PNG, 700 × 800 / 1200 = 466.7, so 467.
  // Types outside the list, including "image/jpg", give no thumbnail without failing.
  std::vector<Case> cases = {
      {"900x600 jpeg of 200 KB", PadJpeg(jpeg900, 200'000), "image/jpeg", false, {}},
      {"900x600 jpeg of 400 KB", PadJpeg(jpeg900, 400'000), "image/jpeg", true, {800, 533}},
      {"jpeg 2400 wide", JpegOf(large), "image/jpeg", true, {800, 533}},
      {"png 2400 wide", PngOf(large), "image/png", true, {800, 533}},
      {"png with alpha", PngOf(MakePixels(1600, 2400, 30, true)), "image/png", true, {533, 800}},
      {"webp 2400 wide", WebpOf(large, 95), "image/webp", true, {800, 533}},
      {"bmp 2400 wide", BmpOf(large), "image/bmp", true, {800, 533}},
      // A thin strip keeps at least one pixel on its short side.
      {"strip", PngOf(MakePixels(4000, 3, 255)), "image/png", true, {800, 1}},
      // Longer side above 1000 but below 800 after the rule's cap of 1: own size.
      {"1200x700 png", PngOf(MakePixels(1200, 700, 80)), "image/png", true, {800, 467}},
      {"gif", "GIF89a", "image/gif", false, {}},
      {"svg", "<svg/>", "image/svg+xml", false, {}},
      {"jpg is not a type", JpegOf(large), "image/jpg", false, {}},
  };
  for (bool avif : {false, true}) {
    std::string heif = HeifOf(MakePixels(1200, 800, 30), avif);
    if (!heif.empty()) {
      cases.push_back(
          {avif ? "avif" : "heic", heif, avif ? "image/avif" : "image/heic", true, {800, 533}});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::optional<EncodedPicture>> thumb = MakeThumbnail(c.bytes, c.mime);
    ASSERT_TRUE(thumb.ok()) << thumb.status().ToString();
    ASSERT_EQ(thumb->has_value(), c.made);
    if (!c.made) continue;
    const EncodedPicture& t = **thumb;
    EXPECT_EQ(t.mime_type, "image/webp");
    EXPECT_EQ((PictureSize{t.width, t.height}), c.want);
    EXPECT_EQ(ProbePicture(t.bytes), c.want);
    // A thumbnail that is not smaller than the file would have been answered as std::nullopt.
    EXPECT_LT(t.bytes.size(), c.bytes.size());
  }
}

TEST(PictureOrientation, JpegsAreShownAsTheirExifOrientationSays) {
  // The gradient is black at the top left, red along x, green along y.
  const std::string jpeg = JpegOf(MakePixels(1600, 900), 90);
  struct Case {
    int orientation;
    PictureSize shown;
    int r, g;  // the shown top-left corner
  };
  // Orientation 3 turns the picture half round, so the bottom-right corner, with red and green
  // full, comes to the top left. Orientations 6 and 8 swap the sides, so the shown size is 450 ×
  // 800.
  const Case cases[] = {
      {1, {800, 450}, 0, 0},
      {3, {800, 450}, 255, 255},
      {6, {450, 800}, 0, 255},  // turned clockwise: the bottom-left corner comes up
      {8, {450, 800}, 255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    const std::string tagged = testing::WithExifOrientation(jpeg, c.orientation);
    const PictureSize natural = ProbePicture(tagged);
    // The probe reports the shown size at full scale: twice the thumbnail, since 1600 × 0.5 = 800.
    EXPECT_EQ(natural.width, c.shown.width * 2);
    EXPECT_EQ(natural.height, c.shown.height * 2);
    Result<std::optional<EncodedPicture>> thumb = MakeThumbnail(tagged, "image/jpeg");
    ASSERT_TRUE(thumb.ok() && thumb->has_value()) << thumb.status().ToString();
    EXPECT_EQ(ProbePicture((*thumb)->bytes), c.shown);
    const testing::Pixel corner = testing::WebpPixel((*thumb)->bytes, 1, 1);
    EXPECT_NEAR(corner.r, c.r, 20);
    EXPECT_NEAR(corner.g, c.g, 20);
  }
  // Re-encoding for storage bakes the orientation in.
  const std::string big = testing::WithExifOrientation(JpegOf(MakePixels(3000, 2000, 40), 92), 6);
  const PreparedPicture prepared = PreparePicture(big, "image/jpeg", "p.jpg");
  ASSERT_TRUE(prepared.reencoded);
  // 3000 × 2000 tagged 6 is shown as 2000 × 3000, then scaled by 2560 / 3000 to 1707 × 2560. The
  // output probes already upright, so its pixels are stored turned.
  EXPECT_EQ(ProbePicture(prepared.bytes), (PictureSize{1707, 2560}));
}

TEST(MakeThumbnail, KeepsColoursAndTransparency) {
  Rgba pixels = MakePixels(2000, 2000, 0, true);
  const std::string png = PngOf(pixels);
  Result<std::optional<EncodedPicture>> thumb = MakeThumbnail(png, "image/png");
  ASSERT_TRUE(thumb.ok() && thumb->has_value());
  // Top-left: red 0, green 0, fully transparent; bottom-right: red and green full, opaque.
  const testing::Pixel top_left = testing::WebpPixel((*thumb)->bytes, 0, 0);
  // 2000 × 2000 becomes 800 × 800, so the last pixel is (799, 799). The thresholds leave room for
  // lossy WebP.
  const testing::Pixel bottom_right = testing::WebpPixel((*thumb)->bytes, 799, 799);
  EXPECT_LT(top_left.a, 8);
  EXPECT_GT(bottom_right.r, 240);
  EXPECT_GT(bottom_right.g, 240);
  EXPECT_NEAR(bottom_right.b, 128, 10);
  EXPECT_GT(bottom_right.a, 247);
}

// Print workflows write CMYK JPEGs; browsers show them, so thumbnails must too.
TEST(MakeThumbnail, ReadsCmykJpegs) {
  struct Case {
    const char* name;
    uint8_t c, m, y, k;
    testing::Pixel want;
  };
  // Expected colours follow the inverted-storage rule in CmykRowToRgba. For half black, 255 × (255
  // − 128) / 255 = 127 on each channel.
  const Case cases[] = {
      {"red (magenta and yellow)", 0, 255, 255, 0, {255, 0, 0, 255}},
      {"cyan", 255, 0, 0, 0, {0, 255, 255, 255}},
      {"half black", 0, 0, 0, 128, {127, 127, 127, 255}},
      {"no ink", 0, 0, 0, 0, {255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string jpeg = testing::CmykJpegOf(2000, 1500, c.c, c.m, c.y, c.k);
    Result<std::optional<EncodedPicture>> thumb = MakeThumbnail(jpeg, "image/jpeg");
    ASSERT_TRUE(thumb.ok()) << thumb.status().message();
    ASSERT_TRUE(thumb->has_value());
    // 2000 wide scales by 800 / 2000 = 0.4, so the sample at (400, 300) sits in the middle of the
    // 800 × 600 thumbnail.
    EXPECT_EQ((*thumb)->width, 800);
    const testing::Pixel got = testing::WebpPixel((*thumb)->bytes, 400, 300);
    EXPECT_NEAR(got.r, c.want.r, 12);
    EXPECT_NEAR(got.g, c.want.g, 12);
    EXPECT_NEAR(got.b, c.want.b, 12);
    EXPECT_EQ(got.a, 255);
  }
}

// Damaged and hostile files: a clear failure (or the file kept as it is), never a crash, and
// nothing decoded beyond the pixel limit.
TEST(HostilePictures, FailClearly) {
  const std::string png = PngOf(MakePixels(1500, 1500, 100));
  const std::string jpeg = JpegOf(MakePixels(1500, 1500, 100));
  const std::string webp = WebpOf(MakePixels(1500, 1500, 100));
  // A real decompression bomb: 20000 × 20000 one-bit grey pixels in a few kilobytes.
  const std::string bomb = testing::PngBomb(20000, 20000);
  std::string jpeg_huge = jpeg;  // SOF0 height and width rewritten to 65000 × 65000
  // SOF0 starts with marker FF C0, a 2-byte length and a 1-byte precision. Height is at +5..+6 and
  // width at +7..+8, both big-endian; FD E8 is 65000.
  const size_t sof = jpeg_huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  jpeg_huge[sof + 5] = jpeg_huge[sof + 7] = static_cast<char>(0xFD);
  jpeg_huge[sof + 6] = jpeg_huge[sof + 8] = static_cast<char>(0xE8);
  // A progressive JPEG whose last scan is repeated 600 times: each repeat is another pass
  // over every coefficient.
  std::string many_scans;
  {
    Result<std::string> progressive = [&]() -> Result<std::string> {
      const Rgba pixels = MakePixels(300, 300, 100);
      tjhandle h = tjInitCompress();
      unsigned char* buf = nullptr;
      unsigned long size = 0;
      const int rc = tjCompress2(h, pixels.pixels.data(), 300, 0, 300, TJPF_RGBA, &buf, &size,
                                 TJSAMP_420, 85, TJFLAG_PROGRESSIVE);
      // A failed compression leaves an empty string, which the ASSERT below rejects.
      std::string out(reinterpret_cast<char*>(buf), rc == 0 ? size : 0);
      tjFree(buf);
      tjDestroy(h);
      return out;
    }();
    ASSERT_TRUE(progressive.ok() && !progressive->empty());
    // The last SOS marker begins the final scan, which runs up to the 2-byte EOI. That scan is
    // copied 600 times before a new EOI, which takes the file past the 500-scan limit.
    const size_t last_scan = progressive->rfind("\xFF\xDA");
    const std::string scan = progressive->substr(last_scan, progressive->size() - 2 - last_scan);
    many_scans = progressive->substr(0, progressive->size() - 2);
    for (int i = 0; i < 600; ++i) many_scans += scan;
    many_scans += "\xFF\xD9";
  }
  std::string webp_huge = webp;  // the VP8 frame header's 14-bit sides set to 16383
  // The VP8 chunk type sits at offset 12. Its frame header puts the 16-bit little-endian width at
  // 26 and height at 28: 14 bits of size plus 2 scale bits. 0x3FFF is 16383 with both scale bits
  // clear.
  ASSERT_EQ(webp_huge.substr(12, 4), "VP8 ");
  webp_huge[26] = webp_huge[28] = static_cast<char>(0xFF);
  webp_huge[27] = webp_huge[29] = 0x3F;
  std::string bmp_huge = BmpOf(MakePixels(4, 4));
  // BMP width and height are little-endian at 18 and 22, as ProbeBmp reads them.
  bmp_huge[18] = bmp_huge[22] = 0x40;  // 0x9C40 = 40000 per side
  bmp_huge[19] = bmp_huge[23] = static_cast<char>(0x9C);
  std::string bmp_short = BmpOf(MakePixels(1200, 1200));
  // Cutting the file to a third keeps its 1200 × 1200 header but loses most rows.
  bmp_short.resize(bmp_short.size() / 3);

  struct Case {
    const char* name;
    std::string bytes;
    std::string mime;
    // Probing reads only headers, so truncated and oversized files still report their declared
    // size. Files whose header cannot be read report 0 × 0; this includes the ftyp box whose heic
    // brand sniffs as HEIF but which libheif cannot open.
    PictureSize probe;  // what the header declares
  };
  const std::vector<Case> cases = {
      {"zero-byte png", "", "image/png", {}},
      {"zero-byte jpeg", "", "image/jpeg", {}},
      {"truncated png", png.substr(0, png.size() / 2), "image/png", {1500, 1500}},
      {"png with a damaged header", PngHeaderOnly(3000, 3000), "image/png", {}},
      {"png bomb", bomb, "image/png", {20000, 20000}},
      {"jpeg declaring 65000 x 65000", jpeg_huge, "image/jpeg", {65000, 65000}},
      {"jpeg cut in its header", jpeg.substr(0, 200), "image/jpeg", {}},
      {"jpeg with 600 more scans", many_scans, "image/jpeg", {300, 300}},
      {"truncated webp", webp.substr(0, webp.size() / 2), "image/webp", {1500, 1500}},
      {"webp declaring 16383 x 16383", webp_huge, "image/webp", {16383, 16383}},
      {"bmp declaring 40000 x 40000", bmp_huge, "image/bmp", {40000, 40000}},
      {"truncated bmp", bmp_short, "image/bmp", {1200, 1200}},
      {"text labelled jpeg", std::string(300'000, 'a'), "image/jpeg", {}},
      {"heif box soup",
       std::string("\0\0\0\x18"
                   "ftypheic\0\0\0\0mif1heic",
                   24) +
           std::string(1000, '\xff'),
       "image/heic",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For every case, MakeThumbnail must fail with a message, and PreparePicture must hand back
    // the bytes unchanged.
    EXPECT_EQ(ProbePicture(c.bytes), c.probe);
    Result<std::optional<EncodedPicture>> thumb = MakeThumbnail(c.bytes, c.mime);
    EXPECT_FALSE(thumb.ok());
    EXPECT_FALSE(thumb.status().message().empty());
    const PreparedPicture prepared = PreparePicture(c.bytes, c.mime, "x");
    EXPECT_FALSE(prepared.reencoded);
    EXPECT_EQ(prepared.bytes, c.bytes);
  }
  Result<std::optional<EncodedPicture>> bomb_thumb = MakeThumbnail(bomb, "image/png");
  // The 20000 × 20000 bomb is refused by its declared size, and the message must say so.
  EXPECT_NE(bomb_thumb.status().message().find("too large"), std::string::npos);
  Result<std::optional<EncodedPicture>> scans_thumb = MakeThumbnail(many_scans, "image/jpeg");
  // This message comes from JpegProgress when the input scan number passes 500.
  EXPECT_NE(scans_thumb.status().message().find("more than 500 scans"), std::string::npos)
      << scans_thumb.status().message();
}

TEST(MakeThumbnail, GivesUpAfterItsDeadline) {
  const std::string jpeg = JpegOf(MakePixels(2000, 1500, 30));
  // A 0 ms deadline has already passed. A 2000-wide picture is not small, so it reaches the
  // deadline checks and fails as kUnavailable.
  Result<std::optional<EncodedPicture>> thumb =
      MakeThumbnail(jpeg, "image/jpeg", Deadline::In(std::chrono::milliseconds(0)));
  EXPECT_FALSE(thumb.ok());
  EXPECT_EQ(thumb.status().kind(), ErrorKind::kUnavailable);
}

}  // namespace
}  // namespace orvane::media
