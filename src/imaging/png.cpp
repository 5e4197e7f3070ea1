// PNG through libpng. libpng reports errors by longjmp; every libpng call runs
// inside `guarded`, whose frame holds nothing with a destructor, so a jump
// never skips C++ clean-up.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "imaging/internal.h"

namespace bx::img {
namespace detail {
namespace {

// Shared by libpng's callbacks: it is both the error pointer and the I/O pointer. Decoding uses
// input and pos, encoding uses output and out_of_memory. It has to outlive the png struct that
// points to it.
struct PngContext {
  char message[256] = "PNG error";
  std::span<const uint8_t> input;
  size_t pos = 0;
  std::vector<uint8_t>* output = nullptr;
  bool out_of_memory = false;
};

void on_error(png_structp png, png_const_charp msg) {
  auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
  // The message is copied, cut to 255 characters if longer, because the caller reads it after the
  // jump.
  std::snprintf(ctx->message, sizeof ctx->message, "%s", msg ? msg : "PNG error");
  png_longjmp(png, 1);
}
// Ignores warnings; with a null handler libpng would print them to stderr.
void on_warning(png_structp, png_const_charp) {}

void read_from_memory(png_structp png, png_bytep out, size_t n) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  // Subtracting keeps the test free of overflow, since pos never passes the input size. png_error
  // does not return, so memcpy runs only when n bytes are there.
  if (ctx->input.size() - ctx->pos < n) png_error(png, "unexpected end of PNG data");
  std::memcpy(out, ctx->input.data() + ctx->pos, n);
  ctx->pos += n;
}

void write_to_memory(png_structp png, png_bytep data, size_t n) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  try {
    ctx->output->insert(ctx->output->end(), data, data + n);
  } catch (const std::bad_alloc&) {
    ctx->out_of_memory = true;
  }
  // Raised after the catch block has ended: a longjmp out of the handler would skip the release of
  // the caught exception. An exception must not travel through libpng's C frames either, hence the
  // flag.
  if (ctx->out_of_memory) png_error(png, "out of memory");
}
// A vector needs no flushing, but the function must exist: given null, libpng would install its
// stdio flush and treat the context as a FILE.
void flush_memory(png_structp) {}

template <class F>
bool guarded(png_structp png, F&& f) {
  if (setjmp(png_jmpbuf(png))) return false;
  f();
  return true;
}

struct ReadStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Also right for a half-made pair: info is passed on only if it was created, and libpng accepts
  // a null png here.
  ~ReadStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct WriteStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteStructs() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

[[noreturn]] void fail(const PngContext& ctx) { throw ImageError(ctx.message); }

}  // namespace

Size png_size(std::span<const uint8_t> b) {
  static constexpr uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (b.size() < 8 || std::memcmp(b.data(), sig, 8) != 0) throw ImageError("not a PNG file");
  // Signature (8), chunk length (4), chunk name (4), width (4) and height (4) make 24 bytes; the
  // rest of IHDR is not read here.
  if (b.size() < 24) throw ImageError("PNG header is truncated");
  auto be32 = [&](size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
  };
  if (be32(8) != 13 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) throw ImageError("PNG does not start with IHDR");
  const uint32_t w = be32(16), h = be32(20);
  if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) throw ImageError("PNG has invalid dimensions");
  return {w, h};
}

void decode_png(std::span<const uint8_t> bytes, RowSink& sink) {
  png_size(bytes);  // a clear message for what is not a PNG at all
  PngContext ctx;
  ctx.input = bytes;
  ReadStructs s;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, on_error, on_warning);
  if (!s.png) throw ImageError("cannot start the PNG decoder");
  s.info = png_create_info_struct(s.png);
  if (!s.info) throw ImageError("cannot start the PNG decoder");

  png_uint_32 width = 0, height = 0;
  int depth = 0, color = 0, interlace = 0, passes = 1;
  bool has_trns = false;
  if (!guarded(s.png, [&] {
        png_set_read_fn(s.png, &ctx, read_from_memory);
        // Lifts libpng's default limit of a million pixels a side; check_pixel_budget bounds the
        // total instead.
        png_set_user_limits(s.png, 0x7fffffff, 0x7fffffff);
#ifdef PNG_IGNORE_ADLER32
        // The chunk CRCs already guard the data; the zlib checksum costs a tenth of the decode.
        png_set_option(s.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
        png_read_info(s.png, s.info);
        png_get_IHDR(s.png, s.info, &width, &height, &depth, &color, &interlace, nullptr, nullptr);
        has_trns = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
      }))
    fail(ctx);

  // The buffer the file's own layout needs.
  uint64_t native = 0;
  // Samples below 8 bits count as a whole byte, as they are unpacked to that. A tRNS chunk adds an
  // alpha channel, so 16-bit RGB with tRNS counts 4 * 2 = 8 bytes a pixel.
  const uint64_t sample = depth == 16 ? 2 : 1;
  switch (color) {
    case PNG_COLOR_TYPE_GRAY:
      native = (has_trns ? 2 : 1) * sample;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      native = 2 * sample;
      break;
    case PNG_COLOR_TYPE_RGB:
      native = (has_trns ? 4 : 3) * sample;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      native = 4 * sample;
      break;
    case PNG_COLOR_TYPE_PALETTE:
      native = has_trns ? 4 : 3;
      break;
    default:
      throw ImageError("PNG has an unknown colour type");
  }
  check_pixel_budget(width, height, native);

  if (!guarded(s.png, [&] {
        // These calls bring every colour type to 8-bit RGBA. Expanding turns palettes into RGB,
        // small grey samples into bytes and tRNS into alpha, so the opaque filler is added only
        // where neither an alpha channel nor tRNS exists.
        png_set_expand(s.png);
        // Rounds to the nearest byte instead of dropping the low one: 0x00ff becomes 1, not 0.
        if (depth == 16) png_set_scale_16(s.png);
        if (!(color & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(s.png);
        if (!(color & PNG_COLOR_MASK_ALPHA) && !has_trns) png_set_add_alpha(s.png, 0xff, PNG_FILLER_AFTER);
        // Answers 7 for an interlaced file and 1 otherwise. Like the other transforms it must be
        // set before png_read_update_info, which fixes the row layout.
        passes = png_set_interlace_handling(s.png);
        png_read_update_info(s.png, s.info);
      }))
    fail(ctx);
  // The buffers below hold width * 4 bytes a row and libpng writes rows unchecked, so any other
  // layout has to stop here.
  if (png_get_rowbytes(s.png, s.info) != static_cast<size_t>(width) * 4)
    throw ImageError("PNG row layout is unexpected");

  const Size size{width, height};
  // There is no reduced-scale PNG decode, so the answer is dropped; the sink still learns the
  // original size before start, as it does from decode_jpeg.
  sink.wanted(size);
  sink.start(size);
  const size_t stride = static_cast<size_t>(width) * 4;
  if (passes == 1) {
    std::vector<uint8_t> row(stride);
    for (uint32_t y = 0; y < height; ++y) {
      if (!guarded(s.png, [&] { png_read_row(s.png, row.data(), nullptr); })) fail(ctx);
      sink.row(row.data());
    }
  } else {
    // Interlaced rows arrive in seven passes; the whole image is needed first.
    std::vector<uint8_t> pixels(stride * height);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = pixels.data() + y * stride;
    if (!guarded(s.png, [&] { png_read_image(s.png, rows.data()); })) fail(ctx);
    for (uint32_t y = 0; y < height; ++y) sink.row(rows[y]);
  }
}

}  // namespace detail

std::vector<uint8_t> encode_png(const ImageView& rgba, PngCompression compression) {
  if (rgba.channels != 4) throw ImageError("PNG encoder expects an RGBA image");
  if (rgba.width == 0 || rgba.height == 0 || rgba.width > 0x7fffffffu || rgba.height > 0x7fffffffu)
    throw ImageError("PNG cannot hold an image of this size");
  const size_t stride = static_cast<size_t>(rgba.width) * 4;
  if (rgba.pixels.size() < stride * rgba.height) throw ImageError("image buffer is too short");

  detail::PngContext ctx;
  std::vector<uint8_t> out;
  ctx.output = &out;
  std::vector<png_bytep> rows(rgba.height);
  // libpng's signature wants mutable row pointers, but writing only reads the pixels. The table
  // points into the caller's buffer, which must stay alive until png_write_end.
  for (uint32_t y = 0; y < rgba.height; ++y) rows[y] = const_cast<png_bytep>(rgba.pixels.data() + y * stride);

  detail::WriteStructs s;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, detail::on_error, detail::on_warning);
  if (!s.png) throw ImageError("cannot start the PNG encoder");
  s.info = png_create_info_struct(s.png);
  if (!s.info) throw ImageError("cannot start the PNG encoder");
  if (!detail::guarded(s.png, [&] {
        png_set_write_fn(s.png, &ctx, detail::write_to_memory, detail::flush_memory);
        png_set_IHDR(s.png, s.info, rgba.width, rgba.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Applies to both settings: libpng chooses a filter for each row. PngCompression::fast
        // changes only the zlib level.
        png_set_filter(s.png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
        if (compression == PngCompression::fast) png_set_compression_level(s.png, 1);
        png_write_info(s.png, s.info);
        png_write_image(s.png, rows.data());
        png_write_end(s.png, nullptr);
      }))
    detail::fail(ctx);
  return out;
}

std::vector<uint8_t> encode_png(const ImageView& rgba) { return encode_png(rgba, PngCompression::standard); }

}  // namespace bx::img
