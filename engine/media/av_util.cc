/*
 * Wraps FFmpeg decoding and pixel conversion for still pictures. OpenDecoder silences the library
 * log, then builds and opens a codec context capped at kMaxPixels and limited to one thread.
 * DecodeStill opens it without stream parameters, feeds the whole file as one packet, flushes, and
 * takes the first frame. FrameToRgba then scales and converts that frame into a tightly packed
 * RGBA buffer. Decoder and frame ownership pass to the caller through the unique_ptr types, and
 * library error codes become readable text through AvErrorText.
 */
#include "engine/media/av_util.h"

#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "engine/media/limits.h"

namespace orvane::media {

void QuietFfmpeg() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::string AvErrorText(int code) {
  // The buffer is sized by FFmpeg's maximum error text length, and the terminated text is copied
  // into the returned string.
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

Result<AvCodecContextPtr> OpenDecoder(AVCodecID id, const AVCodecParameters* params) {
  QuietFfmpeg();
  const AVCodec* codec = avcodec_find_decoder(id);
  if (codec == nullptr) return InvalidArgument("No decoder for this format");
  AvCodecContextPtr ctx(avcodec_alloc_context3(codec));
  if (ctx == nullptr) return InternalError("Out of memory");
  if (params != nullptr) {
    const int rc = avcodec_parameters_to_context(ctx.get(), params);
    if (rc < 0) return InvalidArgument("Unusable stream: " + AvErrorText(rc));
  }
  // Both are set before avcodec_open2 so the decoder works under them: frames whose declared size
  // exceeds the pixel limit are refused, and no extra decoding threads are started.
  ctx->max_pixels = kMaxPixels;
  ctx->thread_count = 1;
  const int rc = avcodec_open2(ctx.get(), codec, nullptr);
  if (rc < 0) return InvalidArgument("Opening the decoder failed: " + AvErrorText(rc));
  return ctx;
}

Result<AvFramePtr> DecodeStill(AVCodecID id, std::string_view bytes) {
  // The upper bound keeps the size plus FFmpeg's input padding within int, because av_new_packet
  // takes an int size.
  if (bytes.empty() || bytes.size() > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) {
    return InvalidArgument("Unusable file size");
  }
  ORVANE_ASSIGN_OR_RETURN(AvCodecContextPtr ctx, OpenDecoder(id, nullptr));
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr) return InternalError("Out of memory");
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet_guard(
      packet, [](AVPacket* p) { av_packet_free(&p); });
  if (av_new_packet(packet, static_cast<int>(bytes.size())) < 0) {
    return InternalError("Out of memory");
  }
  std::memcpy(packet->data, bytes.data(), bytes.size());  // av_new_packet zeroes the padding
  int rc = avcodec_send_packet(ctx.get(), packet);
  if (rc < 0) return InvalidArgument(AvErrorText(rc));
  // Sending null starts draining, so a decoder that holds its frame until end of stream still
  // hands it to the receive call below.
  avcodec_send_packet(ctx.get(), nullptr);
  AvFramePtr frame(av_frame_alloc());
  if (frame == nullptr) return InternalError("Out of memory");
  rc = avcodec_receive_frame(ctx.get(), frame.get());
  if (rc < 0) return InvalidArgument(AvErrorText(rc));
  return frame;
}

Result<Rgba> FrameToRgba(const AVFrame& frame, int width, int height) {
  if (frame.width <= 0 || frame.height <= 0 || frame.format < 0) {
    return InvalidArgument("Empty frame");
  }
  // The destination size may differ from the frame's; Lanczos with accurate rounding favours
  // quality over speed.
  SwsContext* sws = sws_getContext(
      frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), width, height,
      AV_PIX_FMT_RGBA, SWS_LANCZOS | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (sws == nullptr) return InvalidArgument("Unsupported pixel format");
  Rgba out;
  out.width = width;
  out.height = height;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  // Alpha is taken only from the source format's descriptor; an unknown format counts as opaque.
  out.has_alpha = desc != nullptr && (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
  out.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  uint8_t* dst[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
  // There is one packed plane with a stride of width × 4 bytes, so the rows lie back to back in
  // pixels; for example, 100 × 50 gives a stride of 400 and 20000 bytes.
  const int dst_stride[4] = {width * 4, 0, 0, 0};
  const int rows = sws_scale(sws, frame.data, frame.linesize, 0, frame.height, dst, dst_stride);
  sws_freeContext(sws);
  // sws_scale returns the number of output rows written, so fewer than height means the conversion
  // was partial.
  if (rows != height) return InternalError("Converting the frame failed");
  // Formats without alpha leave the alpha bytes at 255; keep them opaque either way.
  return out;
}

}  // namespace orvane::media
