// Truncated, inconsistent and oversized files: decoders answer ImageError
// (or, where the format allows, a picture of the stated size), never crash,
// and never allocate for sizes past the pixel limit.
#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.h"
#include "imaging/image.h"

namespace bx::img {
namespace {

using test::fixture;

void expect_graceful(const std::vector<uint8_t>& bytes, Format format, const std::string& what) {
  try {
    const Image im = decode(bytes, format);
    const Size s = read_size(bytes, format);
    EXPECT_EQ(im.width, s.width) << what;
    EXPECT_EQ(im.height, s.height) << what;
    EXPECT_EQ(im.pixels.size(), size_t{im.width} * im.height * 4) << what;
  } catch (const ImageError&) {
  }
  try {
    read_size(bytes, format);
  } catch (const ImageError&) {
  }
}

TEST(Hostile, EveryPrefixOfEveryFixture) {
  for (const auto& c : test::fixture_manifest()) {
    const auto bytes = fixture(c.file);
    const Format format = *format_from_extension(c.file);
    for (size_t n = 0; n < bytes.size(); n += (format == Format::bmp ? 1 : 7))
      expect_graceful(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)), format,
                      c.file + " cut at " + std::to_string(n));
  }
}

TEST(Hostile, TruncatedUncompressedBmpIsAnError) {
  auto bytes = fixture("rgb_24bit.bmp");
  bytes.resize(bytes.size() - 1);
  EXPECT_THROW(decode(bytes, Format::bmp), ImageError);
  // Its header alone still tells the size.
  EXPECT_EQ(read_size(bytes, Format::bmp), (Size{11, 6}));
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

TEST(Hostile, BrokenBmpHeaders) {
  const auto base = fixture("pal_4bit.bmp");
  struct Case {
    const char* what;
    void (*patch)(std::vector<uint8_t>&);
  } cases[] = {
      {"bit depth 0", [](auto& b) { put16(b, 28, 0); }},
      {"bit depth 3", [](auto& b) { put16(b, 28, 3); }},
      {"JPEG inside", [](auto& b) { put32(b, 30, 4); }},
      {"unknown compression", [](auto& b) { put32(b, 30, 99); }},
      {"RLE8 at 4 bpp", [](auto& b) { put32(b, 30, 1); }},
      {"bitfields at 4 bpp", [](auto& b) { put32(b, 30, 3); }},
      {"negative width", [](auto& b) { put32(b, 18, 0xfffffff0u); }},
      {"zero height", [](auto& b) { put32(b, 22, 0); }},
      {"most negative height", [](auto& b) { put32(b, 22, 0x80000000u); }},
      {"header size 7", [](auto& b) { put32(b, 14, 7); }},
      {"header size past the file", [](auto& b) { put32(b, 14, 4000); }},
      {"pixel offset past the file", [](auto& b) { put32(b, 10, 0x7fffffff); }},
      {"palette count huge", [](auto& b) { put32(b, 46, 0xffffffffu); }},
      {"not BM", [](auto& b) { b[0] = 'X'; }},
  };
  for (const auto& c : cases) {
    auto bytes = base;
    c.patch(bytes);
    expect_graceful(bytes, Format::bmp, c.what);
  }
  // A palette index past the palette decodes as opaque black rather than
  // reading beyond it; the indices within it keep their colours.
  auto short_palette = base;
  put32(short_palette, 46, 2);
  const Image whole = decode(base, Format::bmp);
  const Image im = decode(short_palette, Format::bmp);
  ASSERT_EQ(im.width, 11u);
  ASSERT_EQ(im.pixels.size(), whole.pixels.size());
  const uint8_t black[4] = {0, 0, 0, 255};
  size_t blacked = 0;
  for (size_t i = 0; i < im.pixels.size(); i += 4) {
    if (std::memcmp(&im.pixels[i], &whole.pixels[i], 4) == 0) continue;
    EXPECT_EQ(std::memcmp(&im.pixels[i], black, 4), 0) << "pixel " << i / 4;
    ++blacked;
  }
  EXPECT_GT(blacked, 0u);  // the fixture uses more than two palette entries
}

TEST(Hostile, RleRunsPastTheEdgesAreClipped) {
  // Runs longer than a row, deltas past the image and an unterminated stream.
  auto bytes = fixture("rle8.bmp");
  const uint32_t off = bytes[10] | (bytes[11] << 8);
  bytes.resize(off);
  const uint8_t stream[] = {255, 3, 0, 2, 250, 250, 200, 4, 0, 0, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 2};
  bytes.insert(bytes.end(), std::begin(stream), std::end(stream));
  const Image im = decode(bytes, Format::bmp);
  EXPECT_EQ(im.width, 11u);
  EXPECT_EQ(im.height, 6u);
}

std::string decode_error(const std::vector<uint8_t>& bytes, Format format) {
  try {
    decode(bytes, format);
  } catch (const ImageError& e) {
    return e.what();
  }
  return "<decoded>";
}

uint32_t crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
  }
  return ~c;
}

TEST(Hostile, PixelLimitIsCheckedBeforeAllocating) {
  // 20000 × 20000 RGBA PNG = 1.6 GB: refused from the header.
  auto png = fixture("rgba_interlaced.png");
  auto be32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) png[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
  };
  be32(16, 20000);
  be32(20, 20000);
  be32(29, crc32(png.data() + 12, 17));
  EXPECT_EQ(read_size(png, Format::png), (Size{20000, 20000}));
  const std::string past_limit = "exceeds the memory limit";
  EXPECT_NE(decode_error(png, Format::png).find(past_limit), std::string::npos) << decode_error(png, Format::png);

  // A JPEG frame of 60000 × 60000 (10.8 GB as RGB).
  auto jpg = fixture("baseline.jpg");
  for (size_t i = 2; i + 9 < jpg.size(); ++i)
    if (jpg[i] == 0xff && jpg[i + 1] == 0xc0) {
      jpg[i + 5] = jpg[i + 7] = 60000 >> 8;
      jpg[i + 6] = jpg[i + 8] = 60000 & 255;
      break;
    }
  EXPECT_EQ(read_size(jpg, Format::jpeg), (Size{60000, 60000}));
  EXPECT_NE(decode_error(jpg, Format::jpeg).find(past_limit), std::string::npos) << decode_error(jpg, Format::jpeg);

  // A 24-bit BMP of 16384 × 16384 needs 768 MiB as RGB; at 13000 × 13000 it
  // fits the limit but the file is short, which is noticed before allocating.
  auto bmp = fixture("rgb_24bit.bmp");
  put32(bmp, 18, 16384);
  put32(bmp, 22, 16384);
  EXPECT_NE(decode_error(bmp, Format::bmp).find(past_limit), std::string::npos) << decode_error(bmp, Format::bmp);
  put32(bmp, 18, 13000);
  put32(bmp, 22, 13000);
  EXPECT_EQ(decode_error(bmp, Format::bmp), "BMP pixel data is truncated");
}

}  // namespace
}  // namespace bx::img
