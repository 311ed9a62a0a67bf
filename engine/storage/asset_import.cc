#include "engine/storage/asset_import.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/core/log.h"
#include "engine/media/codecs.h"

namespace orvane {
namespace {

// Pictures and PDF pages have no cancellation hook in their libraries: this bounds the time
// between stages (media/limits.h). Videos use their own 8-second limit.
constexpr std::chrono::seconds kPictureTimeLimit{20};

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The name's extension with its dot, lower case ("" when it has none).
std::string Extension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  return Lower(name.substr(dot));
}

bool OneOf(std::string_view value, std::initializer_list<std::string_view> options) {
  return std::find(options.begin(), options.end(), value) != options.end();
}

// The picture type a name suggests, or "".
std::string_view PictureTypeForExtension(std::string_view ext) {
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".png") return "image/png";
  if (ext == ".webp") return "image/webp";
  if (ext == ".gif") return "image/gif";
  if (ext == ".avif") return "image/avif";
  if (ext == ".heic") return "image/heic";
  if (ext == ".bmp") return "image/bmp";
  if (ext == ".svg") return "image/svg+xml";
  return "";
}

// What the worker made of the upload.
struct Prepared {
  FileKind kind = FileKind::kOther;
  std::string bytes;
  std::string mime_type;  // for the card ("" allowed)
  std::string file_name;
  int64_t size = 0;  // of `bytes`, which move into the store
  int natural_width = 0;
  int natural_height = 0;
  std::optional<media::EncodedPicture> thumbnail;
  std::optional<int> page_count;
  double duration = 0;
  double preview_width = 0;
  double preview_height = 0;
};

void PrepareOnWorker(Prepared& p) {
  switch (p.kind) {
    case FileKind::kImage: {
      const media::Deadline deadline = media::Deadline::In(kPictureTimeLimit);
      media::PreparedPicture picture =
          media::Codecs().prepare_picture(std::move(p.bytes), p.mime_type, p.file_name, deadline);
      p.bytes = std::move(picture.bytes);
      p.mime_type = std::move(picture.mime_type);
      p.file_name = std::move(picture.file_name);
      const media::PictureSize size = media::Codecs().probe_picture(p.bytes);
      p.natural_width = size.width;
      p.natural_height = size.height;
      Result<std::optional<media::EncodedPicture>> thumb =
          media::Codecs().make_thumbnail(p.bytes, p.mime_type, deadline);
      if (!thumb.ok()) {
        Log(LogLevel::kWarning, "Making a thumbnail failed", thumb.status().message());
      } else {
        p.thumbnail = std::move(*thumb);
      }
      return;
    }
    case FileKind::kPdf: {
      Result<media::PdfPreviewResult> preview =
          media::Codecs().pdf_preview(p.bytes, media::Deadline::In(kPictureTimeLimit));
      if (!preview.ok()) {
        Log(LogLevel::kInfo, "Making a thumbnail failed", preview.status().message());
        return;
      }
      p.page_count = preview->page_count;
      p.thumbnail = std::move(preview->thumbnail);
      p.preview_width = preview->width;
      p.preview_height = preview->height;
      return;
    }
    case FileKind::kVideo: {
      Result<media::VideoPreviewResult> preview = media::Codecs().video_preview(
          p.bytes, media::Deadline::In(media::kVideoPreviewTimeLimit));
      if (!preview.ok()) {
        Log(LogLevel::kWarning, "Making video thumbnail failed", preview.status().message());
        return;
      }
      p.thumbnail = std::move(preview->thumbnail);
      p.duration = preview->duration;
      p.preview_width = preview->width;
      p.preview_height = preview->height;
      return;
    }
    case FileKind::kEpub:
    case FileKind::kAudio:
    case FileKind::kOther:
      return;
  }
}

Json ReplyOf(const Prepared& p, const std::string& asset_id, const Json& thumbnail_id) {
  Json out = Json::Object({
      {"assetId", asset_id},
      {"mimeType", p.mime_type},
      {"fileName", p.file_name},
      {"size", p.size},
      {"kind", FileKindName(p.kind)},
      {"naturalWidth", p.natural_width},
      {"naturalHeight", p.natural_height},
      {"thumbnailId", thumbnail_id},
  });
  if (p.page_count.has_value()) out.Set("pageCount", *p.page_count);
  if (p.duration > 0) out.Set("duration", p.duration);
  if (p.preview_width > 0 && p.preview_height > 0) {
    out.Set("previewWidth", p.preview_width);
    out.Set("previewHeight", p.preview_height);
  }
  return out;
}

}  // namespace

std::string_view FileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::kImage:
      return "image";
    case FileKind::kPdf:
      return "pdf";
    case FileKind::kEpub:
      return "epub";
    case FileKind::kVideo:
      return "video";
    case FileKind::kAudio:
      return "audio";
    case FileKind::kOther:
      break;
  }
  return "file";
}

std::string NormalizeMimeType(std::string_view mime_type) {
  std::string_view s = mime_type.substr(0, mime_type.find(';'));
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return Lower(s);
}

FileKind ClassifyFile(std::string_view mime_type, std::string_view file_name) {
  const std::string mime = NormalizeMimeType(mime_type);
  const std::string ext = Extension(file_name);
  if (mime.starts_with("image/")) return FileKind::kImage;
  if (mime.empty() && !PictureTypeForExtension(ext).empty()) return FileKind::kImage;
  if (mime == "application/pdf" || ext == ".pdf") return FileKind::kPdf;
  if (mime == "application/epub+zip" || ext == ".epub") return FileKind::kEpub;
  if (mime.starts_with("video/") ||
      OneOf(ext, {".mp4", ".webm", ".mov", ".m4v", ".ogg", ".ogv", ".mkv"})) {
    return FileKind::kVideo;
  }
  if (mime.starts_with("audio/") ||
      OneOf(ext, {".mp3", ".wav", ".m4a", ".aac", ".flac", ".oga", ".weba"})) {
    return FileKind::kAudio;
  }
  return FileKind::kOther;
}

AssetImporter::AssetImporter(StoreSource assets, Executor* loop, Executor* worker)
    : assets_(std::move(assets)),
      loop_(loop),
      worker_(worker),
      alive_(std::make_shared<bool>(true)) {}

AssetImporter::~AssetImporter() { *alive_ = false; }

void AssetImporter::Import(std::string bytes, std::string file_name, std::string mime_type,
                           Done done) {
  auto p = std::make_shared<Prepared>();
  p->kind = ClassifyFile(mime_type, file_name);
  p->bytes = std::move(bytes);
  p->file_name = std::move(file_name);
  p->mime_type = NormalizeMimeType(mime_type);
  if (p->mime_type.empty()) {
    const std::string ext = Extension(p->file_name);
    if (p->kind == FileKind::kImage) p->mime_type = PictureTypeForExtension(ext);
    if (p->kind == FileKind::kVideo) p->mime_type = "video/mp4";
    if (p->kind == FileKind::kPdf) p->mime_type = "application/pdf";
  }
  // `alive` is read on the engine loop only; the worker just carries it back.
  std::weak_ptr<bool> alive = alive_;
  worker_->Post([this, loop = loop_, p, alive, done = std::move(done)]() mutable {
    PrepareOnWorker(*p);
    // `this` may be gone by now: it is used only after `alive` says otherwise, on the loop.
    loop->Post([this, p, alive, done = std::move(done)]() mutable {
      std::shared_ptr<bool> still = alive.lock();
      if (still == nullptr || !*still) return;
      AssetStore* store = assets_();
      if (store == nullptr) {
        return done(Status(ErrorKind::kUnavailable, "No space is open to add the file to."));
      }
      p->size = static_cast<int64_t>(p->bytes.size());
      store->Put(std::move(p->bytes), p->mime_type, [this, p, alive, done](Result<std::string> id) {
        std::shared_ptr<bool> still = alive.lock();
        if (still == nullptr || !*still) return;
        if (!id.ok()) return done(id.status());
        if (!p->thumbnail.has_value()) return done(ReplyOf(*p, *id, nullptr));
        // The session (and its store) may have closed while the file was stored.
        AssetStore* store = assets_();
        if (store == nullptr) return done(ReplyOf(*p, *id, nullptr));
        std::string thumb = std::move(p->thumbnail->bytes);
        store->Put(std::move(thumb), p->thumbnail->mime_type,
                   [p, asset_id = *id, alive, done](Result<std::string> thumb_id) {
                     std::shared_ptr<bool> still = alive.lock();
                     if (still == nullptr || !*still) return;
                     if (!thumb_id.ok()) {
                       Log(LogLevel::kWarning, "Making a thumbnail failed",
                           thumb_id.status().message());
                       return done(ReplyOf(*p, asset_id, nullptr));
                     }
                     done(ReplyOf(*p, asset_id, *thumb_id));
                   });
      });
    });
  });
}

}  // namespace orvane
