// The entry point of orvane_media_module (see codecs.h): the media functions of this folder,
// with the codec libraries they need, loaded by the program on first use.
#include "engine/core/log.h"
#include "engine/media/codecs.h"

namespace orvane::media {
namespace {

const CodecTable kTable = {
    .probe_picture = &ProbePicture,
    .prepare_picture = &PreparePicture,
    .make_thumbnail = &MakeThumbnail,
    .pdf_preview = &PdfPreview,
    .video_preview = &VideoPreview,
};

}  // namespace
}  // namespace orvane::media

extern "C" __attribute__((visibility("default"))) const orvane::media::CodecTable*
orvane_media_codecs_v1(orvane::media::LogForward forward) {
  // This module carries its own copy of the log; its lines go on to the program's.
  if (forward != nullptr) {
    orvane::SetLogSink([forward](orvane::LogLevel level, std::string_view message,
                                 std::string_view detail) { forward(level, message, detail); });
  }
  return &orvane::media::kTable;
}
