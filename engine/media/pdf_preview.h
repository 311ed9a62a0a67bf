// The preview of a PDF file card: its first page drawn 800 pixels on the longer side, its page
// count and the first page's size, made with poppler.
//
// Untrusted bytes: a file that cannot be opened gives a failure; a file that opens but whose
// first page cannot be drawn gives the page count with no picture (logged as "Drawing the PDF
// preview failed"). poppler repairs a damaged cross-reference table itself, as PDF readers do.
// The drawing is bounded by its size (at most 800 × 800 pixels); poppler-cpp has no way to
// cancel a page being drawn, so `deadline` is checked before drawing and before encoding only.
//
// Thread-safety: any thread; call it on a worker, never on the engine loop. poppler keeps no
// state shared between documents except its global settings, which are set once here.
#ifndef ORVANE_ENGINE_MEDIA_PDF_PREVIEW_H_
#define ORVANE_ENGINE_MEDIA_PDF_PREVIEW_H_

#include <optional>
#include <string_view>

#include "engine/core/status.h"
#include "engine/media/limits.h"
#include "engine/media/picture.h"

namespace orvane::media {

struct PdfPreviewResult {
  int page_count = 0;
  // WebP of page 1 with a white background; none when drawing failed.
  std::optional<EncodedPicture> thumbnail;
  // Page 1's size in PDF points (1/72 inch, the page at scale 1), after its rotation; 0 × 0
  // when drawing failed.
  double width = 0;
  double height = 0;
};

// Failure: the file could not be opened as a PDF (damaged beyond repair, encrypted with a
// password, empty, or above 2 GB).
Result<PdfPreviewResult> PdfPreview(std::string_view bytes, Deadline deadline = {});

}  // namespace orvane::media

#endif  // ORVANE_ENGINE_MEDIA_PDF_PREVIEW_H_
