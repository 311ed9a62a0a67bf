// Small owners and helpers over FFmpeg's libraries (libavcodec, libswscale), for the picture and
// video code of this folder. FFmpeg headers are included here, so only .cc files of this
// folder include this header.
//
// Thread-safety: pure functions; any thread.
#ifndef ORVANE_ENGINE_MEDIA_AV_UTIL_H_
#define ORVANE_ENGINE_MEDIA_AV_UTIL_H_

#include <memory>
#include <string>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "engine/core/status.h"
#include "engine/media/raster.h"

namespace orvane::media {

struct AvFrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameDeleter>;

struct AvCodecContextDeleter {
  void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextDeleter>;

// FFmpeg reports every oddity of a damaged file on standard error; those reports are not the
// user's business (the outcome is). Silences FFmpeg's log once per process; any thread.
void QuietFfmpeg();

// FFmpeg's text for an error code.
std::string AvErrorText(int code);

// Opens a decoder for `id` with the pixel limit (kMaxPixels) and one thread. `params` may be
// null (a still picture whose codec reads its own header).
Result<AvCodecContextPtr> OpenDecoder(AVCodecID id, const AVCodecParameters* params);

// Decodes one still picture (a whole file that is a single packet, as BMP).
Result<AvFramePtr> DecodeStill(AVCodecID id, std::string_view bytes);

// The frame converted to RGBA and scaled to width × height (high-quality filter).
// REQUIRES: width × height within the pixel limit.
Result<Rgba> FrameToRgba(const AVFrame& frame, int width, int height);

}  // namespace orvane::media

#endif  // ORVANE_ENGINE_MEDIA_AV_UTIL_H_
