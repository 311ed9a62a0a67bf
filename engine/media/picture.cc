#include "engine/media/picture.h"

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <libheif/heif.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <cstdio>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "engine/core/byte_order.h"
#include "engine/media/av_util.h"
#include "engine/media/raster.h"

namespace orvane::media {
namespace {

constexpr int kPreparedLongerSide = 2560;
constexpr size_t kPreparedMaxBytes = 4'194'304;
constexpr int kThumbnailLongerSide = 800;
constexpr int kThumbnailNeededAbove = 1000;
constexpr size_t kThumbnailNeededAboveBytes = 262'144;

const unsigned char* Data(std::string_view bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

Status Unreadable(std::string_view what, std::string_view detail = {}) {
  std::string message = "The picture could not be read";
  if (!what.empty()) message += " as " + std::string(what);
  if (!detail.empty()) message += ": " + std::string(detail);
  return InvalidArgument(std::move(message));
}

Status TookTooLong() {
  return Status(ErrorKind::kUnavailable, "Reading the picture took too long");
}

// ---- Headers ----

// The EXIF orientation of a JPEG (1-8), 1 when it has none. Browsers show JPEGs upright by
// it, and so do their sizes; phone cameras write most photos turned and tagged.
int JpegOrientation(std::string_view bytes) {
  if (bytes.size() > UINT_MAX) return 1;
  ExifData* exif = exif_data_new_from_data(Data(bytes), static_cast<unsigned>(bytes.size()));
  if (exif == nullptr) return 1;
  int orientation = 1;
  ExifEntry* entry = exif_data_get_entry(exif, EXIF_TAG_ORIENTATION);
  if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 &&
      entry->data != nullptr && entry->size >= 2) {
    orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif));
  }
  exif_data_unref(exif);
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

PictureSize ProbeJpeg(std::string_view bytes) {
  tjhandle handle = tjInitDecompress();
  if (handle == nullptr) return {};
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  const int rc = tjDecompressHeader3(handle, Data(bytes), bytes.size(), &width, &height, &subsamp,
                                     &colorspace);
  tjDestroy(handle);
  if (rc != 0 || width <= 0 || height <= 0) return {};
  if (JpegOrientation(bytes) >= 5) std::swap(width, height);
  return {width, height};
}

PictureSize ProbePng(std::string_view bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  PictureSize size{static_cast<int>(std::min<png_uint_32>(image.width, INT32_MAX)),
                   static_cast<int>(std::min<png_uint_32>(image.height, INT32_MAX))};
  png_image_free(&image);
  return size;
}

PictureSize ProbeWebp(std::string_view bytes) {
  int width = 0, height = 0;
  if (!WebPGetInfo(Data(bytes), bytes.size(), &width, &height)) return {};
  return {width, height};
}

// Owns a heif_context with its primary image handle.
struct HeifFile {
  heif_context* context = nullptr;
  heif_image_handle* handle = nullptr;
  ~HeifFile() {
    if (handle != nullptr) heif_image_handle_release(handle);
    if (context != nullptr) heif_context_free(context);
  }
};

Status OpenHeif(std::string_view bytes, HeifFile& file) {
  file.context = heif_context_alloc();
  if (file.context == nullptr) return InternalError("Out of memory");
  heif_error err =
      heif_context_read_from_memory_without_copy(file.context, bytes.data(), bytes.size(), nullptr);
  if (err.code != heif_error_Ok) return Unreadable("HEIF", err.message);
  err = heif_context_get_primary_image_handle(file.context, &file.handle);
  if (err.code != heif_error_Ok) return Unreadable("HEIF", err.message);
  return Status::Ok();
}

PictureSize ProbeHeif(std::string_view bytes) {
  HeifFile file;
  if (!OpenHeif(bytes, file).ok()) return {};
  return {heif_image_handle_get_width(file.handle), heif_image_handle_get_height(file.handle)};
}

// BITMAPFILEHEADER (14 bytes) then the DIB header: its size says which layout it has.
PictureSize ProbeBmp(std::string_view bytes) {
  if (bytes.size() < 26) return {};
  const uint32_t dib = Le32(bytes, 14);
  if (dib == 12) return {Le16(bytes, 18), Le16(bytes, 20)};
  if (dib < 40 || bytes.size() < 26) return {};
  const int64_t width = static_cast<int32_t>(Le32(bytes, 18));
  int64_t height = static_cast<int32_t>(Le32(bytes, 22));
  if (height < 0) height = -height;  // top-down rows
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return {};
  return {static_cast<int>(width), static_cast<int>(height)};
}

// ---- Decoders ----

// JPEG through libjpeg's own interface, for its hooks: the error manager (libjpeg reports
// fatal errors by calling error_exit, which must not return: it longjmps back here), the
// message hook (warnings are not printed) and the progress monitor, called between rows and
// scans, which stops a decode that runs past its deadline or past kMaxJpegScans scans (a
// progressive JPEG may repeat scans endlessly; each is a pass over all coefficients).
constexpr int kMaxJpegScans = 500;  // libjpeg-turbo's own TJFLAG_LIMITSCANS figure

struct JpegJob {
  jpeg_error_mgr errors;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  const Deadline* deadline = nullptr;
  bool timed_out = false;
  char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  auto* job = static_cast<JpegJob*>(cinfo->client_data);
  (*cinfo->err->format_message)(cinfo, job->message);
  std::longjmp(job->jump, 1);
}

void JpegQuiet(j_common_ptr) {}

void JpegProgress(j_common_ptr cinfo) {
  auto* job = static_cast<JpegJob*>(cinfo->client_data);
  if (job->deadline->Passed()) {
    job->timed_out = true;
    std::longjmp(job->jump, 1);
  }
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
    std::snprintf(job->message, sizeof job->message, "more than %d scans", kMaxJpegScans);
    std::longjmp(job->jump, 1);
  }
}

// CMYK JPEGs are stored inverted (0 is full ink), as Adobe's programs write them and as
// browsers read every CMYK JPEG; without a colour profile each channel is its ink's
// complement darkened by the black: red = (255 - cyan) × (255 - black) / 255.
void CmykRowToRgba(unsigned char* row, int width) {
  for (int x = 0; x < width; ++x) {
    unsigned char* px = row + static_cast<size_t>(x) * 4;
    const int k = px[3];
    for (int channel = 0; channel < 3; ++channel) {
      px[channel] = static_cast<unsigned char>((px[channel] * k + 127) / 255);
    }
    px[3] = 255;
  }
}

// The decode proper, between setjmp and any longjmp. Only C objects and `out` (owned by the
// caller) are touched here, so a longjmp leaves nothing to destroy. Returns false after a
// longjmp (the reason is in `job`).
bool RunJpegDecode(jpeg_decompress_struct& cinfo, JpegJob& job, std::string_view bytes,
                   int want_longer, Rgba& out) {
  if (setjmp(job.jump) != 0) return false;
  jpeg_create_decompress(&cinfo);
  cinfo.client_data = &job;
  cinfo.progress = &job.progress;
  jpeg_mem_src(&cinfo, Data(bytes), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (!WithinPixelLimit(cinfo.image_width, cinfo.image_height)) {
    out.width = static_cast<int>(std::min<JDIMENSION>(cinfo.image_width, INT32_MAX));
    out.height = static_cast<int>(std::min<JDIMENSION>(cinfo.image_height, INT32_MAX));
    return true;  // the caller refuses it by its size
  }
  // The smallest DCT scale n/8 whose longer side still reaches `want_longer`: faster and
  // smoother than decoding everything and throwing most of it away.
  const int64_t longer = std::max(cinfo.image_width, cinfo.image_height);
  int num = 8;
  while (want_longer > 0 && num > 1 && (longer * (num - 1) + 7) / 8 >= want_longer) --num;
  cinfo.scale_num = static_cast<unsigned>(num);
  cinfo.scale_denom = 8;
  // libjpeg converts CMYK to nothing else; its rows have four bytes per pixel as RGBA does, so
  // each is converted in place.
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  out.width = static_cast<int>(cinfo.output_width);
  out.height = static_cast<int>(cinfo.output_height);
  out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.pixels.data() + static_cast<size_t>(cinfo.output_scanline) * out.width * 4;
    jpeg_read_scanlines(&cinfo, &row, 1);
    if (cmyk) CmykRowToRgba(row, out.width);
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

// A truncated or slightly damaged JPEG decodes with warnings, grey where data was missing, as
// browsers show it; fatal errors mean no picture.
Result<Rgba> DecodeJpeg(std::string_view bytes, int want_longer, const Deadline& deadline) {
  if (bytes.size() > ULONG_MAX) return Unreadable("JPEG", "too large");
  JpegJob job;
  job.deadline = &deadline;
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);  // cinfo.mem stays null until created
  cinfo.err = jpeg_std_error(&job.errors);
  job.errors.error_exit = JpegErrorExit;
  job.errors.output_message = JpegQuiet;
  job.progress.progress_monitor = JpegProgress;
  Rgba out;
  const bool ran = RunJpegDecode(cinfo, job, bytes, want_longer, out);
  jpeg_destroy_decompress(&cinfo);
  if (!ran) return job.timed_out ? TookTooLong() : Unreadable("JPEG", job.message);
  if (!WithinPixelLimit(out.width, out.height) || out.pixels.empty()) {
    return TooManyPixels(out.width, out.height);
  }
  return Orient(std::move(out), JpegOrientation(bytes));
}

Result<Rgba> DecodePng(std::string_view bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    return Unreadable("PNG", image.message);
  }
  if (!WithinPixelLimit(image.width, image.height)) {
    const Status status = TooManyPixels(image.width, image.height);
    png_image_free(&image);
    return status;
  }
  Rgba out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.has_alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_RGBA;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  // On failure libpng has already released `image`.
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    return Unreadable("PNG", image.message);
  }
  return out;
}

// WebP; of an animation, the first frame (as browsers draw a still of it).
Result<Rgba> DecodeWebp(std::string_view bytes) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(Data(bytes), bytes.size(), &features) != VP8_STATUS_OK) {
    return Unreadable("WebP");
  }
  if (!WithinPixelLimit(features.width, features.height)) {
    return TooManyPixels(features.width, features.height);
  }
  Rgba out;
  out.width = features.width;
  out.height = features.height;
  out.has_alpha = features.has_alpha != 0;
  const size_t stride = static_cast<size_t>(features.width) * 4;
  out.pixels.resize(stride * static_cast<size_t>(features.height));
  if (!features.has_animation) {
    if (WebPDecodeRGBAInto(Data(bytes), bytes.size(), out.pixels.data(), out.pixels.size(),
                           static_cast<int>(stride)) == nullptr) {
      return Unreadable("WebP");
    }
    return out;
  }
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return InternalError("The WebP decoder is unusable");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data{Data(bytes), bytes.size()};
  std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(
      WebPAnimDecoderNew(&data, &options), WebPAnimDecoderDelete);
  WebPAnimInfo info;
  uint8_t* frame = nullptr;
  int timestamp = 0;
  if (decoder == nullptr || !WebPAnimDecoderGetInfo(decoder.get(), &info) ||
      static_cast<int>(info.canvas_width) != features.width ||
      static_cast<int>(info.canvas_height) != features.height ||
      !WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) || frame == nullptr) {
    return Unreadable("WebP");
  }
  std::memcpy(out.pixels.data(), frame, out.pixels.size());
  return out;
}

Result<Rgba> DecodeHeif(std::string_view bytes) {
  HeifFile file;
  ORVANE_RETURN_IF_ERROR(OpenHeif(bytes, file));
  const int width = heif_image_handle_get_width(file.handle);
  const int height = heif_image_handle_get_height(file.handle);
  if (!WithinPixelLimit(width, height)) return TooManyPixels(width, height);
  heif_image* image = nullptr;
  const heif_error err = heif_decode_image(file.handle, &image, heif_colorspace_RGB,
                                           heif_chroma_interleaved_RGBA, nullptr);
  if (err.code != heif_error_Ok || image == nullptr) {
    if (image != nullptr) heif_image_release(image);
    return Unreadable("HEIF", err.message);
  }
  std::unique_ptr<heif_image, void (*)(const heif_image*)> guard(image, heif_image_release);
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
  const int w = heif_image_get_width(image, heif_channel_interleaved);
  const int h = heif_image_get_height(image, heif_channel_interleaved);
  if (plane == nullptr || w != width || h != height || stride < w * 4) {
    return Unreadable("HEIF", "unexpected decoded layout");
  }
  Rgba out;
  out.width = w;
  out.height = h;
  out.has_alpha = heif_image_handle_has_alpha_channel(file.handle) != 0;
  out.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (int y = 0; y < h; ++y) {
    std::memcpy(out.pixels.data() + static_cast<size_t>(y) * w * 4,
                plane + static_cast<size_t>(y) * stride, static_cast<size_t>(w) * 4);
  }
  return out;
}

Result<Rgba> DecodeBmp(std::string_view bytes) {
  const PictureSize declared = ProbeBmp(bytes);
  if (declared.width == 0) return Unreadable("BMP");
  if (!WithinPixelLimit(declared.width, declared.height)) {
    return TooManyPixels(declared.width, declared.height);
  }
  Result<AvFramePtr> frame = DecodeStill(AV_CODEC_ID_BMP, bytes);
  if (!frame.ok()) return Unreadable("BMP", frame.status().message());
  return FrameToRgba(**frame, (*frame)->width, (*frame)->height);
}

// Decodes `bytes` by their content. `want_longer` lets JPEG decode at a reduced scale; JPEG
// decoding also stops at `deadline` (the other libraries have no hook for it).
Result<Rgba> Decode(std::string_view bytes, int want_longer, const Deadline& deadline) {
  switch (SniffPictureFormat(bytes)) {
    case PictureFormat::kJpeg:
      return DecodeJpeg(bytes, want_longer, deadline);
    case PictureFormat::kPng:
      return DecodePng(bytes);
    case PictureFormat::kWebp:
      return DecodeWebp(bytes);
    case PictureFormat::kHeif:
      return DecodeHeif(bytes);
    case PictureFormat::kBmp:
      return DecodeBmp(bytes);
    case PictureFormat::kUnknown:
      break;
  }
  return Unreadable("", bytes.empty() ? "the file is empty" : "not a picture format we read");
}

// The name with its extension replaced (or added when it has none).
std::string WithExtension(std::string_view name, std::string_view extension) {
  const size_t dot = name.rfind('.');
  std::string_view stem = name;
  if (dot != std::string_view::npos && dot > 0) stem = name.substr(0, dot);
  return std::string(stem) + std::string(extension);
}

}  // namespace

PictureFormat SniffPictureFormat(std::string_view b) {
  auto starts = [&](std::string_view magic, size_t at = 0) {
    return b.size() >= at + magic.size() && b.substr(at, magic.size()) == magic;
  };
  if (starts("\xFF\xD8\xFF")) return PictureFormat::kJpeg;
  if (starts("\x89PNG\r\n\x1A\n")) return PictureFormat::kPng;
  if (starts("RIFF") && starts("WEBP", 8)) return PictureFormat::kWebp;
  if (starts("BM") && b.size() >= 26) return PictureFormat::kBmp;
  if (starts("ftyp", 4) && b.size() >= 12) {
    const std::string_view brand = b.substr(8, 4);
    for (std::string_view known : {"avif", "avis", "heic", "heix", "heim", "heis", "hevc", "hevx",
                                   "hevm", "hevs", "mif1", "msf1"}) {
      if (brand == known) return PictureFormat::kHeif;
    }
  }
  return PictureFormat::kUnknown;
}

PictureSize ProbePicture(std::string_view bytes) {
  switch (SniffPictureFormat(bytes)) {
    case PictureFormat::kJpeg:
      return ProbeJpeg(bytes);
    case PictureFormat::kPng:
      return ProbePng(bytes);
    case PictureFormat::kWebp:
      return ProbeWebp(bytes);
    case PictureFormat::kHeif:
      return ProbeHeif(bytes);
    case PictureFormat::kBmp:
      return ProbeBmp(bytes);
    case PictureFormat::kUnknown:
      break;
  }
  return {};
}

PreparedPicture PreparePicture(std::string bytes, std::string_view mime_type,
                               std::string_view file_name, Deadline deadline) {
  PreparedPicture kept{std::move(bytes), std::string(mime_type), std::string(file_name), false};
  const bool jpeg = mime_type == "image/jpeg";
  if (!jpeg && mime_type != "image/png" && mime_type != "image/webp") return kept;
  const PictureSize size = ProbePicture(kept.bytes);
  if (!WithinPixelLimit(size.width, size.height)) return kept;
  const int longer = std::max(size.width, size.height);
  if (longer <= kPreparedLongerSide && kept.bytes.size() <= kPreparedMaxBytes) return kept;

  const double scale = static_cast<double>(kPreparedLongerSide) / longer;
  const int width = RoundSide(size.width * scale);
  const int height = RoundSide(size.height * scale);
  Result<Rgba> decoded = Decode(kept.bytes, std::max(width, height), deadline);
  if (!decoded.ok() || deadline.Passed()) return kept;
  Result<Rgba> scaled = Resize(*decoded, width, height);
  decoded = Status(ErrorKind::kInternal, "released");  // free the full-size frame early
  if (!scaled.ok() || deadline.Passed()) return kept;
  Result<std::string> encoded = jpeg ? EncodeJpeg(*scaled, 86) : EncodeWebp(*scaled, 90);
  if (!encoded.ok() || encoded->size() >= kept.bytes.size()) return kept;

  PreparedPicture out;
  out.bytes = std::move(*encoded);
  out.mime_type = jpeg ? "image/jpeg" : "image/webp";
  out.file_name = out.mime_type == mime_type ? std::string(file_name)
                                             : WithExtension(file_name, jpeg ? ".jpg" : ".webp");
  out.reencoded = true;
  return out;
}

Result<std::optional<EncodedPicture>> MakeThumbnail(std::string_view bytes,
                                                    std::string_view mime_type, Deadline deadline) {
  static constexpr std::string_view kTypes[] = {"image/jpeg", "image/png",  "image/webp",
                                                "image/avif", "image/heic", "image/bmp"};
  if (std::find(std::begin(kTypes), std::end(kTypes), mime_type) == std::end(kTypes)) {
    return std::optional<EncodedPicture>();
  }
  if (SniffPictureFormat(bytes) == PictureFormat::kUnknown) {
    return Decode(bytes, 0, deadline).status();
  }
  const PictureSize size = ProbePicture(bytes);
  if (size.width == 0) return Unreadable("", "its header is damaged");
  if (!WithinPixelLimit(size.width, size.height)) return TooManyPixels(size.width, size.height);
  const int longer = std::max(size.width, size.height);
  const bool small = longer <= kThumbnailNeededAbove && bytes.size() <= kThumbnailNeededAboveBytes;
  const double scale = std::min(1.0, static_cast<double>(kThumbnailLongerSide) / longer);
  const int width = RoundSide(size.width * scale);
  const int height = RoundSide(size.height * scale);

  // A small picture needs no thumbnail, but one that cannot be decoded is still a failure.
  Result<Rgba> decoded = Decode(bytes, small ? 0 : std::max(width, height), deadline);
  if (!decoded.ok()) return decoded.status();
  if (small) return std::optional<EncodedPicture>();
  if (deadline.Passed()) return TookTooLong();
  Result<Rgba> scaled = Resize(*decoded, width, height);
  if (!scaled.ok()) return scaled.status();
  if (deadline.Passed()) return TookTooLong();
  Result<std::string> encoded = EncodeWebp(*scaled, 80);
  if (!encoded.ok()) return encoded.status();
  if (encoded->size() >= bytes.size()) return std::optional<EncodedPicture>();
  return std::optional<EncodedPicture>(
      EncodedPicture{std::move(*encoded), "image/webp", width, height});
}

}  // namespace orvane::media
