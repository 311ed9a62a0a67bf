/*
 * Loads the media module on first use and hands out its function table, or a fallback table when
 * loading fails. Codecs runs Load once under a once_flag. Load opens the module at the build-time
 * path, looks up the entry symbol and passes ForwardLog so the module's log lines reach this
 * program. Any failure reason is kept in the LoadFailure string, which the fallback functions
 * append to their kUnavailable message. The fallback keeps picture bytes unchanged and reports a
 * zero size, so callers still store files without previews.
 */
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "engine/media/codecs.h"

#ifndef ORVANE_MEDIA_MODULE_PATH
#error "ORVANE_MEDIA_MODULE_PATH must name the built orvane_media_module"
#endif

namespace orvane::media {
namespace {

// It is written only by Load, which runs only inside the call_once in Codecs, so every reader
// after that call sees a settled value.
std::string& LoadFailure() {
  static std::string failure;
  return failure;
}

Status Unavailable() {
  return Status(ErrorKind::kUnavailable,
                "Pictures, PDFs and videos can't be read: " + LoadFailure());
}

// What the program does when the module is missing: every file is still stored, without a
// preview.
const CodecTable kUnavailableTable = {
    .probe_picture = [](std::string_view) { return PictureSize{}; },
    .prepare_picture =
        [](std::string bytes, std::string_view mime_type, std::string_view file_name, Deadline) {
          return PreparedPicture{.bytes = std::move(bytes),
                                 .mime_type = std::string(mime_type),
                                 .file_name = std::string(file_name),
                                 .reencoded = false};
        },
    .make_thumbnail = [](std::string_view, std::string_view, Deadline)
        -> Result<std::optional<EncodedPicture>> { return Unavailable(); },
    .pdf_preview = [](std::string_view, Deadline) -> Result<PdfPreviewResult> {
      return Unavailable();
    },
    .video_preview = [](std::string_view, Deadline) -> Result<VideoPreviewResult> {
      return Unavailable();
    },
};

void ForwardLog(LogLevel level, std::string_view message, std::string_view detail) {
  Log(level, message, detail);
}

const CodecTable* Load() {
  // RTLD_LOCAL: the codec libraries' symbols stay out of the program's namespace.
  void* module = dlopen(ORVANE_MEDIA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* error = dlerror();
    LoadFailure() = error != nullptr ? error : "the module could not be loaded";
    return nullptr;
  }
  // A missing symbol leaves entry null, which is reported the same way as a module that returns no
  // table.
  auto entry = reinterpret_cast<CodecModuleEntry>(dlsym(module, kCodecModuleEntry));
  const CodecTable* table = entry != nullptr ? entry(&ForwardLog) : nullptr;
  if (table == nullptr) {
    LoadFailure() = "the module has no codec table";
    return nullptr;
  }
  return table;  // the module stays loaded for the life of the process
}

}  // namespace

const CodecTable& Codecs() {
  static std::once_flag once;
  static const CodecTable* table = nullptr;
  std::call_once(once, [] {
    table = Load();
    if (table == nullptr) Log(LogLevel::kError, "Loading the media codecs failed", LoadFailure());
  });
  return table != nullptr ? *table : kUnavailableTable;
}

}  // namespace orvane::media
