#include "engine/storage/asset_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

#include "engine/core/byte_order.h"
#include "engine/core/log.h"
#include "engine/media/codecs.h"
#include "engine/media/limits.h"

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

// The HEIF family from an ISO-BMFF `ftyp` box: its major brand, else its compatible brands
// (a "mif1" file names what it holds among them). "" when it is not a still picture.
std::string_view HeifType(std::string_view b) {
  if (b.size() < 12 || b.substr(4, 4) != "ftyp") return "";
  auto type_of = [](std::string_view brand) -> std::string_view {
    if (brand == "avif" || brand == "avis") return "image/avif";
    for (std::string_view heic : {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs"}) {
      if (brand == heic) return "image/heic";
    }
    return "";
  };
  const std::string_view major = b.substr(8, 4);
  if (std::string_view type = type_of(major); !type.empty()) return type;
  if (major != "mif1" && major != "msf1") return "";
  const size_t box_end = std::min<size_t>(b.size(), Be32(b, 0));
  for (size_t at = 16; at + 4 <= box_end; at += 4) {
    if (std::string_view type = type_of(b.substr(at, 4)); !type.empty()) return type;
  }
  return "image/heic";
}

// Skips white space, an XML declaration, comments, processing instructions and a DOCTYPE;
// true when what follows is an <svg> element.
bool LooksLikeSvg(std::string_view b) {
  b = b.substr(0, 4096);
  if (b.starts_with("\xEF\xBB\xBF")) b.remove_prefix(3);
  for (;;) {
    while (!b.empty() &&
           (b.front() == ' ' || b.front() == '\t' || b.front() == '\r' || b.front() == '\n')) {
      b.remove_prefix(1);
    }
    std::string_view close;
    if (b.starts_with("<?")) {
      close = "?>";
    } else if (b.starts_with("<!--")) {
      close = "-->";
    } else if (b.starts_with("<!DOCTYPE") || b.starts_with("<!doctype")) {
      close = ">";
    } else {
      break;
    }
    const size_t end = b.find(close);
    if (end == std::string_view::npos) return false;
    b.remove_prefix(end + close.size());
  }
  return b.size() > 4 && b.starts_with("<svg") &&
         (b[4] == ' ' || b[4] == '>' || b[4] == '\t' || b[4] == '\r' || b[4] == '\n' ||
          b[4] == '/');
}

// The value of attribute `name` in an element's start tag, or "".
std::string_view AttributeOf(std::string_view tag, std::string_view name) {
  for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    const bool starts = at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\t' ||
                                   tag[at - 1] == '\n' || tag[at - 1] == '\r');
    size_t i = at + name.size();
    while (i < tag.size() && tag[i] == ' ') ++i;
    if (!starts || i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && tag[i] == ' ') ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
    const size_t end = tag.find(tag[i], i + 1);
    if (end == std::string_view::npos) return "";
    return tag.substr(i + 1, end - i - 1);
  }
  return "";
}

// A length in user units ("120", "120.5", "120px"); nullopt for other units or none.
std::optional<double> SvgLength(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc()) return std::nullopt;
  std::string_view unit(end, static_cast<size_t>(text.data() + text.size() - end));
  while (!unit.empty() && unit.back() == ' ') unit.remove_suffix(1);
  if (!(unit.empty() || unit == "px") || !std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

media::PictureSize SizeOf(double width, double height) {
  // Vector pictures have no pixels; a size past the pixel limit is not one a card can use.
  if (!(width >= 0.5 && height >= 0.5) || width * height > media::kMaxPixels) return {};
  return {static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))};
}

// An SVG's size as browsers take it for a picture: its width and height in user units, else
// those of its viewBox; 0 x 0 when it has neither (browsers then pick a size of their own).
media::PictureSize SvgSize(std::string_view b) {
  b = b.substr(0, 65536);
  const size_t start = b.find("<svg");
  if (start == std::string_view::npos) return {};
  const size_t end = b.find('>', start);
  if (end == std::string_view::npos) return {};
  const std::string_view tag = b.substr(start, end - start);
  const std::optional<double> width = SvgLength(AttributeOf(tag, "width"));
  const std::optional<double> height = SvgLength(AttributeOf(tag, "height"));
  if (width.has_value() && height.has_value()) return SizeOf(*width, *height);
  std::string box(AttributeOf(tag, "viewBox"));
  std::replace(box.begin(), box.end(), ',', ' ');
  double v[4] = {0, 0, 0, 0};
  const char* at = box.data();
  const char* stop = box.data() + box.size();
  for (double& value : v) {
    while (at < stop && *at == ' ') ++at;
    const auto [next, ec] = std::from_chars(at, stop, value);
    if (ec != std::errc()) return {};
    at = next;
  }
  return SizeOf(v[2], v[3]);
}

// The natural size of a picture type the media module does not read (GIF, SVG); nullopt for
// the others.
std::optional<media::PictureSize> OwnProbe(std::string_view mime_type, std::string_view bytes) {
  if (mime_type == "image/gif") {
    if (bytes.size() < 10) return media::PictureSize{};
    const int width = Le16(bytes, 6), height = Le16(bytes, 8);
    if (width == 0 || height == 0) return media::PictureSize{};
    return media::PictureSize{width, height};
  }
  if (mime_type == "image/svg+xml") return SvgSize(bytes);
  return std::nullopt;
}

// Mirrors the media module's own refusal (media/limits.h), told before anything is decoded.
bool WithinDecodeLimit(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= media::kMaxPixels && height <= media::kMaxPixels &&
         width * height <= media::kMaxPixels;
}

// Whether the upload says it is a picture, or a PDF: by its type, or by its name when it came
// without a type of its own.
bool Untyped(std::string_view declared) {
  return declared.empty() || declared == "application/octet-stream";
}
bool ClaimsPicture(std::string_view declared, std::string_view name) {
  return declared.starts_with("image/") ||
         (Untyped(declared) && !PictureTypeForExtension(Extension(name)).empty());
}
bool ClaimsPdf(std::string_view declared, std::string_view name) {
  return declared == "application/pdf" || (Untyped(declared) && Extension(name) == ".pdf");
}

// The name a notice gives the file: quoted, or "The picture" for an unnamed paste.
std::string Called(std::string_view name) {
  return name.empty() ? "The picture" : "\u201c" + std::string(name) + "\u201d";
}
std::string NotAPictureNotice(std::string_view name, bool empty) {
  return Called(name) + (empty ? " is empty" : " could not be read as a picture") +
         ", so it was added as a file.";
}
std::string TooManyPixelsNotice(std::string_view name) {
  return Called(name) + " is larger than 100 megapixels, too large to show, so it was added " +
         "as a file.";
}

// What the worker made of the upload.
struct Prepared {
  FileKind kind = FileKind::kOther;
  std::string bytes;
  std::string mime_type;  // for the card ("" allowed)
  std::string file_name;
  int64_t size = 0;      // of `bytes`, which move into the store
  int64_t received = 0;  // of the upload as it arrived
  std::string notice;    // for the user, when the file is not what it said it was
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
      // A picture becomes an image card only when the page can draw it from a thumbnail or,
      // when none is needed, from the picture itself: its header must read, its size be
      // within what decoding allows, and its pixels decode. Anything else is kept as a file.
      const auto as_file = [&p](std::string notice) {
        p.kind = FileKind::kOther;
        p.natural_width = 0;
        p.natural_height = 0;
        p.notice = std::move(notice);
      };
      if (std::optional<media::PictureSize> own = OwnProbe(p.mime_type, p.bytes)) {
        // GIF and SVG are drawn by the page as they are: no preparing, no thumbnail.
        if (p.mime_type == "image/gif" && !WithinDecodeLimit(own->width, own->height)) {
          return as_file(own->width == 0 ? NotAPictureNotice(p.file_name, false)
                                         : TooManyPixelsNotice(p.file_name));
        }
        p.natural_width = own->width;
        p.natural_height = own->height;
        return;
      }
      const media::PictureSize declared = media::Codecs().probe_picture(p.bytes);
      if (declared.width == 0) return as_file(NotAPictureNotice(p.file_name, false));
      if (!WithinDecodeLimit(declared.width, declared.height)) {
        return as_file(TooManyPixelsNotice(p.file_name));
      }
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
        return as_file(NotAPictureNotice(p.file_name, false));
      }
      p.thumbnail = std::move(*thumb);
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
      {"received", p.received},
  });
  if (!p.notice.empty()) out.Set("notice", p.notice);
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

std::string_view SniffMimeType(std::string_view b) {
  if (b.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (b.starts_with("\x89PNG\r\n\x1A\n")) return "image/png";
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return "image/gif";
  if (b.size() >= 26 && b.starts_with("BM")) {
    // The DIB header sizes Windows and OS/2 bitmaps use.
    const uint32_t dib = Le32(b, 14);
    if (dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 64 || dib == 108 || dib == 124) {
      return "image/bmp";
    }
  }
  if (std::string_view heif = HeifType(b); !heif.empty()) return heif;
  // Readers accept the PDF header anywhere in the first kilobyte.
  if (b.substr(0, 1024).find("%PDF-") != std::string_view::npos) return "application/pdf";
  if (LooksLikeSvg(b)) return "image/svg+xml";
  return "";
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
  p->received = static_cast<int64_t>(bytes.size());
  const std::string declared = NormalizeMimeType(mime_type);
  // The bytes say what the file is; the declared type and the name are the sender's word, used
  // only for what the bytes do not tell.
  const std::string_view sniffed = SniffMimeType(bytes);
  if (!sniffed.empty()) {
    p->mime_type = std::string(sniffed);
    p->kind = ClassifyFile(sniffed, "");
  } else if (ClaimsPicture(declared, file_name) || ClaimsPdf(declared, file_name)) {
    p->mime_type = "application/octet-stream";
    p->kind = FileKind::kOther;
    if (ClaimsPicture(declared, file_name)) p->notice = NotAPictureNotice(file_name, bytes.empty());
  } else {
    p->kind = ClassifyFile(declared, file_name);
    p->mime_type = declared;
    if (p->mime_type.empty()) {
      if (p->kind == FileKind::kVideo) p->mime_type = "video/mp4";
    }
  }
  p->bytes = std::move(bytes);
  p->file_name = std::move(file_name);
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
