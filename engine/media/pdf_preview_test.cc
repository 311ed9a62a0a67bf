/*
 * Checks PdfPreview against PDFs built in memory by MakePdf: the first page's thumbnail size and
 * pixels, the reported page size and count, a page tree that lists no pages, and bytes that are
 * not a PDF. LogRecorder swaps the log sink for its lifetime so that a test can compare the exact
 * log lines. Table-driven cases run under SCOPED_TRACE so that a failure names its case.
 */
#include "engine/media/pdf_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/media/testing_media.h"

namespace orvane::media {
namespace {

using testing::MakePdf;
using testing::PdfPage;

// Records the log's fixed sentences while alive.
class LogRecorder {
 public:
  LogRecorder() {
    // The previous sink is kept in old_ and put back by the destructor. Only the message is
    // recorded; the level and the third argument are dropped.
    old_ = SetLogSink([this](LogLevel, std::string_view message, std::string_view) {
      messages_.emplace_back(message);
    });
  }
  ~LogRecorder() { SetLogSink(old_); }
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  LogSink old_;
  std::vector<std::string> messages_;
};

TEST(PdfPreview, DrawsTheFirstPageAt800PixelsOnItsLongerSide) {
  struct Case {
    const char* name;
    std::vector<PdfPage> pages;
    bool bad_xref;
    double width, height;  // points at scale 1
    int thumb_w, thumb_h;
  };
  // Thumbnail sizes scale the longer side to 800. For example, 612 × 792 gives 612 × 800 / 792 =
  // 618.2, so 618; 300 × 200 gives 200 × 800 / 300 = 533.3, so 533. The rotated page swaps to 792
  // × 612 before scaling.
  const std::vector<Case> cases = {
      {"letter, two pages", {{612, 792, 0}, {612, 792, 0}}, false, 612, 792, 618, 800},
      // Smaller pages are enlarged.
      {"small landscape", {{300, 200, 0}}, false, 300, 200, 800, 533},
      // A page turned by /Rotate is previewed and measured as it is shown.
      {"rotated", {{612, 792, 90}, {612, 792, 0}, {612, 792, 0}}, false, 792, 612, 800, 618},
      // Wrong offsets in the cross-reference table: poppler rebuilds it, as readers do.
      {"bad xref", {{612, 792, 0}, {612, 792, 0}}, true, 612, 792, 618, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<PdfPreviewResult> preview = PdfPreview(MakePdf(c.pages, c.bad_xref));
    ASSERT_TRUE(preview.ok()) << preview.status().ToString();
    EXPECT_EQ(preview->page_count, static_cast<int>(c.pages.size()));
    EXPECT_DOUBLE_EQ(preview->width, c.width);
    EXPECT_DOUBLE_EQ(preview->height, c.height);
    ASSERT_TRUE(preview->thumbnail.has_value());
    const EncodedPicture& t = *preview->thumbnail;
    EXPECT_EQ(t.mime_type, "image/webp");
    // A tolerance of 1 allows for rounding the short side either way.
    EXPECT_NEAR(t.width, c.thumb_w, 1);
    EXPECT_NEAR(t.height, c.thumb_h, 1);
    // White paper; the page's black square sits at its lower-left corner (unrotated pages).
    const testing::Pixel paper = testing::WebpPixel(t.bytes, t.width / 2, t.height / 4);
    EXPECT_GT(paper.r + paper.g + paper.b, 3 * 245);
    EXPECT_EQ(paper.a, 255);
    if (c.pages[0].rotate == 0) {
      // This samples 5 pixels in from the left and bottom edges. Rotation moves the square, so
      // only unrotated first pages are checked.
      const testing::Pixel ink = testing::WebpPixel(t.bytes, 5, t.height - 5);
      EXPECT_LT(ink.r + ink.g + ink.b, 3 * 20);
    }
  }
}

TEST(PdfPreview, APageThatCannotBeDrawnKeepsThePageCount) {
  // The page tree says two pages but lists none.
  std::string pdf = MakePdf({{612, 792, 0}, {612, 792, 0}});
  // The 14 characters of this kids array depend on MakePdf's object numbering; the ASSERT stops
  // the test if that layout changes. After the replacement the tree still has /Count 2.
  const size_t kids = pdf.find("[3 0 R 5 0 R ]");
  ASSERT_NE(kids, std::string::npos);
  pdf.replace(kids, 14, "[]");
  LogRecorder log;
  Result<PdfPreviewResult> preview = PdfPreview(pdf);
  ASSERT_TRUE(preview.ok()) << preview.status().ToString();
  EXPECT_EQ(preview->page_count, 2);
  EXPECT_FALSE(preview->thumbnail.has_value());
  // With no page drawn, the size is left at 0 × 0 rather than being guessed.
  EXPECT_EQ(preview->width, 0);
  EXPECT_EQ(preview->height, 0);
  // Exactly one line is logged: the drawing failure, and nothing else.
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Drawing the PDF preview failed"});
}

TEST(PdfPreview, FilesThatAreNotPdfsFail) {
  const std::string pdf = MakePdf({{612, 792, 0}, {612, 792, 0}});
  // Each case must fail with a non-empty message. The cases cover empty input, a header with
  // nothing after it, plain text, a real PDF cut short, and a trailer that names no catalog.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"zero bytes", ""},
      {"header only", "%PDF-1.7\n"},
      {"text", std::string(5000, 'a')},
      {"first 40 bytes", pdf.substr(0, 40)},
      {"no catalog", "%PDF-1.4\n1 0 obj\n<< /Type /Pages /Count 3 >>\nendobj\ntrailer\n<< >>\n"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    Result<PdfPreviewResult> preview = PdfPreview(bytes);
    EXPECT_FALSE(preview.ok());
    EXPECT_FALSE(preview.status().message().empty());
  }
}

}  // namespace
}  // namespace orvane::media
