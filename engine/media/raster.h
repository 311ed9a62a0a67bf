// Decoded pixels and the steps every preview shares: scaling with a high-quality filter
// (libswscale's Lanczos) and encoding as WebP (libwebp) or JPEG (libjpeg-turbo).
//
// Used by the picture, PDF and video code of this folder; not part of the engine's interface.
// Functions never throw and allocate at most the sizes they are given (callers bound those by
// kMaxPixels first).
//
// Thread-safety: pure functions; any thread.
#ifndef ORVANE_ENGINE_MEDIA_RASTER_H_
#define ORVANE_ENGINE_MEDIA_RASTER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/status.h"

namespace orvane::media {

// Tightly packed 8-bit RGBA, not premultiplied, rows top to bottom (stride 4 × width).
struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  // False when every pixel is known to be opaque (lets the encoders skip the alpha plane).
  bool has_alpha = false;
};

// Whether width × height is positive and at most kMaxPixels.
bool WithinPixelLimit(int64_t width, int64_t height);
// The clear failure for a picture above the limit.
Status TooManyPixels(int64_t width, int64_t height);

// Round half up as JavaScript's Math.round does, and at least 1.
int RoundSide(double side);

// `image` scaled to width × height. Same size: a copy.
// REQUIRES: both sizes positive and within the pixel limit.
Result<Rgba> Resize(const Rgba& image, int width, int height);

// `image` turned upright for an EXIF orientation (1-8; anything else is 1): 2 mirrors, 3
// turns 180°, 4 flips, 5 transposes, 6 turns 90° clockwise, 7 transverses, 8 turns 90°
// anticlockwise. 5-8 swap width and height.
Rgba Orient(Rgba image, int orientation);

// Lossy WebP at `quality` 0-100 (the interface's 0.8 is 80). Alpha is kept when present.
Result<std::string> EncodeWebp(const Rgba& image, float quality);
// Baseline JPEG at `quality` 0-100, 4:2:0 chroma; alpha is dropped.
Result<std::string> EncodeJpeg(const Rgba& image, int quality);

}  // namespace orvane::media

#endif  // ORVANE_ENGINE_MEDIA_RASTER_H_
