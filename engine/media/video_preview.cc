/*
 * Makes a video's preview from bytes in memory. A Demuxer feeds libavformat through ReadPacket and
 * SeekPacket over a MemoryReader, polls the caller's Deadline through Interrupt, and refuses any
 * nested open with RefuseNestedOpen. VideoPreview opens it, picks the best video stream and reads
 * the duration. It then works out the displayed size from the pixel aspect ratio and display
 * rotation, and the thumbnail size from that size and the byte count. FrameAt decodes the frame at
 * the target time, which is then scaled, turned upright and encoded as WebP. The Demuxer keeps
 * pointers to the caller's bytes and to the Deadline, so both must outlive it.
 */
#include "engine/media/video_preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/mem.h>
}

#include "engine/core/log.h"
#include "engine/media/av_util.h"
#include "engine/media/raster.h"

namespace orvane::media {
namespace {

// Container demuxers a video file card may hold. Everything else (playlists, image sequences,
// raw streams, "concat" lists that name other files) is refused before it is read.
constexpr const char* kVideoDemuxers = "mov,mp4,matroska,webm,ogg,avi,flv,mpegts,asf";

// Allocated with av_malloc in Open and released in the destructor through avio_->buffer, the
// pointer the context holds at that time.
constexpr int kAvioBufferSize = 64 * 1024;

// A view over the caller's bytes with a read position kept within [0, size].
struct MemoryReader {
  std::string_view data;
  int64_t pos = 0;
};

// Copies what is left, up to `size`: with 100 bytes, pos 90 and size 64, it copies 10. At the end
// it returns AVERROR_EOF instead of 0.
int ReadPacket(void* opaque, uint8_t* buf, int size) {
  auto* r = static_cast<MemoryReader*>(opaque);
  const int64_t left = static_cast<int64_t>(r->data.size()) - r->pos;
  if (left <= 0) return AVERROR_EOF;
  const int n = static_cast<int>(std::min<int64_t>(left, size));
  std::memcpy(buf, r->data.data() + r->pos, static_cast<size_t>(n));
  r->pos += n;
  return n;
}

// AVSEEK_SIZE answers the length without moving. The AVSEEK_FORCE bit is ignored. A target equal
// to the size is accepted, and the next read there gives EOF.
int64_t SeekPacket(void* opaque, int64_t offset, int whence) {
  auto* r = static_cast<MemoryReader*>(opaque);
  const int64_t size = static_cast<int64_t>(r->data.size());
  if (whence & AVSEEK_SIZE) return size;
  int64_t pos;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      pos = offset;
      break;
    case SEEK_CUR:
      pos = r->pos + offset;
      break;
    case SEEK_END:
      pos = size + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (pos < 0 || pos > size) return AVERROR(EINVAL);
  r->pos = pos;
  return pos;
}

// A nonzero answer makes libavformat abandon the blocking call; `opaque` is the Deadline set in
// Demuxer::Open.
int Interrupt(void* opaque) { return static_cast<const Deadline*>(opaque)->Passed() ? 1 : 0; }

// The demuxer may not open anything besides the bytes it was given.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  // Every URL or file a container names is refused, so only the given bytes are read.
  return AVERROR(EPERM);
}

// Owns the demuxer and its in-memory I/O.
class Demuxer {
 public:
  // `deadline` must outlive the Demuxer; VideoPreview passes its own parameter.
  Demuxer(std::string_view bytes, const Deadline* deadline)
      : reader_{bytes, 0}, deadline_(deadline) {}
  // The format context is closed before the I/O context it reads through. With
  // AVFMT_FLAG_CUSTOM_IO it leaves pb alone, so the buffer and context are freed here.
  ~Demuxer() {
    if (fmt_ != nullptr) avformat_close_input(&fmt_);
    if (avio_ != nullptr) {
      av_freep(&avio_->buffer);
      avio_context_free(&avio_);
    }
  }
  Demuxer(const Demuxer&) = delete;
  Demuxer& operator=(const Demuxer&) = delete;

  // Call once, before fmt(). On any failure the destructor still frees whatever was allocated.
  Status Open() {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kAvioBufferSize));
    if (buffer == nullptr) return InternalError("Out of memory");
    avio_ =
        avio_alloc_context(buffer, kAvioBufferSize, 0, &reader_, ReadPacket, nullptr, SeekPacket);
    if (avio_ == nullptr) {
      av_free(buffer);
      return InternalError("Out of memory");
    }
    AVFormatContext* fmt = avformat_alloc_context();
    if (fmt == nullptr) return InternalError("Out of memory");
    fmt->pb = avio_;
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    fmt->interrupt_callback.callback = Interrupt;
    // The cast only fits the void* field; Interrupt reads the Deadline through a const pointer.
    fmt->interrupt_callback.opaque = const_cast<Deadline*>(deadline_);
    fmt->io_open = RefuseNestedOpen;
    // Only the listed demuxers may be probed, and no protocol at all may be opened.
    fmt->format_whitelist = av_strdup(kVideoDemuxers);
    fmt->protocol_whitelist = av_strdup("none");
    int rc = avformat_open_input(&fmt, nullptr, nullptr, nullptr);
    if (rc < 0) return InvalidArgument("The video could not be opened: " + AvErrorText(rc));
    fmt_ = fmt;  // on failure avformat_open_input freed it
    // May read and decode packets to learn codec parameters such as the frame size.
    rc = avformat_find_stream_info(fmt_, nullptr);
    if (rc < 0) return InvalidArgument("The video could not be read: " + AvErrorText(rc));
    return Status::Ok();
  }

  AVFormatContext* fmt() const { return fmt_; }

 private:
  MemoryReader reader_;
  const Deadline* deadline_;
  AVIOContext* avio_ = nullptr;
  AVFormatContext* fmt_ = nullptr;
};

// ErrorKind::kUnavailable marks a timeout, as distinct from the invalid-argument errors of damaged
// files.
Status TookTooLong() { return Status(ErrorKind::kUnavailable, "Reading the video took too long"); }

// The frame shown at `target_ts` (the last one starting at or before it), decoding from the
// key frame before it; or the first frame after it when none starts before.
Result<AvFramePtr> FrameAt(AVFormatContext* fmt, int index, AVCodecContext* decoder,
                           int64_t target_ts, bool seek, const Deadline& deadline) {
  // If the seek fails, decoding goes on from the current position, which still reaches the target.
  // The flush only follows a successful seek, so no frame from before it is returned.
  if (seek && av_seek_frame(fmt, index, target_ts, AVSEEK_FLAG_BACKWARD) >= 0) {
    avcodec_flush_buffers(decoder);
  }
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(),
                                                        [](AVPacket* p) { av_packet_free(&p); });
  AvFramePtr frame(av_frame_alloc());
  if (packet == nullptr || frame == nullptr) return InternalError("Out of memory");
  AvFramePtr kept;
  bool draining = false;
  while (true) {
    if (deadline.Passed()) return TookTooLong();
    if (!draining) {
      const int rc = av_read_frame(fmt, packet.get());
      if (rc < 0) {
        // A failed read may be the interrupt firing, so the timeout is reported before treating it
        // as end of file.
        if (deadline.Passed()) return TookTooLong();
        draining = true;
        // A null packet asks the decoder to flush its buffered frames; after this the loop only
        // receives.
        avcodec_send_packet(decoder, nullptr);
      } else {
        if (packet->stream_index == index) avcodec_send_packet(decoder, packet.get());
        av_packet_unref(packet.get());
      }
    }
    while (true) {
      const int rc = avcodec_receive_frame(decoder, frame.get());
      if (rc == AVERROR(EAGAIN)) break;
      if (rc < 0) {  // end of stream or a decoding error: what was seen is all there is
        if (kept != nullptr) return kept;
        return InvalidArgument("No frame could be decoded: " + AvErrorText(rc));
      }
      const int64_t ts = frame->best_effort_timestamp;
      // A frame without a timestamp is never kept. Each frame at or before the target replaces
      // `kept`, and a fresh frame is allocated so the kept one is not overwritten. At 10 fps with
      // a target of 1 s, frames 0 to 10 are kept and frame 11 returns frame 10.
      if (ts != AV_NOPTS_VALUE && ts <= target_ts) {
        kept = std::move(frame);
        frame.reset(av_frame_alloc());
        if (frame == nullptr) return InternalError("Out of memory");
        continue;
      }
      if (kept != nullptr) return kept;
      return frame;
    }
  }
}

// The stream's display rotation as an EXIF orientation: 1, 6 (90° clockwise), 3 or 8.
int DisplayOrientation(const AVStream& stream) {
  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (matrix == nullptr || size < 9 * sizeof(int32_t)) return 1;
  int32_t m[9];
  std::memcpy(m, matrix, sizeof m);
  const double anticlockwise = av_display_rotation_get(m);
  if (!std::isfinite(anticlockwise)) return 1;
  // av_display_rotation_get answers anticlockwise degrees. Negating and wrapping into [0, 360)
  // turns -90 into 90 (orientation 6) and 90 into 270 (orientation 8).
  const long clockwise = ((-std::lround(anticlockwise)) % 360 + 360) % 360;
  if (clockwise == 90) return 6;
  if (clockwise == 180) return 3;
  if (clockwise == 270) return 8;
  return 1;
}

}  // namespace

Result<VideoPreviewResult> VideoPreview(std::string_view bytes, Deadline deadline) {
  if (bytes.empty()) return InvalidArgument("The video is empty");
  QuietFfmpeg();
  Demuxer demuxer(bytes, &deadline);
  // The interrupt callback is polled only at some points of reading: check it here as well.
  const Status opened = demuxer.Open();
  // The timeout is checked before Open's status, so an open cut short by the deadline reports
  // kUnavailable.
  if (deadline.Passed()) return TookTooLong();
  ORVANE_RETURN_IF_ERROR(opened);
  AVFormatContext* fmt = demuxer.fmt();

  VideoPreviewResult out;
  const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVStream* stream = index >= 0 ? fmt->streams[index] : nullptr;
  // The container duration is in AV_TIME_BASE units and is preferred; the stream's own duration is
  // in its time base.
  if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) {
    out.duration = static_cast<double>(fmt->duration) / AV_TIME_BASE;
  } else if (stream != nullptr && stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    out.duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  }
  if (!std::isfinite(out.duration) || out.duration < 0) out.duration = 0;
  // A stream of cover art alone does not count as a picture. Any other video stream here means the
  // picture stream could not be chosen.
  if (stream == nullptr) {
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
      const AVStream* s = fmt->streams[i];
      if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
          (s->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
        return InvalidArgument("The video's picture stream could not be read");
      }
    }
    if (av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) < 0) {
      return InvalidArgument("The file holds neither pictures nor sound");
    }
    return out;  // sound only: no thumbnail, 0 × 0
  }
  if (stream->codecpar->width <= 0 || stream->codecpar->height <= 0) {
    // A picture stream whose size the demuxer could not learn: the file is damaged.
    return InvalidArgument("The video's picture size could not be read");
  }
  const int coded_w = stream->codecpar->width, coded_h = stream->codecpar->height;
  // The coded size is checked before a decoder is opened for it.
  if (!WithinPixelLimit(coded_w, coded_h)) return TooManyPixels(coded_w, coded_h);
  ORVANE_ASSIGN_OR_RETURN(AvCodecContextPtr decoder,
                          OpenDecoder(stream->codecpar->codec_id, stream->codecpar));

  // Displayed size: non-square pixels stretch one side, as players show them.
  int width = coded_w, height = coded_h;
  const AVRational sar = av_guess_sample_aspect_ratio(fmt, stream, nullptr);
  // Only the side that grows changes: a ratio of 1.5 on 100 × 100 gives about 150 × 100, while a
  // ratio of 0.5 gives about 100 × 200.
  if (sar.num > 0 && sar.den > 0 && sar.num != sar.den) {
    const double ratio = av_q2d(sar);
    if (ratio > 1) {
      width = RoundSide(coded_w * ratio);
    } else {
      height = RoundSide(coded_h / ratio);
    }
  }
  // Checked again because stretching may push the size past the limit.
  if (!WithinPixelLimit(width, height)) return TooManyPixels(width, height);
  // Phones store portrait videos turned, with a display matrix saying how to show them.
  const int orientation = DisplayOrientation(*stream);
  if (orientation >= 5) std::swap(width, height);
  out.width = width;
  out.height = height;

  // The thumbnail's size: the picture rule, with the file's byte size.
  int thumb_w, thumb_h;
  const int longer = std::max(width, height);
  // 1280 × 720 scales by 0.625 to 800 × 450. A 960 × 160 video of at most 262,144 bytes gets 800 ×
  // 160, not scaled.
  if (longer <= 1000 && bytes.size() <= 262'144) {
    thumb_w = std::min(width, 800);
    thumb_h = std::min(height, 800);
  } else {
    const double scale = std::min(1.0, 800.0 / longer);
    thumb_w = RoundSide(width * scale);
    thumb_h = RoundSide(height * scale);
  }

  // A 5 s video gives 0.5 s and a 60 s one gives 1 s. At one second or less the target is 0 and no
  // seek is made.
  const double at = out.duration > 1 ? std::min(1.0, out.duration / 10) : 0;
  const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  const double tb = av_q2d(stream->time_base);
  // The time in seconds is converted to stream ticks after start_time; 0.5 s in a 1/10 time base
  // is start + 5.
  const int64_t target_ts = start + (tb > 0 ? std::llround(at / tb) : 0);
  Result<AvFramePtr> frame = FrameAt(fmt, index, decoder.get(), target_ts, at > 0, deadline);
  if (!frame.ok() && deadline.Passed()) return TookTooLong();
  // A turned frame is stored sideways, so it is scaled to the swapped thumbnail size before Orient
  // turns it upright.
  Result<Rgba> rgba = !frame.ok()        ? Result<Rgba>(frame.status())
                      : orientation >= 5 ? FrameToRgba(**frame, thumb_h, thumb_w)
                                         : FrameToRgba(**frame, thumb_w, thumb_h);
  if (rgba.ok()) rgba = Orient(std::move(*rgba), orientation);
  Result<std::string> encoded = rgba.ok() ? EncodeWebp(*rgba, 80) : rgba.status();
  // A capture failure still answers the size and duration, only without a thumbnail.
  if (!encoded.ok()) {
    Log(LogLevel::kWarning, "Capturing video frame failed", encoded.status().message());
    return out;
  }
  out.thumbnail = EncodedPicture{std::move(*encoded), "image/webp", thumb_w, thumb_h};
  return out;
}

}  // namespace orvane::media
