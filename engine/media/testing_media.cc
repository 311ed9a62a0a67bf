/*
 * Builds media test fixtures in memory: synthetic RGBA gradients, their PNG, JPEG, CMYK JPEG,
 * WebP, BMP, HEIF and AVIF encodings, byte-level edits that pad or tag existing files, a small
 * multi-page PDF, and short video and audio files written through FFmpeg. JPEG and WebP fixtures
 * come from the same EncodeJpeg and EncodeWebp used for previews. Builders that check their
 * library calls return an empty string on failure. The two FFmpeg builders share EncodedFile,
 * which owns every encoder object and must be driven in order: codec, stream side data, file
 * header, frames, a null flush, then the trailer.
 */
#include "engine/media/testing_media.h"

#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>
#include <webp/decode.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include "engine/core/test_dir.h"

namespace orvane::media::testing {

Rgba MakePixels(int width, int height, int noise, bool alpha, uint32_t seed) {
  Rgba out;
  out.width = width;
  out.height = height;
  out.has_alpha = alpha;
  out.pixels.resize(static_cast<size_t>(width) * height * 4);
  std::mt19937 random(seed);
  // The jitter is only drawn when noise is nonzero, and mt19937 is deterministic, so the same seed
  // and arguments always give the same pixels.
  std::uniform_int_distribution<int> jitter(-noise / 2, noise / 2);
  auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &out.pixels[(static_cast<size_t>(y) * width + x) * 4];
      // Red rises left to right and green top to bottom; with width 3, x = 0, 1, 2 gives red 0,
      // 127, 255. max(1, ...) keeps a one-pixel side from dividing by zero.
      const int r = 255 * x / std::max(1, width - 1);
      const int g = 255 * y / std::max(1, height - 1);
      p[0] = clamp(r + (noise ? jitter(random) : 0));
      p[1] = clamp(g + (noise ? jitter(random) : 0));
      p[2] = clamp(128 + (noise ? jitter(random) : 0));
      // Alpha ramps diagonally from 0 at the top-left to 255 at the bottom-right.
      p[3] = alpha ? static_cast<uint8_t>(255 * (x + y) / std::max(1, width + height - 2)) : 255;
    }
  }
  return out;
}

std::string PngOf(const Rgba& pixels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = pixels.width;
  image.height = pixels.height;
  image.format = pixels.has_alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  std::vector<uint8_t> packed;
  const uint8_t* rows = pixels.pixels.data();
  // PNG_FORMAT_RGB expects three bytes per pixel, so the fourth byte of each pixel is dropped into
  // a packed copy.
  if (!pixels.has_alpha) {
    packed.reserve(static_cast<size_t>(pixels.width) * pixels.height * 3);
    for (size_t i = 0; i < pixels.pixels.size(); i += 4) {
      packed.insert(packed.end(), &pixels.pixels[i], &pixels.pixels[i] + 3);
    }
    rows = packed.data();
  }
  png_alloc_size_t size = 0;
  // The first call only measures the output; a row stride of 0 means tightly packed rows.
  if (!png_image_write_get_memory_size(image, size, 0, rows, 0, nullptr)) return "";
  std::string out(size, '\0');
  // size is updated to the bytes actually written, and the string is trimmed to that.
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rows, 0, nullptr)) return "";
  out.resize(size);
  return out;
}

// Writes a 1-bit grayscale PNG whose rows are all zero, so the file stays very small however large
// the declared width and height are.
std::string PngBomb(int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::string out;
  // libpng longjmps back here on a write error, which takes the else branch and discards any
  // partial output.
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t size) {
          static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), size);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // A 1-bit row holds eight pixels per byte, rounded up: width 10 needs 2 bytes.
    std::vector<uint8_t> row((width + 7) / 8, 0);
    for (int y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
  } else {
    out.clear();
  }
  // The structs are destroyed on both the success and failure paths.
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string JpegOf(const Rgba& pixels, int quality) {
  Result<std::string> out = EncodeJpeg(pixels, quality);
  return out.ok() ? *out : "";
}

// Each channel is stored as 255 minus the given value, in one row reused for every scanline of the
// uniform picture.
std::string CmykJpegOf(int width, int height, uint8_t c, uint8_t m, uint8_t y, uint8_t k) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  // With libjpeg's standard error manager, a fatal error exits the process instead of returning.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // jpeg_mem_dest allocates the output buffer; it is released with std::free once it is copied.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);  // YCCK with an Adobe marker
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
  for (int x = 0; x < width; ++x) {
    unsigned char* px = row.data() + static_cast<size_t>(x) * 4;
    px[0] = static_cast<unsigned char>(255 - c);
    px[1] = static_cast<unsigned char>(255 - m);
    px[2] = static_cast<unsigned char>(255 - y);
    px[3] = static_cast<unsigned char>(255 - k);
  }
  JSAMPROW rows[1] = {row.data()};
  while (cinfo.next_scanline < cinfo.image_height) jpeg_write_scanlines(&cinfo, rows, 1);
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

std::string WebpOf(const Rgba& pixels, float quality) {
  Result<std::string> out = EncodeWebp(pixels, quality);
  return out.ok() ? *out : "";
}

namespace {
// Appends the low `bytes` bytes of v, lowest first: PutLe(s, 54, 4) appends 36 00 00 00 in hex.
void PutLe(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}
// PNG chunk lengths and CRCs are big-endian, so the highest byte goes first.
void PutBe32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}
}  // namespace

std::string BmpOf(const Rgba& pixels) {
  // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes, padded to 16.
  const uint32_t row = (static_cast<uint32_t>(pixels.width) * 3 + 3) & ~3u;
  const uint32_t data_size = row * static_cast<uint32_t>(pixels.height);
  std::string out = "BM";
  // The two headers take 14 + 40 = 54 bytes, which is also the pixel data offset written below.
  PutLe(out, 54 + data_size, 4);
  PutLe(out, 0, 4);
  PutLe(out, 54, 4);
  PutLe(out, 40, 4);
  PutLe(out, static_cast<uint32_t>(pixels.width), 4);
  PutLe(out, static_cast<uint32_t>(pixels.height), 4);  // bottom-up rows
  PutLe(out, 1, 2);
  PutLe(out, 24, 2);
  PutLe(out, 0, 4);
  PutLe(out, data_size, 4);
  // The horizontal and vertical resolution fields are in pixels per metre; the next two fields
  // mean no palette.
  PutLe(out, 2835, 4);
  PutLe(out, 2835, 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  // A positive height means bottom-up rows, so the last row is written first, as B, G, R with
  // alpha dropped.
  for (int y = pixels.height - 1; y >= 0; --y) {
    std::string line;
    for (int x = 0; x < pixels.width; ++x) {
      const uint8_t* p = &pixels.pixels[(static_cast<size_t>(y) * pixels.width + x) * 4];
      line += static_cast<char>(p[2]);
      line += static_cast<char>(p[1]);
      line += static_cast<char>(p[0]);
    }
    line.resize(row, '\0');
    out += line;
  }
  return out;
}

std::string HeifOf(const Rgba& pixels, bool avif) {
  const heif_compression_format format = avif ? heif_compression_AV1 : heif_compression_HEVC;
  // Returns an empty string when this libheif build has no encoder for the format.
  if (!heif_have_encoder_for_format(format)) return "";
  heif_context* ctx = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_image* image = nullptr;
  std::string out;
  // The chain stops at the first failing call; cleanup below releases whatever was created.
  if (heif_context_get_encoder_for_format(ctx, format, &encoder).code == heif_error_Ok &&
      heif_image_create(pixels.width, pixels.height, heif_colorspace_RGB,
                        heif_chroma_interleaved_RGB, &image)
              .code == heif_error_Ok &&
      heif_image_add_plane(image, heif_channel_interleaved, pixels.width, pixels.height, 8).code ==
          heif_error_Ok) {
    heif_encoder_set_lossy_quality(encoder, 80);
    // The fastest settings: fixtures need the format, not the compression.
    heif_encoder_set_parameter(encoder, avif ? "speed" : "preset", avif ? "9" : "ultrafast");
    int stride = 0;
    // The plane stride can exceed width × 3, so rows are addressed by stride.
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < pixels.height; ++y) {
      for (int x = 0; x < pixels.width; ++x) {
        std::memcpy(plane + static_cast<size_t>(y) * stride + x * 3,
                    &pixels.pixels[(static_cast<size_t>(y) * pixels.width + x) * 4], 3);
      }
    }
    if (heif_context_encode_image(ctx, image, encoder, nullptr, nullptr).code == heif_error_Ok) {
      heif_writer writer;
      writer.writer_api_version = 1;
      // A captureless lambda converts to the plain function pointer libheif expects; it appends to
      // the string passed as user data.
      writer.write = [](heif_context*, const void* data, size_t size, void* user) {
        static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
      };
      heif_context_write(ctx, &writer, &out);
    }
  }
  if (image != nullptr) heif_image_release(image);
  if (encoder != nullptr) heif_encoder_release(encoder);
  heif_context_free(ctx);
  return out;
}

// Grows a JPEG to exactly `size` bytes by inserting COM segments after the two-byte SOI marker.
// Each segment costs 4 header bytes plus at most 65533 body bytes, so count is missing / 65537
// rounded up. For missing = 70000: count 2, bodies 69992, split into 34996 each.
std::string PadJpeg(std::string jpeg, size_t size) {
  // COM segments: FF FE, a two-byte length that counts itself, then at most 65533 bytes.
  const size_t missing = size - jpeg.size();
  // A gap under 4 bytes cannot hold even an empty segment, so the file is returned unchanged.
  if (missing < 4) return jpeg;
  const size_t count = (missing + 65536) / 65537;
  const size_t bodies = missing - 4 * count;
  std::string padding;
  for (size_t i = 0; i < count; ++i) {
    // The remainder gives one extra byte to each of the first segments, so bodies differ by at
    // most one.
    const size_t body = bodies / count + (i < bodies % count ? 1 : 0);
    padding += std::string("\xFF\xFE", 2);
    padding += static_cast<char>((body + 2) >> 8);
    padding += static_cast<char>((body + 2) & 0xff);
    padding += std::string(body, 'x');
  }
  jpeg.insert(2, padding);
  return jpeg;
}

// Inserts an ancillary chunk before IEND, which is the last 12 bytes. A chunk costs 12 bytes plus
// its body, so a 100-byte PNG padded to 150 gets a 38-byte body.
std::string PadPng(std::string png, size_t size) {
  const size_t iend = png.size() - 12;
  const size_t body = size - png.size() - 12;
  std::string chunk;
  PutBe32(chunk, static_cast<uint32_t>(body));
  std::string type_and_data = "paDd" + std::string(body, '\0');
  chunk += type_and_data;
  // The PNG CRC covers the type and data but not the length field.
  PutBe32(chunk,
          static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(type_and_data.data()),
                                      static_cast<uInt>(type_and_data.size()))));
  png.insert(iend, chunk);
  return png;
}

// Decodes the whole WebP to read one pixel; alpha -1 marks a decode failure or a position outside
// the picture. The decoded buffer is freed on both paths.
Pixel WebpPixel(const std::string& webp, int x, int y) {
  int width = 0, height = 0;
  uint8_t* rgba =
      WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(webp.data()), webp.size(), &width, &height);
  if (rgba == nullptr || x >= width || y >= height) {
    WebPFree(rgba);
    return Pixel{0, 0, 0, -1};
  }
  const uint8_t* p = rgba + (static_cast<size_t>(y) * width + x) * 4;
  Pixel out{p[0], p[1], p[2], p[3]};
  WebPFree(rgba);
  return out;
}

// Object 1 is the catalog and object 2 the page tree; page i is object 3 + 2i and its content
// stream 4 + 2i. Two pages give kids "3 0 R 5 0 R" with contents 4 and 6.
std::string MakePdf(const std::vector<PdfPage>& pages, bool bad_xref) {
  std::vector<std::string> objects;
  std::string kids;
  for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
                    " >>");
  for (size_t i = 0; i < pages.size(); ++i) {
    char box[128];
    std::snprintf(box, sizeof box, "[0 0 %g %g]", pages[i].width, pages[i].height);
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) + " /Rotate " +
                      std::to_string(pages[i].rotate) + " /Contents " + std::to_string(4 + 2 * i) +
                      " 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
                      "/BaseFont /Helvetica >> >> >> >>");
    // Each page fills a black 100-unit square at the origin and prints "Page N" in 24-point
    // Helvetica, with the baseline 92 units below the top.
    const std::string content = "0 g 0 0 100 100 re f\nBT /F1 24 Tf 72 " +
                                std::to_string(static_cast<int>(pages[i].height) - 92) +
                                " Td (Page " + std::to_string(i + 1) + ") Tj ET\n";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "endstream");
  }
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Each offset is recorded before its object is appended, because xref entries hold the byte
    // position of "N 0 obj".
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  // Entry 0 is the free-list head with generation 65535; each entry line is exactly 20 bytes.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    // With bad_xref, every entry points to a scaled wrong offset, and startxref points 999 bytes
    // past the real table.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", bad_xref ? offset * 7 + 13 : offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(bad_xref ? xref + 999 : xref) +
         "\n%%EOF\n";
  return out;
}

std::string WithExifOrientation(const std::string& jpeg, int orientation) {
  // APP1: "Exif\0\0", a big-endian TIFF header, IFD0 with one SHORT entry (0x0112).
  std::string tiff("MM\0\x2a\0\0\0\x08", 8);
  tiff += std::string("\0\x01", 2);                    // one entry
  tiff += std::string("\x01\x12\0\x03\0\0\0\x01", 8);  // tag, SHORT, count 1
  tiff += static_cast<char>(0);
  tiff += static_cast<char>(orientation);
  tiff += std::string("\0\0", 2);      // value padding
  tiff += std::string("\0\0\0\0", 4);  // no next IFD
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  std::string segment("\xFF\xE1", 2);
  // The segment length counts its own two bytes: the body is 6 + 26 = 32 bytes, so the length is
  // 34.
  segment += static_cast<char>((body.size() + 2) >> 8);
  segment += static_cast<char>((body.size() + 2) & 0xff);
  segment += body;
  std::string out = jpeg;
  out.insert(2, segment);
  return out;
}

namespace {

// One stream encoded into one file: the FFmpeg objects both media fixtures need, freed
// together. Use: set ctx's parameters, OpenCodec(), anything on the stream, OpenFile(), then
// Send() frames and a final null, then Finish(). Each step does nothing after a failure.
class EncodedFile {
 public:
  // Allocation stops at the first failure and leaves ok_ false, so every later step does nothing.
  EncodedFile(const std::string& path, const char* format, AVCodecID codec_id) : path_(path) {
    if (avformat_alloc_output_context2(&oc_, nullptr, format, path.c_str()) < 0) return;
    codec_ = avcodec_find_encoder(codec_id);
    ctx = codec_ ? avcodec_alloc_context3(codec_) : nullptr;
    stream = avformat_new_stream(oc_, nullptr);
    frame = av_frame_alloc();
    packet_ = av_packet_alloc();
    ok_ = ctx != nullptr && stream != nullptr && frame != nullptr && packet_ != nullptr;
  }
  EncodedFile(const EncodedFile&) = delete;
  EncodedFile& operator=(const EncodedFile&) = delete;
  ~EncodedFile() {
    // pb is closed only if OpenFile opened it; Finish closes and nulls it first, so it is never
    // closed twice.
    if (oc_ != nullptr && oc_->pb != nullptr) avio_closep(&oc_->pb);
    av_packet_free(&packet_);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    avformat_free_context(oc_);
  }

  bool ok() const { return ok_; }

  bool OpenCodec() {
    if (!ok_) return false;
    // The flag must be set before avcodec_open2 so the codec puts its headers into extradata for
    // containers that ask for global headers.
    if (oc_->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok_ = avcodec_open2(ctx, codec_, nullptr) >= 0 &&
          avcodec_parameters_from_context(stream->codecpar, ctx) >= 0;
    // avformat_write_header may change the stream time base, which is why Send rescales each
    // packet.
    stream->time_base = ctx->time_base;
    return ok_;
  }

  bool OpenFile() {
    ok_ = ok_ && avio_open(&oc_->pb, path_.c_str(), AVIO_FLAG_WRITE) >= 0 &&
          avformat_write_header(oc_, nullptr) >= 0;
    return ok_;
  }

  // Sends `input` (null at the end) and writes every packet the encoder has ready.
  bool Send(AVFrame* input) {
    ok_ = ok_ && avcodec_send_frame(ctx, input) >= 0;
    // Packets are drained until the encoder reports it needs more input or has finished.
    while (ok_ && avcodec_receive_packet(ctx, packet_) >= 0) {
      av_packet_rescale_ts(packet_, ctx->time_base, stream->time_base);
      packet_->stream_index = stream->index;
      // A packet with no duration gets one tick of the codec time base, converted to the stream's.
      if (packet_->duration == 0) {
        packet_->duration = av_rescale_q(1, ctx->time_base, stream->time_base);
      }
      if (av_interleaved_write_frame(oc_, packet_) < 0) ok_ = false;
    }
    return ok_;
  }

  // The file's bytes once its trailer is written, or "" after any failure.
  std::string Finish() {
    // The trailer is written only if every earlier step succeeded. The file is closed before
    // ReadFile reads it back from disk.
    ok_ = ok_ && av_write_trailer(oc_) >= 0;
    if (oc_->pb != nullptr) avio_closep(&oc_->pb);
    return ok_ ? ReadFile(path_) : "";
  }

  // These members are public so the builders can set codec and frame fields directly.
  AVCodecContext* ctx = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;

 private:
  std::string path_;
  AVFormatContext* oc_ = nullptr;
  const AVCodec* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool ok_ = false;
};

}  // namespace

std::string MakeVideo(const std::string& path, int width, int height, int frames, int fps,
                      int rotate_cw) {
  // Each frame is a uniform gray whose luma starts at 16 and rises by 20 per frame, capped at 235:
  // frame 3 gives 76, frame 11 gives 235. Both chroma planes stay at the neutral 128.
  EncodedFile file(path, "mp4", AV_CODEC_ID_MPEG4);
  if (!file.ok()) return "";
  AVCodecContext* ctx = file.ctx;
  ctx->width = width;
  ctx->height = height;
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  // With a 1/fps time base, each frame's pts is simply its index.
  ctx->time_base = AVRational{1, fps};
  ctx->framerate = AVRational{fps, 1};
  ctx->gop_size = 12;
  ctx->max_b_frames = 0;
  // Quantiser scale mode with global_quality 2 × FF_QP2LAMBDA asks for a fixed quantiser of 2.
  ctx->flags |= AV_CODEC_FLAG_QSCALE;
  ctx->global_quality = FF_QP2LAMBDA * 2;
  if (!file.OpenCodec()) return "";
  if (rotate_cw != 0) {
    uint8_t* side =
        av_stream_new_side_data(file.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
    if (side == nullptr) return "";
    int32_t matrix[9];
    // av_display_rotation_set takes an anticlockwise angle, so the clockwise request is negated.
    av_display_rotation_set(matrix, -rotate_cw);
    std::memcpy(side, matrix, sizeof matrix);
  }
  if (!file.OpenFile()) return "";
  AVFrame* frame = file.frame;
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame, 0) < 0) return "";
  for (int i = 0; i < frames; ++i) {
    // The encoder may still reference the previous buffer, so the frame is made writable before it
    // is overwritten.
    if (av_frame_make_writable(frame) < 0) return "";
    const int luma = std::min(235, 16 + 20 * i);
    for (int y = 0; y < height; ++y)
      std::memset(frame->data[0] + y * frame->linesize[0], luma, width);
    // In 4:2:0, both chroma planes have half the width and half the height of luma.
    for (int y = 0; y < height / 2; ++y) {
      std::memset(frame->data[1] + y * frame->linesize[1], 128, width / 2);
      std::memset(frame->data[2] + y * frame->linesize[2], 128, width / 2);
    }
    frame->pts = i;
    frame->quality = ctx->global_quality;
    if (!file.Send(frame)) return "";
  }
  // A null frame flushes the encoder; a failure there leaves ok_ false, and Finish then returns
  // "".
  file.Send(nullptr);
  return file.Finish();
}

// Encodes silent mono MP2 at 44.1 kHz into Matroska. Whole encoder frames are sent until the
// requested length is covered, so one second with 1152-sample frames takes 39 frames.
std::string MakeAudio(const std::string& path, int seconds) {
  EncodedFile file(path, "matroska", AV_CODEC_ID_MP2);
  if (!file.ok()) return "";
  AVCodecContext* ctx = file.ctx;
  ctx->sample_fmt = AV_SAMPLE_FMT_S16;
  ctx->sample_rate = 44100;
  ctx->bit_rate = 64000;
  av_channel_layout_default(&ctx->ch_layout, 1);
  ctx->time_base = AVRational{1, 44100};
  if (!file.OpenCodec() || !file.OpenFile()) return "";
  AVFrame* frame = file.frame;
  frame->format = ctx->sample_fmt;
  // frame_size is only known after OpenCodec, so the frame is set up after opening the encoder.
  frame->nb_samples = ctx->frame_size;
  frame->sample_rate = ctx->sample_rate;
  if (av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout) < 0 ||
      av_frame_get_buffer(frame, 0) < 0) {
    return "";
  }
  const int64_t total = int64_t{44100} * seconds;
  for (int64_t at = 0; at < total; at += ctx->frame_size) {
    if (av_frame_make_writable(frame) < 0) return "";
    // Mono S16 uses 2 bytes per sample, so zeroing frame_size × 2 bytes silences the whole frame.
    std::memset(frame->data[0], 0, static_cast<size_t>(ctx->frame_size) * 2);
    // The time base is 1/44100, so pts counts samples.
    frame->pts = at;
    if (!file.Send(frame)) return "";
  }
  file.Send(nullptr);
  return file.Finish();
}

}  // namespace orvane::media::testing
