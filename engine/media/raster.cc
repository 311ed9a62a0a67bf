/*
 * Bounds, scales, turns upright and encodes decoded RGBA buffers. WithinPixelLimit guards sizes
 * before anything is allocated. Resize runs one libswscale Lanczos pass over the packed buffer,
 * and Orient remaps pixel positions for an EXIF orientation. EncodeWebp and EncodeJpeg hand the
 * buffer to libwebp or libjpeg-turbo, copy the result into a std::string and free the library's
 * memory before returning. Failures come back as Status values.
 */
#include "engine/media/raster.h"

#include <turbojpeg.h>
#include <webp/encode.h>

#include <cmath>
#include <cstring>
#include <memory>

extern "C" {
#include <libswscale/swscale.h>
}

#include "engine/media/limits.h"

namespace orvane::media {

bool WithinPixelLimit(int64_t width, int64_t height) {
  // The per-side checks run first, so the product only multiplies two values already bounded by
  // kMaxPixels; a zero or negative side fails.
  return width > 0 && height > 0 && width <= kMaxPixels && height <= kMaxPixels &&
         width * height <= kMaxPixels;
}

Status TooManyPixels(int64_t width, int64_t height) {
  // The limit is shown in whole megapixels by integer division, so any remainder below a million
  // is dropped from the message.
  return InvalidArgument("The picture is too large to read (" + std::to_string(width) + " × " +
                         std::to_string(height) + " pixels; the limit is " +
                         std::to_string(kMaxPixels / 1'000'000) + " megapixels)");
}

int RoundSide(double side) {
  // floor(x + 0.5) rounds halves upward for negatives too: 2.5 gives 3 and -2.5 gives -2. The cap
  // at 1e9 keeps the cast to int in range.
  const double r = std::floor(side + 0.5);
  if (!(r >= 1)) return 1;  // also catches NaN
  if (r > 1e9) return 1'000'000'000;
  return static_cast<int>(r);
}

Result<Rgba> Resize(const Rgba& image, int width, int height) {
  // Only the target size must pass the pixel limit; the source is already decoded, so it only
  // needs positive sides.
  if (image.width <= 0 || image.height <= 0 || !WithinPixelLimit(width, height)) {
    return InvalidArgument("Cannot scale a picture to " + std::to_string(width) + " × " +
                           std::to_string(height));
  }
  if (width == image.width && height == image.height) return image;
  // A fresh context is made and freed on each call, so nothing is shared between calls.
  SwsContext* ctx =
      sws_getContext(image.width, image.height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_RGBA,
                     SWS_LANCZOS | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (ctx == nullptr) return InternalError("Scaling the picture failed");
  Rgba out;
  out.width = width;
  out.height = height;
  out.has_alpha = image.has_alpha;
  // size_t products keep the byte count from overflowing int; WithinPixelLimit already bounded the
  // pixel count.
  out.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  // Packed RGBA uses only the first plane, so the other three entries stay null with zero stride.
  const uint8_t* src[4] = {image.pixels.data(), nullptr, nullptr, nullptr};
  const int src_stride[4] = {image.width * 4, 0, 0, 0};
  uint8_t* dst[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
  const int dst_stride[4] = {width * 4, 0, 0, 0};
  // The whole source is passed as one slice, so a complete scale reports exactly `height` output
  // rows.
  const int rows = sws_scale(ctx, src, src_stride, 0, image.height, dst, dst_stride);
  // The context is freed before the row check so the failure path does not leak it.
  sws_freeContext(ctx);
  if (rows != height) return InternalError("Scaling the picture failed");
  return out;
}

Rgba Orient(Rgba image, int orientation) {
  if (orientation < 2 || orientation > 8) return image;
  const int w = image.width, h = image.height;
  // Orientations 5-8 transpose or turn a quarter, which swaps the output sides; the byte count
  // stays the same.
  const bool swap = orientation >= 5;
  Rgba out;
  out.width = swap ? h : w;
  out.height = swap ? w : h;
  out.has_alpha = image.has_alpha;
  out.pixels.resize(image.pixels.size());
  for (int dy = 0; dy < out.height; ++dy) {
    for (int dx = 0; dx < out.width; ++dx) {
      // Each destination pixel picks its source, so every output pixel is written once.
      // Orientation 6 on a 4×2 source gives 2×4: destination (1,0) reads source (0, 2-1-1=0), so
      // the top-left moves to the top-right.
      int sx = dx, sy = dy;
      switch (orientation) {
        case 2:
          sx = w - 1 - dx;
          break;
        case 3:
          sx = w - 1 - dx;
          sy = h - 1 - dy;
          break;
        case 4:
          sy = h - 1 - dy;
          break;
        case 5:
          sx = dy;
          sy = dx;
          break;
        case 6:
          sx = dy;
          sy = h - 1 - dx;
          break;
        case 7:
          sx = w - 1 - dy;
          sy = h - 1 - dx;
          break;
        case 8:
          sx = w - 1 - dy;
          sy = dx;
          break;
      }
      // The source index uses the input width w, while the destination uses the output width.
      std::memcpy(&out.pixels[(static_cast<size_t>(dy) * out.width + dx) * 4],
                  &image.pixels[(static_cast<size_t>(sy) * w + sx) * 4], 4);
    }
  }
  return out;
}

Result<std::string> EncodeWebp(const Rgba& image, float quality) {
  // libwebp rejects sides above WEBP_MAX_DIMENSION, so this check fails early with a clear
  // message.
  if (image.width <= 0 || image.height <= 0 || image.width > WEBP_MAX_DIMENSION ||
      image.height > WEBP_MAX_DIMENSION) {
    return InvalidArgument("The picture is too large for WebP");
  }
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
    return InternalError("The WebP encoder is not usable");
  }
  config.quality = quality;
  config.method = 4;
  // use_argb = 0 selects YUV input for lossy coding; the import converts RGBA into it.
  picture.use_argb = 0;
  picture.width = image.width;
  picture.height = image.height;
  // With no alpha, the RGBX import ignores the fourth byte, so no alpha plane is encoded.
  const bool imported = image.has_alpha
                            ? WebPPictureImportRGBA(&picture, image.pixels.data(), image.width * 4)
                            : WebPPictureImportRGBX(&picture, image.pixels.data(), image.width * 4);
  if (!imported) {
    // The picture may hold partly allocated buffers, so it is freed before returning.
    WebPPictureFree(&picture);
    return InternalError("Out of memory while encoding WebP");
  }
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  // WebPMemoryWrite appends each chunk the encoder emits to writer's growing buffer.
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool ok = WebPEncode(&config, &picture);
  // The error code is read before the picture is freed so the failure message can report it.
  const int error = picture.error_code;
  WebPPictureFree(&picture);
  std::string out;
  if (ok) out.assign(reinterpret_cast<const char*>(writer.mem), writer.size);
  // The writer's buffer is cleared on both paths after its bytes are copied out.
  WebPMemoryWriterClear(&writer);
  if (!ok || out.empty()) {
    return InternalError("Encoding WebP failed (error " + std::to_string(error) + ")");
  }
  return out;
}

Result<std::string> EncodeJpeg(const Rgba& image, int quality) {
  if (image.width <= 0 || image.height <= 0) return InvalidArgument("Empty picture");
  tjhandle handle = tjInitCompress();
  if (handle == nullptr) return InternalError("The JPEG encoder is not usable");
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // The output buffer starts null, so tjCompress2 allocates it. TJPF_RGBA makes it ignore the
  // fourth byte.
  const int rc =
      tjCompress2(handle, image.pixels.data(), image.width, image.width * 4, image.height,
                  TJPF_RGBA, &buffer, &size, TJSAMP_420, quality, TJFLAG_ACCURATEDCT);
  std::string out;
  if (rc == 0 && buffer != nullptr) out.assign(reinterpret_cast<const char*>(buffer), size);
  // The message is copied into a std::string before tjDestroy releases the handle it belongs to.
  const std::string error = rc == 0 ? "" : tjGetErrorStr2(handle);
  tjFree(buffer);
  tjDestroy(handle);
  if (rc != 0 || out.empty()) return InternalError("Encoding JPEG failed: " + error);
  return out;
}

}  // namespace orvane::media
