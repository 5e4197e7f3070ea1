// WebP through libwebp: still images (scaled while decoding when a smaller
// size will do), the first frame of animations, lossless encoding.
#include <fmt/format.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "imaging/internal.h"

namespace bx::img {
namespace detail {
namespace {

// A status outside the listed ones leaves the switch and gets the generic text, so the result is
// never null and can go straight into an ImageError.
const char* status_text(VP8StatusCode s) {
  switch (s) {
    case VP8_STATUS_OK:
      return "ok";
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "WebP bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported WebP feature";
    case VP8_STATUS_SUSPENDED:
      return "WebP decoding suspended";
    case VP8_STATUS_USER_ABORT:
      return "WebP decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "WebP data is truncated";
  }
  return "WebP error";
}

// VP8_ENC_ERROR_LAST is libwebp's end marker rather than a real failure, so it shares the generic
// text with unlisted values. encode_webp_lossless also takes the dimension text from here before
// any encoder exists.
const char* encode_error_text(WebPEncodingError e) {
  switch (e) {
    case VP8_ENC_OK:
      return "ok";
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return "out of memory while flushing the bitstream";
    case VP8_ENC_ERROR_NULL_PARAMETER:
      return "a required parameter is missing";
    case VP8_ENC_ERROR_INVALID_CONFIGURATION:
      return "invalid encoder configuration";
    case VP8_ENC_ERROR_BAD_DIMENSION:
      return "image dimensions exceed the WebP limit of 16383 pixels";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
      return "partition 0 overflow";
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
      return "partition overflow";
    case VP8_ENC_ERROR_BAD_WRITE:
      return "cannot write the encoded data";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
      return "encoded file is too big";
    case VP8_ENC_ERROR_USER_ABORT:
      return "encoding aborted";
    case VP8_ENC_ERROR_LAST:
      break;
  }
  return "WebP encoding error";
}

// The animation decoder composes each frame onto the full canvas, so the first result is a
// complete canvas-sized RGBA image even when the frame itself covers only a part. Nothing is
// scaled on this path.
void decode_first_frame(std::span<const uint8_t> bytes, RowSink& sink) {
  // Only points at the caller's bytes, which have to stay alive as long as the decoder does.
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions opts;
  if (!WebPAnimDecoderOptionsInit(&opts)) throw ImageError("cannot start the WebP decoder");
  opts.color_mode = MODE_RGBA;
  opts.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> dec(WebPAnimDecoderNew(&data, &opts),
                                                                         &WebPAnimDecoderDelete);
  if (!dec) throw ImageError("WebP animation cannot be read");
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(dec.get(), &info)) throw ImageError("WebP animation cannot be read");
  uint8_t* frame = nullptr;
  int timestamp = 0;
  // The frame buffer belongs to the decoder and is valid only until its next call or deletion, so
  // the rows are fed while dec is still in scope.
  if (!WebPAnimDecoderGetNext(dec.get(), &frame, &timestamp) || !frame) throw ImageError("WebP animation has no frame");
  const Size size{info.canvas_width, info.canvas_height};
  // The answer is dropped because this path feeds the whole canvas; the sink still hears the size
  // before its first row, as it does for still images.
  sink.wanted(size);
  feed_rows(sink, size, frame);
}

}  // namespace

// Reads the header only and decodes no pixels, so a file that passes here can still fail in
// decode_webp.
Size webp_size(std::span<const uint8_t> bytes) {
  int w = 0, h = 0;
  if (!WebPGetInfo(bytes.data(), bytes.size(), &w, &h) || w <= 0 || h <= 0) throw ImageError("not a WebP file");
  return {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
}

void decode_webp(std::span<const uint8_t> bytes, RowSink& sink) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) throw ImageError("cannot start the WebP decoder");
  VP8StatusCode st = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
  if (st != VP8_STATUS_OK) throw ImageError(status_text(st));
  const Size original{static_cast<uint32_t>(config.input.width), static_cast<uint32_t>(config.input.height)};
  // Placed ahead of the animation branch and the pixel buffer, so both paths go through the budget
  // before they decode anything.
  check_pixel_budget(original.width, original.height, config.input.has_alpha ? 4 : 3);
  if (config.input.has_animation) return decode_first_frame(bytes, sink);

  Size out = original;
  const Size want = sink.wanted(original);
  // Scaling starts only when both sides may shrink. The larger ratio wins, so neither side drops
  // below the request: for a 4000x2000 image and a wanted 1000x1000, f is max(0.25, 0.5) = 0.5 and
  // the output is 2000x1000.
  if (want.width < original.width && want.height < original.height) {
    // Keep the aspect and stay at or above what the sink asked for.
    const double f =
        std::max(static_cast<double>(want.width) / original.width, static_cast<double>(want.height) / original.height);
    // Rounding up keeps a fractional side from falling short of the request, and the clamp keeps
    // it between one pixel and the original: a wanted size of 0x0 gives f = 0 and ends as 1x1.
    out.width = std::clamp<uint32_t>(static_cast<uint32_t>(std::ceil(original.width * f)), 1, original.width);
    out.height = std::clamp<uint32_t>(static_cast<uint32_t>(std::ceil(original.height * f)), 1, original.height);
    if (out.width < want.width || out.height < want.height) out = original;
  }
  if (out.width != original.width || out.height != original.height) {
    config.options.use_scaling = 1;
    config.options.scaled_width = static_cast<int>(out.width);
    config.options.scaled_height = static_cast<int>(out.height);
  }
  // Four bytes per pixel also for images without alpha, since MODE_RGBA writes an alpha byte
  // regardless. A 2000x1000 output has a stride of 8000 and takes 8,000,000 bytes.
  const size_t stride = static_cast<size_t>(out.width) * 4;
  std::vector<uint8_t> pixels(stride * out.height);
  config.output.colorspace = MODE_RGBA;
  // libwebp writes straight into the vector and does not own it, so the vector has to match the
  // scaled size set above.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = pixels.size();
  st = WebPDecode(bytes.data(), bytes.size(), &config);
  // Runs before the status check so that a failed decode releases its buffer too; external memory
  // is left alone, and pixels stays readable for feed_rows.
  WebPFreeDecBuffer(&config.output);
  if (st != VP8_STATUS_OK) throw ImageError(status_text(st));
  feed_rows(sink, out, pixels.data());
}

}  // namespace detail

std::vector<uint8_t> encode_webp_lossless(const Image& rgba) {
  if (rgba.channels != 4) throw ImageError("WebP encoder expects an RGBA image");
  if (rgba.width == 0 || rgba.height == 0) throw ImageError("image has no pixels");
  // Checked here so that the later casts to int keep their value; the largest stride is 16383 * 4
  // = 65532.
  if (rgba.width > WEBP_MAX_DIMENSION || rgba.height > WEBP_MAX_DIMENSION)
    throw ImageError(detail::encode_error_text(VP8_ENC_ERROR_BAD_DIMENSION));
  const size_t stride = static_cast<size_t>(rgba.width) * 4;
  // Rows are taken as tightly packed. A longer buffer is accepted and its surplus ignored, while a
  // shorter one would make the import read past its end.
  if (rgba.pixels.size() < stride * rgba.height) throw ImageError("image buffer is too short");

  WebPConfig config;
  if (!WebPConfigInit(&config)) throw ImageError("cannot start the WebP encoder");
  config.lossless = 1;
  // The quickest effort: the pixels are the same at any effort, and the
  // higher ones cost 3-10 times the time for a fifth less size.
  config.method = 0;
  // In lossless mode quality sets the compression effort, not the fidelity.
  config.quality = 0;
  WebPPicture pic;
  if (!WebPPictureInit(&pic)) throw ImageError("cannot start the WebP encoder");
  // Must be set before the import, which otherwise converts the pixels to YUV and loses colour
  // detail.
  pic.use_argb = 1;
  pic.width = static_cast<int>(rgba.width);
  pic.height = static_cast<int>(rgba.height);
  // The import allocates the picture's own pixel copy; the guard frees it on each throw below as
  // well as on return.
  std::unique_ptr<WebPPicture, decltype(&WebPPictureFree)> pic_guard(&pic, &WebPPictureFree);
  if (!WebPPictureImportRGBA(&pic, rgba.pixels.data(), static_cast<int>(stride)))
    throw ImageError(detail::encode_error_text(pic.error_code));
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  std::unique_ptr<WebPMemoryWriter, decltype(&WebPMemoryWriterClear)> writer_guard(&writer, &WebPMemoryWriterClear);
  // WebPMemoryWrite treats custom_ptr as a WebPMemoryWriter, so these two fields have to be set
  // together.
  pic.writer = WebPMemoryWrite;
  pic.custom_ptr = &writer;
  if (!WebPEncode(&config, &pic)) throw ImageError(detail::encode_error_text(pic.error_code));
  // Copies the encoded bytes out before writer_guard releases writer.mem.
  return std::vector<uint8_t>(writer.mem, writer.mem + writer.size);
}

}  // namespace bx::img
