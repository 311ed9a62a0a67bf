// Bringing a file into the space: the bytes of an upload become stored assets (the file,
// prepared if it is a picture, and its thumbnail or preview picture) and a JSON object with
// what creating its card needs.
//
// The reply (Import's `done`, on the engine loop):
//   {"assetId", "mimeType", "fileName", "size", "kind", "naturalWidth", "naturalHeight",
//    "thumbnailId" (an asset id or null), "received", "pageCount"?, "duration"?,
//    "previewWidth"?, "previewHeight"?, "notice"?}
// - mimeType: told from the bytes (SniffMimeType) whenever they carry a known signature,
//   whatever the upload declared; that is also the type stored and served. An upload that
//   says it is a picture or a PDF (by its type, or by its name when untyped) but whose bytes
//   are neither is stored as "application/octet-stream". Otherwise the declared type; when
//   none was given, "video/mp4" for a video name, else "".
// - kind: "image", "pdf", "epub", "video", "audio" or "file", from that type (or the name for
//   types the bytes do not tell, ClassifyFile).
// - Pictures: "image" only for a picture the page can draw: one whose header reads, within
//   the decoding limit of 100 megapixels (media/limits.h), and whose pixels decode (a
//   thumbnail, or none needed). JPEG, PNG and WebP are prepared for storage
//   (media::PreparePicture); mimeType, fileName and size then describe the stored file. GIF
//   and SVG are kept as they are, with no thumbnail. naturalWidth/Height: the size as shown
//   (an SVG without a size in user units answers 0 x 0). Any other picture becomes kind "file"
//   (the user's bytes still stored as they came) with a `notice` for the user saying why.
// - thumbnailId: the stored thumbnail (pictures: media::MakeThumbnail) or first-page or frame
//   picture (PDFs, videos); null when none is needed or none could be made (failures are
//   logged as "Making a thumbnail failed" or "Making video thumbnail failed").
// - received: the number of bytes that arrived, before any preparing: what the sender checks
//   against the file it sent (size may differ, for a re-encoded picture).
// - pageCount (PDFs that open), duration (videos, only when above 0), previewWidth/Height (the
//   PDF page at scale 1 or the video's size, only when known).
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

// The MIME type the first bytes of a file show: image/jpeg, png, webp, gif, bmp, avif, heic,
// svg+xml, or application/pdf; "" when they show none of these.
std::string_view SniffMimeType(std::string_view bytes);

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
  // no space is open). A damaged or hostile file is still stored (as the user's file), with no
  // preview; a picture among them becomes a plain file with a notice. `done` runs once, on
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
