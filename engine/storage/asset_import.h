// Bringing a file into the space: the bytes of an upload become stored assets (the file,
// prepared if it is a picture, and its thumbnail or preview picture) and a JSON object with
// what creating its card needs.
//
// The reply (Import's `done`, on the engine loop):
//   {"assetId", "mimeType", "fileName", "size", "kind", "naturalWidth", "naturalHeight",
//    "thumbnailId" (an asset id or null), "pageCount"?, "duration"?, "previewWidth"?,
//    "previewHeight"?}
// - kind: "image", "pdf", "epub", "video", "audio" or "file", told from the MIME type or the
//   name (ClassifyFile).
// - Pictures are prepared for storage (media::PreparePicture); mimeType, fileName and size then
//   describe the stored file. naturalWidth/Height come from its header (0 × 0 when
//   unreadable); other kinds answer 0 × 0.
// - thumbnailId: the stored thumbnail (pictures: media::MakeThumbnail) or first-page or frame
//   picture (PDFs, videos); null when none is needed or none could be made (failures are
//   logged as "Making a thumbnail failed" or "Making video thumbnail failed").
// - pageCount (PDFs that open), duration (videos, only when above 0), previewWidth/Height (the
//   PDF page at scale 1 or the video's size, only when known).
// - mimeType: as given; when none was given, the picture type for a picture name, "video/mp4"
//   for a video name, "application/pdf" for a PDF name, else "".
//
// Threads: construct, call and destroy on the engine loop. Decoding runs on `worker`; storing
// runs on the asset store's own thread. Callbacks run on the engine loop.
#ifndef ORVANE_ENGINE_STORAGE_ASSET_IMPORT_H_
#define ORVANE_ENGINE_STORAGE_ASSET_IMPORT_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/event_loop.h"
#include "engine/core/json.h"
#include "engine/core/status.h"
#include "engine/storage/asset_store.h"

namespace orvane {

enum class FileKind { kImage, kPdf, kEpub, kVideo, kAudio, kOther };

// "image", "pdf", "epub", "video", "audio", "file".
std::string_view FileKindName(FileKind kind);

// A MIME type as compared here: lower case, without parameters or surrounding blanks.
std::string NormalizeMimeType(std::string_view mime_type);

// The file's kind from its MIME type or name (case-insensitive): a picture is `image/*` (or,
// with no type, a picture extension); PDF `application/pdf` or .pdf; EPUB
// `application/epub+zip` or .epub; video `video/*` or .mp4 .webm .mov .m4v .ogg .ogv .mkv;
// audio `audio/*` or .mp3 .wav .m4a .aac .flac .oga .weba; anything else a plain file.
FileKind ClassifyFile(std::string_view mime_type, std::string_view file_name);

class AssetImporter {
 public:
  using Done = std::function<void(Result<Json>)>;

  // The open space's asset store, or nullptr when none is open (asked on the engine loop when
  // an upload is ready to store, so an import follows the space that is open by then).
  using StoreSource = std::function<AssetStore*()>;

  // `loop` (the engine loop) and `worker` (runs decoding; tests may pass the loop) must
  // outlive the importer.
  AssetImporter(StoreSource assets, Executor* loop, Executor* worker);
  // Jobs still running finish on their threads, but their callbacks are dropped.
  ~AssetImporter();
  AssetImporter(const AssetImporter&) = delete;
  AssetImporter& operator=(const AssetImporter&) = delete;

  // Stores `bytes` (an upload named `file_name`, typed `mime_type`, either may be empty) with
  // its preview and answers the JSON object above, or the storage failure (kUnavailable when
  // no space is open). A damaged or
  // hostile file is still stored (as the user's file), with no preview. `done` runs once, on
  // the engine loop, later than the call.
  void Import(std::string bytes, std::string file_name, std::string mime_type, Done done);

 private:
  StoreSource assets_;
  Executor* loop_;
  Executor* worker_;
  std::shared_ptr<bool> alive_;
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_ASSET_IMPORT_H_
