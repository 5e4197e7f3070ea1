// JPEG through libjpeg-turbo, with DCT-domain scaling for reduced decodes.
// libjpeg reports errors by longjmp; every libjpeg call runs inside
// `guarded`, whose frame holds nothing with a destructor.
#include <cstdio>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "imaging/internal.h"

namespace bx::img {
namespace detail {
namespace {

struct JpegError {
  // Must stay the first member: libjpeg only knows the jpeg_error_mgr, and on_error casts that
  // pointer back to the whole JpegError to reach jump and message.
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "JPEG error";
};

void on_error(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  // error_exit must not return to libjpeg, so control goes back to the setjmp of the guarded call
  // now running; the text waits in message for the caller to throw.
  std::longjmp(err->jump, 1);
}
// Warnings (such as a premature end of data) do not stop the decode: the
// missing part comes out grey, as viewers show it.
void on_message(j_common_ptr) {}

// Sets the jump target afresh for each group of libjpeg calls, since a longjmp into a frame that
// has already returned is undefined. False means on_error ran and err.message holds the reason.
// The lambdas passed in must not create objects with destructors either, as a jump would skip
// them.
template <class F>
bool guarded(JpegError& err, F&& f) {
  if (setjmp(err.jump)) return false;
  f();
  return true;
}

struct Decompress {
  jpeg_decompress_struct info{};
  bool created = false;
  ~Decompress() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

struct Compress {
  jpeg_compress_struct info{};
  bool created = false;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  ~Compress() {
    if (created) jpeg_destroy_compress(&info);
    // The buffer jpeg_mem_dest hands out comes from malloc and belongs to the caller; destroying
    // the compressor leaves it alone.
    std::free(buffer);
  }
};

// Side length at scale m/8, rounded up as libjpeg rounds its output size: 1001 at 3/8 is (3003 +
// 7) / 8 = 376. The product is taken in 64 bits so it cannot wrap.
uint32_t scaled(uint32_t side, int m) { return static_cast<uint32_t>((uint64_t{side} * m + 7) / 8); }

}  // namespace

// Walks the marker segments from the start of the file to the first frame header, without starting
// libjpeg. Every step checks the bytes left before reading, so a short file ends in an ImageError.
Size jpeg_size(std::span<const uint8_t> b) {
  if (b.size() < 3 || b[0] != 0xff || b[1] != 0xd8) throw ImageError("not a JPEG file");
  size_t pos = 2;
  for (;;) {
    // Markers may be padded with any number of 0xff fill bytes.
    if (pos >= b.size() || b[pos] != 0xff) throw ImageError("JPEG marker expected");
    while (pos < b.size() && b[pos] == 0xff) ++pos;
    if (pos >= b.size()) throw ImageError("JPEG header is truncated");
    const uint8_t marker = b[pos++];
    if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;  // no length
    if (marker == 0xd9 || marker == 0xda) throw ImageError("JPEG has no frame header");
    if (b.size() - pos < 2) throw ImageError("JPEG header is truncated");
    // The length is big-endian and counts its own two bytes, so adding it to pos, which still
    // points at the length, lands on the next marker. An APP0 segment of length 16 right after the
    // start marker has pos = 4, and the next marker is at 20.
    const size_t len = (size_t{b[pos]} << 8) | b[pos + 1];
    if (len < 2) throw ImageError("JPEG segment length is invalid");
    // Frame headers share the range 0xc0 to 0xcf with three other segments: Huffman tables (0xc4),
    // a reserved code (0xc8) and arithmetic coding settings (0xcc).
    const bool sof = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (sof) {
      // Seven bytes reach to the end of the dimensions: two of length, one of sample precision,
      // two of height, two of width. Height comes first.
      if (len < 7 || b.size() - pos < 7) throw ImageError("JPEG frame header is truncated");
      const uint32_t h = (uint32_t{b[pos + 3]} << 8) | b[pos + 4];
      const uint32_t w = (uint32_t{b[pos + 5]} << 8) | b[pos + 6];
      if (w == 0 || h == 0) throw ImageError("JPEG has invalid dimensions");
      return {w, h};
    }
    if (b.size() - pos < len) throw ImageError("JPEG header is truncated");
    pos += len;
  }
}

void decode_jpeg(std::span<const uint8_t> bytes, RowSink& sink) {
  if (bytes.size() < 3 || bytes[0] != 0xff || bytes[1] != 0xd8) throw ImageError("not a JPEG file");
  Decompress d;
  JpegError err;
  d.info.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = on_error;
  err.pub.output_message = on_message;
  bool cmyk = false, inverted = false;
  if (!guarded(err, [&] {
        jpeg_create_decompress(&d.info);
        d.created = true;
        jpeg_mem_src(&d.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&d.info, TRUE);
      }))
    throw ImageError(err.message);

  const Size original{d.info.image_width, d.info.image_height};
  // Counted at the file's full size, whatever scale is chosen below. With three components the
  // limit is 178,956,970 pixels.
  check_pixel_budget(original.width, original.height, static_cast<uint64_t>(d.info.num_components));

  // The smallest DCT scale m/8 that still gives the sink what it asks for.
  const Size want = sink.wanted(original);
  int m = 8;
  while (m > 1 && scaled(original.width, m - 1) >= want.width && scaled(original.height, m - 1) >= want.height) --m;

  // libjpeg turns YCCK into CMYK but neither into RGB, so both are fetched as CMYK and converted
  // by hand in the row loop.
  cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
  inverted = d.info.saw_Adobe_marker;
  d.info.scale_num = static_cast<unsigned>(m);
  d.info.scale_denom = 8;
  if (m < 8) {
    // The picture is shrunk further anyway: cheaper chroma upsampling does not show.
    d.info.do_fancy_upsampling = FALSE;
    d.info.dct_method = JDCT_IFAST;
  }
  // Both choices give four bytes a pixel, so one stride fits them and CMYK can be converted in
  // place. JCS_EXT_RGBA is a libjpeg-turbo extension that fills alpha with 255.
  d.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  if (!guarded(err, [&] { jpeg_start_decompress(&d.info); })) throw ImageError(err.message);
  if (d.info.output_components != 4) throw ImageError("JPEG colour conversion is unsupported");

  const Size out{d.info.output_width, d.info.output_height};
  sink.start(out);
  const size_t stride = static_cast<size_t>(out.width) * 4;
  // The number of rows libjpeg prefers to hand out per call. A call may return fewer, so only the
  // first `got` rows are used.
  const unsigned batch = std::max(1, d.info.rec_outbuf_height);
  std::vector<uint8_t> buf(stride * batch);
  std::vector<JSAMPROW> rows(batch);
  for (unsigned k = 0; k < batch; ++k) rows[k] = buf.data() + k * stride;
  while (d.info.output_scanline < d.info.output_height) {
    unsigned got = 0;
    if (!guarded(err, [&] { got = jpeg_read_scanlines(&d.info, rows.data(), batch); })) throw ImageError(err.message);
    if (got == 0) throw ImageError("JPEG decoder made no progress");
    for (unsigned k = 0; k < got; ++k) {
      uint8_t* p = rows[k];
      if (cmyk) {
        for (uint32_t x = 0; x < out.width; ++x, p += 4) {
          unsigned c = p[0], mm = p[1], y = p[2], kk = p[3];
          // With an Adobe marker the samples are taken as stored inverted, 255 meaning no ink;
          // others are flipped to match. Each colour is then ink times black: stored C 55 and K
          // 127 become 200 and 128, and (200 * 128 + 127) / 255 gives red 100.
          if (!inverted) c = 255 - c, mm = 255 - mm, y = 255 - y, kk = 255 - kk;
          p[0] = static_cast<uint8_t>((c * kk + 127) / 255);
          p[1] = static_cast<uint8_t>((mm * kk + 127) / 255);
          p[2] = static_cast<uint8_t>((y * kk + 127) / 255);
          p[3] = 255;
        }
      }
      // Called outside guarded, so an exception from the sink unwinds through C++ frames only.
      sink.row(rows[k]);
    }
  }
}

}  // namespace detail

std::vector<uint8_t> encode_jpeg(const ImageView& rgba, int quality) {
  if (rgba.channels != 4) throw ImageError("JPEG encoder expects an RGBA image");
  if (rgba.width == 0 || rgba.height == 0 || rgba.width > 65500 || rgba.height > 65500)
    throw ImageError("JPEG cannot hold an image of this size");
  const size_t stride = static_cast<size_t>(rgba.width) * 4;
  if (rgba.pixels.size() < stride * rgba.height) throw ImageError("image buffer is too short");
  quality = std::clamp(quality, 1, 100);

  detail::Compress c;
  detail::JpegError err;
  c.info.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = detail::on_error;
  err.pub.output_message = detail::on_message;
  if (!detail::guarded(err, [&] {
        jpeg_create_compress(&c.info);
        c.created = true;
        jpeg_mem_dest(&c.info, &c.buffer, &c.size);
        c.info.image_width = rgba.width;
        c.info.image_height = rgba.height;
        c.info.input_components = 4;
        c.info.in_color_space = JCS_EXT_RGBA;  // the fourth byte is ignored
        // Needs in_color_space and input_components set first, because it picks the file's colour
        // space from them. It also loads default quantisation tables, so jpeg_set_quality has to
        // come after it.
        jpeg_set_defaults(&c.info);
        jpeg_set_quality(&c.info, quality, TRUE);
        jpeg_start_compress(&c.info, TRUE);
        while (c.info.next_scanline < c.info.image_height) {
          JSAMPROW row = const_cast<JSAMPROW>(rgba.pixels.data() + c.info.next_scanline * stride);
          jpeg_write_scanlines(&c.info, &row, 1);
        }
        // Writes out what is still buffered and stores the final address and length in c.buffer
        // and c.size, which the copy below relies on.
        jpeg_finish_compress(&c.info);
      }))
    throw ImageError(err.message);
  return std::vector<uint8_t>(c.buffer, c.buffer + c.size);
}

}  // namespace bx::img
