// The preview of a video file card: one frame as a WebP thumbnail, the video's size and its
// duration, made with FFmpeg's libavformat and libavcodec.
//
// The frame is the one shown at min(1 s, 10 % of the duration) when the video is longer than
// one second, else the first. Its size follows the thumbnail rule of picture.h with the video
// file's byte size (longer side 800; a video of at most 1000 pixels and 262,144 bytes is drawn
// at min(width, 800) × min(height, 800)).
//
// Untrusted bytes: only video container formats are opened, from memory, with every nested
// open refused (so a playlist cannot make the demuxer read other files or URLs); frames above
// kMaxPixels are refused by the decoder; the whole job gives up when `deadline` passes (checked
// by the demuxer's interrupt callback and between packets). The interface's own limit is 8 s
// (kVideoPreviewTimeLimit).
//
// Thread-safety: any thread; call it on a worker, never on the engine loop.
#ifndef ORVANE_ENGINE_MEDIA_VIDEO_PREVIEW_H_
#define ORVANE_ENGINE_MEDIA_VIDEO_PREVIEW_H_

#include <chrono>
#include <optional>
#include <string_view>

#include "engine/core/status.h"
#include "engine/media/limits.h"
#include "engine/media/picture.h"

namespace orvane::media {

inline constexpr std::chrono::milliseconds kVideoPreviewTimeLimit{8000};

struct VideoPreviewResult {
  // None when the video has no picture (0 × 0) or the frame could not be captured (logged as
  // "Capturing video frame failed").
  std::optional<EncodedPicture> thumbnail;
  // The displayed size (pixel aspect ratio and display rotation applied; the thumbnail is
  // upright too); 0 × 0 for a file without a video stream.
  int width = 0;
  int height = 0;
  double duration = 0;  // seconds; 0 when unknown
};

// Failure: the file could not be loaded (not a video container we open, damaged, no decoder)
// or `deadline` passed.
Result<VideoPreviewResult> VideoPreview(std::string_view bytes,
                                        Deadline deadline = Deadline::In(kVideoPreviewTimeLimit));

}  // namespace orvane::media

#endif  // ORVANE_ENGINE_MEDIA_VIDEO_PREVIEW_H_
