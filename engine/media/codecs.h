// The media functions as the program calls them: loaded on first use from a separate module.
//
// The codec libraries (FFmpeg with its ~60 codec and protocol libraries, poppler, libheif ...)
// are linked into the module orvane_media_module, not into the program, so that starting
// Orvane does not load them: the dynamic loader's work for them costs 70-120 ms on every start,
// and most sessions never decode a picture. The first call of Codecs() loads the module (once
// per process) from the path fixed at build time; nothing in the environment can redirect it.
//
// The functions behave exactly as those of picture.h, pdf_preview.h and video_preview.h. When
// the module cannot be loaded every function fails cleanly instead: ProbePicture gives 0 × 0,
// PreparePicture keeps the file, the others answer kUnavailable "Pictures, PDFs and videos
// can't be read: " and the loader's reason (logged once as "Loading the media codecs failed").
// The module's log lines go to this program's Log (engine/core/log.h).
//
// Thread-safety: Codecs() and the functions may be called from any thread (call the functions
// on a worker, never on the engine loop).
#ifndef ORVANE_ENGINE_MEDIA_CODECS_H_
#define ORVANE_ENGINE_MEDIA_CODECS_H_

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/status.h"
#include "engine/media/limits.h"
#include "engine/media/pdf_preview.h"
#include "engine/media/picture.h"
#include "engine/media/video_preview.h"

namespace orvane::media {

struct CodecTable {
  PictureSize (*probe_picture)(std::string_view bytes);
  PreparedPicture (*prepare_picture)(std::string bytes, std::string_view mime_type,
                                     std::string_view file_name, Deadline deadline);
  Result<std::optional<EncodedPicture>> (*make_thumbnail)(std::string_view bytes,
                                                          std::string_view mime_type,
                                                          Deadline deadline);
  Result<PdfPreviewResult> (*pdf_preview)(std::string_view bytes, Deadline deadline);
  Result<VideoPreviewResult> (*video_preview)(std::string_view bytes, Deadline deadline);
};

// The module's entry point: gives its table and sends its log lines to `forward`.
using LogForward = void (*)(LogLevel level, std::string_view message, std::string_view detail);
using CodecModuleEntry = const CodecTable* (*)(LogForward forward);
inline constexpr char kCodecModuleEntry[] = "orvane_media_codecs_v1";

// The table, loaded on first use; never null.
const CodecTable& Codecs();

}  // namespace orvane::media

#endif  // ORVANE_ENGINE_MEDIA_CODECS_H_
