// Fixture makers for the tests and benchmarks of media code: pictures, PDFs and short videos
// made on the spot, so no binary fixture is checked in.
#ifndef ORVANE_ENGINE_MEDIA_TESTING_MEDIA_H_
#define ORVANE_ENGINE_MEDIA_TESTING_MEDIA_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/media/raster.h"

namespace orvane::media::testing {

// A width × height picture: smooth colour gradients plus seeded noise of `noise` (0-255)
// amplitude. More noise gives larger files.
Rgba MakePixels(int width, int height, int noise = 0, bool alpha = false, uint32_t seed = 1);

std::string PngOf(const Rgba& pixels);
std::string JpegOf(const Rgba& pixels, int quality = 85);
std::string WebpOf(const Rgba& pixels, float quality = 80);
// 24-bit uncompressed BMP.
std::string BmpOf(const Rgba& pixels);
// A width × height JPEG in CMYK of one colour: ink amounts 0-255 as printed (255 is full ink),
// stored inverted with an Adobe marker, as Photoshop writes CMYK JPEGs.
std::string CmykJpegOf(int width, int height, uint8_t c, uint8_t m, uint8_t y, uint8_t k);
// HEIF with HEVC ("heic") or AV1 ("avif") through libheif; empty when this machine's libheif
// has no encoder for it.
std::string HeifOf(const Rgba& pixels, bool avif);

// The same picture grown to `size` bytes with ignorable data: COM segments after a JPEG's
// SOI, a private ancillary chunk before a PNG's IEND. REQUIRES: size >= the file's size.
std::string PadJpeg(std::string jpeg, size_t size);
std::string PadPng(std::string png, size_t size);

// A decompression bomb: a one-bit grey PNG of width × height zero pixels (20000 × 20000 is
// 50 MB of rows in about 60 KB).
std::string PngBomb(int width, int height);

// The first pixel of each decoded picture, for checks.
struct Pixel {
  int r = 0, g = 0, b = 0, a = 0;
};
// Decodes a WebP and answers the pixel at (x, y); a = -1 when it cannot be decoded.
Pixel WebpPixel(const std::string& webp, int x, int y);

// A PDF with one page per entry of `pages`: each {width, height, rotate} in points. Every
// page shows a black 100-point square in its lower-left corner and "Page i" near its top
// left. `bad_xref` writes wrong offsets in the cross-reference table.
struct PdfPage {
  double width = 612;
  double height = 792;
  int rotate = 0;
};
std::string MakePdf(const std::vector<PdfPage>& pages, bool bad_xref = false);

// An MPEG-4 video of `frames` grey frames at `fps`, written by libavformat (mp4 container) to
// `path` and answered as bytes (empty on failure). Frame i has luma 16 + 20 × i, at most 235,
// so the captured frame tells its time.
// `rotate_cw` (0, 90, 180, 270) is stored as the stream's display rotation.
std::string MakeVideo(const std::string& path, int width, int height, int frames, int fps,
                      int rotate_cw = 0);

// A sound-only Matroska file: `seconds` of silence as MP2 (libavcodec), written to `path` and
// answered as bytes (empty on failure).
std::string MakeAudio(const std::string& path, int seconds);

// `jpeg` with an EXIF block whose orientation tag is `orientation`.
std::string WithExifOrientation(const std::string& jpeg, int orientation);

}  // namespace orvane::media::testing

#endif  // ORVANE_ENGINE_MEDIA_TESTING_MEDIA_H_
