/*
 * Makes the PDF card preview with poppler. PdfPreview checks the byte count, quiets poppler once,
 * opens the document and counts its pages, then asks Draw for the first page. Draw measures the
 * crop box, swaps the sides of a turned page, scales the longer side to 800, renders on white
 * paper as ARGB32, repacks the pixels to RGBA and encodes WebP at quality 80. When Draw fails,
 * DrawFailed logs the reason and PdfPreview returns the page count alone; only open failures and
 * exceptions reach the caller as errors.
 */
#include "engine/media/pdf_preview.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "engine/core/log.h"
#include "engine/media/raster.h"

namespace orvane::media {
namespace {

constexpr double kPreviewLongerSide = 800;

// poppler reports every oddity of a damaged file on standard error; those reports are not
// the user's business (the outcome is), so they are dropped.
void QuietPoppler() {
  static std::once_flag once;
  std::call_once(
      once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

Status DrawFailed(std::string_view detail) {
  Log(LogLevel::kWarning, "Drawing the PDF preview failed", detail);
  return InvalidArgument(std::string(detail));
}

// Page 1 drawn and encoded, with its size at scale 1.
Result<PdfPreviewResult> Draw(const poppler::document& doc, int page_count, Deadline deadline) {
  std::unique_ptr<poppler::page> page(doc.create_page(0));
  if (page == nullptr) return DrawFailed("page 1 is missing");
  const poppler::rectf box = page->page_rect(poppler::crop_box);
  double width = box.width(), height = box.height();
  const poppler::page::orientation_enum orientation = page->orientation();
  // Landscape and seascape pages are turned a quarter, so their drawn sides swap; for example, a
  // 612 × 792 crop box on a landscape page is sized 792 × 612.
  if (orientation == poppler::page::landscape || orientation == poppler::page::seascape) {
    std::swap(width, height);
  }
  // The test is written as a negation so that a NaN side also fails.
  if (!(width > 0 && height > 0)) return DrawFailed("page 1 has no size");
  // For example, a 612 × 792 page gives a scale of 800 / 792 ≈ 1.01, which is about 618 × 800
  // pixels.
  const double scale = kPreviewLongerSide / std::max(width, height);
  if (!WithinPixelLimit(RoundSide(width * scale), RoundSide(height * scale))) {
    return DrawFailed("page 1 has an unusable shape");
  }
  if (deadline.Passed()) return DrawFailed("out of time");

  poppler::page_renderer renderer;
  renderer.set_paper_color(0xffffffff);
  renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  renderer.set_image_format(poppler::image::format_argb32);
  // Resolution is in dots per inch and PDF points are 1/72 inch, so 72 × scale dpi draws scale
  // pixels per point.
  const poppler::image image = renderer.render_page(page.get(), 72 * scale, 72 * scale);
  // The size and format checks protect the repacking loop below, which reads four bytes per pixel
  // from every row.
  if (!image.is_valid() || image.width() <= 0 || image.height() <= 0 ||
      image.format() != poppler::image::format_argb32 ||
      !WithinPixelLimit(image.width(), image.height())) {
    return DrawFailed("the renderer gave no picture");
  }
  if (deadline.Passed()) return DrawFailed("out of time");
  // ARGB32 is a native-endian 0xAARRGGBB word per pixel: B, G, R, A in memory here. The
  // paper is opaque white, so the page has no transparency to carry over.
  Rgba rgba;
  rgba.width = image.width();
  rgba.height = image.height();
  rgba.pixels.resize(static_cast<size_t>(rgba.width) * rgba.height * 4);
  const char* data = image.const_data();
  for (int y = 0; y < rgba.height; ++y) {
    // Rows are stepped by the image's bytes_per_row, which may exceed width × 4, while the output
    // rows are packed tightly.
    const uint8_t* src =
        reinterpret_cast<const uint8_t*>(data) + static_cast<size_t>(y) * image.bytes_per_row();
    uint8_t* dst = rgba.pixels.data() + static_cast<size_t>(y) * rgba.width * 4;
    for (int x = 0; x < rgba.width; ++x, src += 4, dst += 4) {
      uint32_t word;
      // memcpy reads the word without assuming alignment, and shifts of 16, 8 and 0 pick out R, G
      // and B whatever the byte order.
      std::memcpy(&word, src, 4);
      dst[0] = static_cast<uint8_t>(word >> 16);
      dst[1] = static_cast<uint8_t>(word >> 8);
      dst[2] = static_cast<uint8_t>(word);
      dst[3] = 255;
    }
  }
  Result<std::string> encoded = EncodeWebp(rgba, 80);
  if (!encoded.ok()) return DrawFailed(encoded.status().message());
  PdfPreviewResult out;
  out.page_count = page_count;
  out.thumbnail = EncodedPicture{std::move(*encoded), "image/webp", rgba.width, rgba.height};
  out.width = width;
  out.height = height;
  return out;
}

}  // namespace

Result<PdfPreviewResult> PdfPreview(std::string_view bytes, Deadline deadline) {
  if (bytes.empty()) return InvalidArgument("The PDF is empty");
  if (bytes.size() > INT_MAX) return InvalidArgument("The PDF is too large to preview");
  QuietPoppler();
  // poppler-cpp reports failures by return values; the guard keeps a stray exception (such
  // as std::bad_alloc) from leaving this module.
  try {
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (doc == nullptr) return InvalidArgument("The file could not be opened as a PDF");
    if (doc->is_locked()) return InvalidArgument("The PDF is protected by a password");
    const int page_count = doc->pages();
    if (page_count <= 0) return InvalidArgument("The PDF has no pages");
    Result<PdfPreviewResult> drawn = Draw(*doc, page_count, deadline);
    if (drawn.ok()) return drawn;
    PdfPreviewResult without_picture;
    without_picture.page_count = page_count;
    return without_picture;
  } catch (const std::exception& e) {
    return InternalError(std::string("Previewing the PDF failed: ") + e.what());
  }
}

}  // namespace orvane::media
