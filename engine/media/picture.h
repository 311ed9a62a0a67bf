// Pictures the user brings in: reading their size, preparing them for storage and making the
// small WebP thumbnails that cards show in place of large pictures.
//
// Every function takes untrusted bytes and never crashes or throws on them: a damaged, hostile
// or unsupported file gives a failure value (or, where the rules say so, the file unchanged).
// Decoders: libjpeg-turbo (JPEG), libpng (PNG), libwebp (WebP), libheif (HEIC and AVIF),
// libavcodec (BMP); scaling by libswscale. A picture whose header declares more than
// kMaxPixels (limits.h) is refused before anything is decoded.
//
// Thread-safety: pure functions with no shared state; call them on a worker thread (decoding a
// large picture takes tens of milliseconds), never on the engine loop.
#ifndef ORVANE_ENGINE_MEDIA_PICTURE_H_
#define ORVANE_ENGINE_MEDIA_PICTURE_H_

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/status.h"
#include "engine/media/limits.h"

namespace orvane::media {

// Told from the first bytes of the file, not from its name or MIME type.
enum class PictureFormat { kUnknown, kJpeg, kPng, kWebp, kHeif, kBmp };
PictureFormat SniffPictureFormat(std::string_view bytes);

struct PictureSize {
  int width = 0;
  int height = 0;
  bool operator==(const PictureSize&) const = default;
};

// The picture's natural size read from its header, as shown: after HEIF transformations and a
// JPEG's EXIF orientation (decoding turns the pixels upright the same way); 0 × 0 when the
// header cannot be read. Nothing is decoded, so this is cheap even for a decompression bomb,
// whose declared size it reports.
PictureSize ProbePicture(std::string_view bytes);

// An encoded picture made by this module.
struct EncodedPicture {
  std::string bytes;
  std::string mime_type;  // "image/webp" or "image/jpeg"
  int width = 0;
  int height = 0;
};

// What to store for a picture the user brings in.
struct PreparedPicture {
  std::string bytes;
  std::string mime_type;
  std::string file_name;
  bool reencoded = false;  // false: bytes, type and name are the originals
};

// Prepares a picture for storage. Only image/jpeg, image/png and image/webp are touched: when
// the longer side is above 2560 pixels or the file above 4,194,304 bytes, the picture is scaled
// so that its longer side is 2560 and encoded (JPEG as JPEG quality 86, PNG and WebP as WebP
// quality 90); the result replaces the file only when it is smaller. A new type changes the
// name's extension to ".jpg" or ".webp". A picture that cannot be decoded (or is above the
// pixel limit, or runs past `deadline`) is kept as it is. Never fails.
PreparedPicture PreparePicture(std::string bytes, std::string_view mime_type,
                               std::string_view file_name, Deadline deadline = {});

// Makes a card thumbnail. Answers the thumbnail (WebP quality 80, longer side 800 or the
// picture's own size when smaller), std::nullopt when none is needed (a type other than
// image/jpeg, png, webp, avif, heic or bmp; a picture of at most 1000 pixels on its longer side
// and 262,144 bytes; or an encoding that is not smaller than the file), or a failure when the
// picture cannot be decoded, is above the pixel limit or runs past `deadline`.
Result<std::optional<EncodedPicture>> MakeThumbnail(std::string_view bytes,
                                                    std::string_view mime_type,
                                                    Deadline deadline = {});

}  // namespace orvane::media

#endif  // ORVANE_ENGINE_MEDIA_PICTURE_H_
