// Our own BMP decoder: every header version (core, OS/2 2.x, info, v2–v5),
// 1/2/4/8 bpp palettes, 16/24/32 bpp with default or bitfield masks, RLE4
// and RLE8. Every read is bounds-checked: files come from anywhere.
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "imaging/internal.h"

namespace bx::img {
namespace detail {
namespace {

// Turns a BMP held in memory into RGBA rows, top row first, for a RowSink, or reports just its
// dimensions. Both entry points begin with parse_header, which reduces the header variants to one
// Header holding size, depth, masks, palette and pixel offset. decode_bmp then checks the memory
// budget, announces the size to the sink and only after that allocates a zeroed RGBA buffer, which
// either the plain or the run-length decoder fills. Unsupported or truncated headers end in an
// ImageError, while a short palette or an RLE stream without an end marker is tolerated.
enum : uint32_t { bi_rgb = 0, bi_rle8 = 1, bi_rle4 = 2, bi_bitfields = 3, bi_alphabitfields = 6 };

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

// One channel's bit field in a 16 or 32-bit pixel. A mask of zero means the channel is absent, and
// max must not be used as a divisor then.
struct Mask {
  uint32_t mask = 0;
  unsigned shift = 0;
  uint32_t max = 0;  // mask >> shift
  void set(uint32_t m) {
    mask = m;
    shift = m ? static_cast<unsigned>(std::countr_zero(m)) : 0;
    max = m >> shift;
  }
  // Scales the field to 0…255, rounding to nearest by adding max / 2. With mask 0x03e0 the shift
  // is 5 and max 31, so a field of 16 gives (16 * 255 + 15) / 31 = 132. The product is 64-bit
  // because a wide mask times 255 would not fit in 32 bits.
  uint8_t apply(uint32_t px, uint8_t absent) const {
    if (!mask) return absent;
    const uint64_t v = (px & mask) >> shift;
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
  }
};

struct Header {
  uint32_t width = 0, height = 0;
  bool top_down = false;
  uint16_t bpp = 0;
  uint32_t compression = bi_rgb;
  bool masks_given = false;
  Mask r, g, b, a;
  std::vector<Rgba> palette;
  // Counted from the start of the file, not from the end of the headers.
  size_t data_offset = 0;
};

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> b) : b_(b) {}
  // Subtracts instead of computing at + n, so a huge n taken from the file cannot wrap around and
  // pass.
  bool has(size_t at, size_t n) const { return at <= b_.size() && b_.size() - at >= n; }
  uint16_t u16(size_t at) const {
    need(at, 2);
    return static_cast<uint16_t>(b_[at] | (b_[at + 1] << 8));
  }
  uint32_t u32(size_t at) const {
    need(at, 4);
    return uint32_t{b_[at]} | (uint32_t{b_[at + 1]} << 8) | (uint32_t{b_[at + 2]} << 16) | (uint32_t{b_[at + 3]} << 24);
  }
  int32_t i32(size_t at) const { return static_cast<int32_t>(u32(at)); }
  void need(size_t at, size_t n) const {
    if (!has(at, n)) throw ImageError("BMP file is truncated");
  }
  size_t size() const { return b_.size(); }
  // Does no check of its own: callers first establish the range with has() or need().
  const uint8_t* at(size_t pos) const { return b_.data() + pos; }

 private:
  std::span<const uint8_t> b_;
};

constexpr size_t kFileHeader = 14;

// Without with_palette the colour table is neither read nor skipped, so data_offset may then point
// at the table; bmp_size can do this because it uses just the dimensions.
Header parse_header(const Reader& in, bool with_palette) {
  if (in.size() < 2 || *in.at(0) != 'B' || *in.at(1) != 'M') throw ImageError("not a BMP file");
  Header h;
  const uint32_t off_bits = in.u32(10);
  const uint32_t dib = in.u32(kFileHeader);
  const size_t d = kFileHeader;
  bool core = false;
  int64_t height = 0;
  // The 12-byte core header has 16-bit dimensions and no compression field, so compression keeps
  // its bi_rgb default.
  if (dib == 12) {
    core = true;
    h.width = in.u16(d + 4);
    height = static_cast<int16_t>(in.u16(d + 6));
    h.bpp = in.u16(d + 10);
  } else if (dib >= 16 && dib <= 0x10000) {
    const int32_t w = in.i32(d + 4);
    if (w <= 0) throw ImageError("BMP has invalid dimensions");
    h.width = static_cast<uint32_t>(w);
    height = in.i32(d + 8);
    h.bpp = in.u16(d + 14);
    // A 16-byte header ends before the compression field; reading it there would pick up bytes
    // that belong to what follows.
    h.compression = dib >= 20 ? in.u32(d + 16) : bi_rgb;
    // OS/2 2.x headers (16 or 64 bytes) number their own codings: 3 is
    // Huffman, 4 is RLE24; neither is a Windows bitfield coding.
    if ((dib == 16 || dib == 64) && h.compression >= 3) throw ImageError("unsupported OS/2 BMP compression");
  } else {
    throw ImageError(fmt::format("unsupported BMP header size {}", dib));
  }
  if (height == 0 || height == INT32_MIN || h.width == 0) throw ImageError("BMP has invalid dimensions");
  // A negative height marks rows stored from the top down; otherwise the first stored row is the
  // bottom one.
  h.top_down = height < 0;
  h.height = static_cast<uint32_t>(height < 0 ? -height : height);

  switch (h.bpp) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      throw ImageError(fmt::format("unsupported BMP bit depth {}", h.bpp));
  }
  // Ties each coding to its depths, so decode_rle can assume 4 or 8 bits and the mask code 16 or
  // 32.
  switch (h.compression) {
    case bi_rgb:
      break;
    case bi_rle8:
      if (h.bpp != 8) throw ImageError("BMP RLE8 needs 8 bits per pixel");
      break;
    case bi_rle4:
      if (h.bpp != 4) throw ImageError("BMP RLE4 needs 4 bits per pixel");
      break;
    case bi_bitfields:
    case bi_alphabitfields:
      if (h.bpp != 16 && h.bpp != 32) throw ImageError("BMP bitfields need 16 or 32 bits per pixel");
      break;
    default:
      throw ImageError(fmt::format("unsupported BMP compression {}", h.compression));
  }

  size_t pos = d + dib;
  if (h.compression == bi_bitfields || h.compression == bi_alphabitfields) {
    h.masks_given = true;
    // Headers of 52 bytes or more hold the colour masks themselves, and from 56 bytes on the alpha
    // mask too. pos stays at the header's end in that case.
    if (dib >= 52) {
      h.r.set(in.u32(d + 40));
      h.g.set(in.u32(d + 44));
      h.b.set(in.u32(d + 48));
      if (dib >= 56) h.a.set(in.u32(d + 52));
    } else {
      // Masks follow a 40-byte header.
      h.r.set(in.u32(pos));
      h.g.set(in.u32(pos + 4));
      h.b.set(in.u32(pos + 8));
      // Moves past the masks so that pos remains a valid fallback for the start of the pixel data.
      pos += 12;
      if (h.compression == bi_alphabitfields) {
        h.a.set(in.u32(pos));
        pos += 4;
      }
    }
    // Bits above the sixteenth never occur in a 16-bit pixel, and leaving them in would inflate
    // max. Mask 0x1f800 has max 63, so a full field of 31 would come out as 125; cut to 0xf800 it
    // has max 31 and gives 255.
    if (h.bpp == 16)
      for (Mask* m : {&h.r, &h.g, &h.b, &h.a})
        if (m->mask > 0xffff) m->set(m->mask & 0xffff);
  }
  // Bitfields that select no colour at all are read as the default layout.
  if (h.masks_given && !h.r.mask && !h.g.mask && !h.b.mask) h.masks_given = false;
  // Default layouts: five bits per colour and no alpha at 16 bits, eight bits per channel with
  // alpha in the top byte at 32 bits.
  if (!h.masks_given && h.bpp == 16) {
    h.r.set(0x7c00);
    h.g.set(0x03e0);
    h.b.set(0x001f);
    h.a.set(0);
  } else if (!h.masks_given && h.bpp == 32) {
    h.r.set(0x00ff0000);
    h.g.set(0x0000ff00);
    h.b.set(0x000000ff);
    h.a.set(0xff000000);
  }

  if (h.bpp <= 8 && with_palette) {
    // Core palettes store three bytes per colour; the others add a fourth byte, which is ignored
    // here.
    const size_t entry = core ? 3 : 4;
    size_t count = size_t{1} << h.bpp;
    // The colour count lies at offset 32, so the header must reach 36 bytes to have it. Zero, or a
    // number beyond what the depth can index, means the full table.
    if (!core && dib >= 36) {
      const uint32_t used = in.u32(d + 32);
      if (used != 0 && used < count) count = used;
    }
    // A palette cut short by the pixel data offset keeps what fits.
    if (off_bits > pos && off_bits < pos + count * entry) count = (off_bits - pos) / entry;
    // At the end of the file the palette likewise shrinks to the whole entries present. Indices
    // past it are drawn black by the decoders.
    if (!in.has(pos, count * entry)) count = pos < in.size() ? (in.size() - pos) / entry : 0;
    h.palette.resize(count);
    for (size_t k = 0; k < count; ++k) {
      const uint8_t* p = in.at(pos + k * entry);
      h.palette[k] = Rgba{p[2], p[1], p[0], 255};
    }
    pos += count * entry;
  }
  // An offset below 26, the file header plus the smallest info header, cannot be real; the pixels
  // are then taken to follow directly after what was parsed.
  h.data_offset = off_bits != 0 && off_bits >= kFileHeader + 12 ? off_bits : pos;
  return h;
}

// Bytes a pixel needs in the layout a decoder would keep: RGB, or RGBA when
// the file can carry transparency.
uint64_t native_bytes(const Header& h) {
  // RLE counts as transparent because pixels its runs skip keep alpha 0.
  const bool alpha = h.compression == bi_rle4 || h.compression == bi_rle8 || h.a.mask != 0;
  return alpha ? 4 : 3;
}

void decode_uncompressed(const Reader& in, const Header& h, std::vector<uint8_t>& px) {
  // Rows are padded to 32 bits: 5 pixels at 24 bpp are 120 bits, (120 + 31) / 32 * 4 = 16 bytes.
  const uint64_t stride = (uint64_t{h.width} * h.bpp + 31) / 32 * 4;
  if (!in.has(h.data_offset, stride * h.height)) throw ImageError("BMP pixel data is truncated");
  const Rgba black{};
  for (uint32_t row = 0; row < h.height; ++row) {
    const uint8_t* s = in.at(h.data_offset + row * stride);
    const uint32_t y = h.top_down ? row : h.height - 1 - row;
    uint8_t* o = px.data() + static_cast<size_t>(y) * h.width * 4;
    for (uint32_t x = 0; x < h.width; ++x, o += 4) {
      Rgba c;
      switch (h.bpp) {
        case 1:
        case 2:
        case 4:
        case 8: {
          // The leftmost pixel sits in the highest bits of a byte. At 4 bpp, x = 3 starts at bit
          // 12, which is byte 1 with shift 8 - 4 - 4 = 0, the low nibble.
          const uint64_t bit = uint64_t{x} * h.bpp;
          const unsigned shift = 8 - h.bpp - static_cast<unsigned>(bit % 8);
          const unsigned idx = (s[bit / 8] >> shift) & ((1u << h.bpp) - 1);
          c = idx < h.palette.size() ? h.palette[idx] : black;
          break;
        }
        case 24:
          c = Rgba{s[3 * x + 2], s[3 * x + 1], s[3 * x], 255};
          break;
        case 16: {
          const uint32_t v = s[2 * x] | (s[2 * x + 1] << 8);
          c = Rgba{h.r.apply(v, 0), h.g.apply(v, 0), h.b.apply(v, 0), h.a.apply(v, 255)};
          break;
        }
        case 32: {
          const uint32_t v = uint32_t{s[4 * x]} | (uint32_t{s[4 * x + 1]} << 8) | (uint32_t{s[4 * x + 2]} << 16) |
                             (uint32_t{s[4 * x + 3]} << 24);
          c = Rgba{h.r.apply(v, 0), h.g.apply(v, 0), h.b.apply(v, 0), h.a.apply(v, 255)};
          break;
        }
      }
      o[0] = c.r, o[1] = c.g, o[2] = c.b, o[3] = c.a;
    }
  }
  // Many writers leave the fourth byte zero; an image whose alpha is zero
  // everywhere is meant to be opaque.
  if (h.a.mask != 0) {
    // A single nonzero alpha is enough to keep the channel as stored.
    bool any = false;
    for (size_t i = 3; i < px.size() && !any; i += 4) any = px[i] != 0;
    if (!any)
      for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  }
}

// Pixels the runs skip (by a delta or an early end of line) stay transparent.
void decode_rle(const Reader& in, const Header& h, std::vector<uint8_t>& px) {
  const bool four = h.compression == bi_rle4;
  const Rgba black{};
  size_t pos = h.data_offset;
  if (pos > in.size()) throw ImageError("BMP pixel data is truncated");
  uint64_t x = 0, row = 0;  // row counts from the first stored row
  // Writes one pixel if it lies inside the image and advances x either way, so runs and deltas
  // that overshoot are clipped and do not wrap to the next row.
  auto put = [&](unsigned idx) {
    if (x < h.width && row < h.height) {
      const Rgba& c = idx < h.palette.size() ? h.palette[idx] : black;
      const uint32_t y = h.top_down ? row : h.height - 1 - row;
      uint8_t* o = px.data() + (static_cast<size_t>(y) * h.width + x) * 4;
      o[0] = c.r, o[1] = c.g, o[2] = c.b, o[3] = c.a;
    }
    ++x;
  };
  while (row < h.height) {
    if (!in.has(pos, 2)) break;  // no end-of-bitmap marker: keep what came
    const uint8_t n = *in.at(pos), v = *in.at(pos + 1);
    pos += 2;
    if (n > 0) {
      // In RLE4 the two nibbles of v alternate, high one first: n = 5 with v = 0x3a gives 3, a, 3,
      // a, 3. The loop stops at the right edge, as the rest would be clipped.
      for (unsigned k = 0; k < n && x < h.width; ++k) put(four ? (k % 2 ? v & 0x0f : v >> 4) : v);
      continue;
    }
    if (v == 0) {  // end of line
      x = 0;
      ++row;
    } else if (v == 1) {  // end of bitmap
      break;
    } else if (v == 2) {  // delta
      // A delta or absolute run cut off in the middle is an error, unlike a stream that ends
      // between codes.
      in.need(pos, 2);
      x += *in.at(pos);
      row += *in.at(pos + 1);
      pos += 2;
    } else {  // absolute run of v pixels, padded to a 16-bit boundary
      // Five RLE4 pixels take (5 + 1) / 2 = 3 bytes, and pos then moves on by 4 because of the
      // padding.
      const size_t bytes = four ? (v + 1u) / 2 : v;
      in.need(pos, bytes);
      const uint8_t* s = in.at(pos);
      for (unsigned k = 0; k < v; ++k) put(four ? (k % 2 ? s[k / 2] & 0x0f : s[k / 2] >> 4) : s[k]);
      pos += bytes + (bytes & 1);
    }
  }
}

}  // namespace

// Checks the header but neither the memory budget nor the presence of pixel data.
Size bmp_size(std::span<const uint8_t> bytes) {
  const Header h = parse_header(Reader(bytes), false);
  return {h.width, h.height};
}

void decode_bmp(std::span<const uint8_t> bytes, RowSink& sink) {
  const Reader in(bytes);
  const Header h = parse_header(in, true);
  // Must come before the stride arithmetic below: it bounds the pixel count, without which stride
  // * height could overflow 64 bits.
  check_pixel_budget(h.width, h.height, native_bytes(h));
  const Size size{h.width, h.height};
  // The answer is ignored, since this decoder always delivers full size. The call still matters,
  // because check_header's sink ends the decode here by throwing.
  sink.wanted(size);
  const bool rle = h.compression == bi_rle4 || h.compression == bi_rle8;
  if (!rle) {
    // Reject short files before allocating for what they claim.
    const uint64_t stride = (uint64_t{h.width} * h.bpp + 31) / 32 * 4;
    if (!in.has(h.data_offset, stride * h.height)) throw ImageError("BMP pixel data is truncated");
  }
  // The zero fill is what makes pixels skipped by RLE transparent.
  std::vector<uint8_t> px(static_cast<size_t>(h.width) * h.height * 4, 0);
  if (rle)
    decode_rle(in, h, px);
  else
    decode_uncompressed(in, h, px);
  feed_rows(sink, size, px.data());
}

}  // namespace detail
}  // namespace bx::img
