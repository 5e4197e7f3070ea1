/*
 * Checks resize, the encoders and format_from_bytes on small images built in memory. Two
 * generators feed the tests: a flat colour, where the right result is known for every output
 * pixel, and a ramp whose channels differ from one another, so that mixed-up channels or rows
 * show. Lossless output must decode to exactly the source bytes, JPEG output only to near ones.
 * Arguments that cannot be honoured must end in ImageError.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "fixtures.h"
#include "imaging/image.h"

namespace bx::img {
namespace {

Image solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // The size is worked out in size_t, so the product of sides and channels is not cut to 32 bits.
  Image im{w, h, 4, std::vector<uint8_t>(size_t{w} * h * 4)};
  for (size_t i = 0; i < im.pixels.size(); i += 4) {
    im.pixels[i] = r, im.pixels[i + 1] = g, im.pixels[i + 2] = b, im.pixels[i + 3] = a;
  }
  return im;
}

// Needs w and h of at least 2, since both ramps divide by the side less one. Red runs left to
// right and green top to bottom, from 0 to exactly 255.
Image gradient(uint32_t w, uint32_t h) {
  Image im{w, h, 4, std::vector<uint8_t>(size_t{w} * h * 4)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &im.pixels[(size_t{y} * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<uint8_t>(y * 255 / (h - 1));
      // Wraps past 255: x + y = 36 gives 252 and 37 gives 259, stored as 3. These jumps give the
      // lossless encoders something other than smooth slopes.
      p[2] = static_cast<uint8_t>((x + y) * 7);
      // Alpha runs from 100 to 255, so no pixel is fully transparent and the round trips do not
      // depend on what happens to colour under zero alpha.
      p[3] = static_cast<uint8_t>(100 + (x * 155) / (w - 1));
    }
  return im;
}

TEST(Resize, SizesAndFlatColour) {
  struct Case {
    uint32_t sw, sh, dw, dh;
  } cases[] = {{1000, 333, 240, 80}, {4801, 1, 240, 1}, {1000, 6, 167, 1}, {7, 5, 7, 5},
               {3, 3, 10, 10},       {1, 1, 4, 3},      {50, 50, 1, 1},    {640, 480, 241, 179}};
  for (const auto& c : cases) {
    const Image out = resize(solid(c.sw, c.sh, 10, 200, 77, 255), c.dw, c.dh);
    ASSERT_EQ(out.width, c.dw);
    ASSERT_EQ(out.height, c.dh);
    // Compared exactly: filter weights that do not add up to one would move a flat colour by a
    // step or more. ASSERT stops at the first bad pixel, and i / 4 turns the byte offset into a
    // pixel number.
    for (size_t i = 0; i < out.pixels.size(); i += 4)
      ASSERT_TRUE(out.pixels[i] == 10 && out.pixels[i + 1] == 200 && out.pixels[i + 2] == 77 &&
                  out.pixels[i + 3] == 255)
          << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " at " << i / 4;
  }
}

TEST(Resize, HalvingAveragesNeighbours) {
  // Two columns 0 and 200: shrinking to one column gives their mean.
  Image im = solid(2, 1, 0, 0, 0, 255);
  im.pixels[4] = 200;
  const Image out = resize(im, 1, 1);
  EXPECT_EQ(out.pixels[0], 100);
  // A linear ramp stays linear in the middle when halved.
  const Image ramp = resize(gradient(64, 2), 32, 1);
  // Output column x covers source columns 2x and 2x + 1, whose centre is 2x + 0.5: for x = 10 that
  // is 20.5 * 255 / 63, about 83. Four columns at each end are left out, where the filter meets
  // the border.
  for (uint32_t x = 4; x < 28; ++x) EXPECT_NEAR(ramp.pixels[x * 4], (2 * x + 0.5) * 255 / 63, 2) << x;
}

TEST(Resize, TransparentPixelsLendNoColour) {
  // Left half opaque red, right half fully transparent green: no green may
  // bleed into the result, and alpha falls off smoothly.
  Image im = solid(8, 2, 255, 0, 0, 255);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 4; x < 8; ++x) {
      uint8_t* p = &im.pixels[(y * 8 + x) * 4];
      p[0] = 0, p[1] = 255, p[2] = 0, p[3] = 0;
    }
  const Image out = resize(im, 4, 1);
  for (uint32_t x = 0; x < 4; ++x) {
    const uint8_t* p = &out.pixels[x * 4];
    // With zero alpha the colour cannot be seen, so it is not held to a value.
    if (p[3] > 0) {
      EXPECT_EQ(p[0], 255) << x;
      EXPECT_EQ(p[1], 0) << x;
    }
  }
  // Bytes 3, 7, 11 and 15 are the alphas of the four output columns, left to right. The ends must
  // stay fully opaque and fully clear, and the two middle ones must fall.
  EXPECT_EQ(out.pixels[3], 255);
  EXPECT_EQ(out.pixels[15], 0);
  EXPECT_GT(out.pixels[7], out.pixels[11]);
}

TEST(Resize, RejectsEmptyAndNonRgba) {
  EXPECT_THROW(resize(solid(4, 4, 0, 0, 0, 0), 0, 3), ImageError);
  // The buffer fits one channel (4 * 4 * 1 = 16), so only the channel count can be the reason for
  // the refusal.
  Image grey{4, 4, 1, std::vector<uint8_t>(16)};
  EXPECT_THROW(resize(grey, 2, 2), ImageError);
}

TEST(Encode, PngAndWebpLosslessRoundTrip) {
  const Image src = gradient(37, 23);
  for (auto compression : {PngCompression::standard, PngCompression::fast}) {
    const auto png = encode_png(src, compression);
    EXPECT_EQ(format_from_bytes(png), Format::png);
    const Image back = decode(png, Format::png);
    EXPECT_EQ(back.pixels, src.pixels);
  }
  const auto webp = encode_webp_lossless(src);
  ASSERT_EQ(format_from_bytes(webp), Format::webp);
  // The first 12 bytes of a WebP file are the RIFF tag, a size and the WEBP tag; the name of the
  // first chunk follows.
  EXPECT_EQ(std::memcmp(webp.data() + 12, "VP8L", 4), 0);  // the lossless bitstream
  EXPECT_EQ(decode(webp, Format::webp).pixels, src.pixels);
}

TEST(Encode, JpegIsBaselineAndFollowsQuality) {
  Image src = gradient(64, 48);
  for (size_t i = 0; i < src.pixels.size(); i += 4) src.pixels[i + 2] = 128;  // smooth, as JPEG likes
  const auto high = encode_jpeg(src, 95);
  const auto low = encode_jpeg(src, 40);
  EXPECT_LT(low.size(), high.size());
  // Baseline: a SOF0 frame, no progressive SOF2.
  auto has_marker = [](const std::vector<uint8_t>& b, uint8_t m) {
    // Written as i + 1 < size because size - 1 would wrap round for an empty buffer.
    for (size_t i = 0; i + 1 < b.size(); ++i)
      if (b[i] == 0xff && b[i + 1] == m) return true;
    return false;
  };
  EXPECT_TRUE(has_marker(high, 0xc0));
  EXPECT_FALSE(has_marker(high, 0xc2));
  const Image back = decode(high, Format::jpeg);
  ASSERT_EQ(back.width, 64u);
  for (size_t i = 0; i < back.pixels.size(); i += 4) {
    // The source alpha runs from 100 to 255, so a colour blended with it would miss this tolerance
    // in the more transparent columns.
    EXPECT_NEAR(back.pixels[i], src.pixels[i], 12);
    EXPECT_EQ(back.pixels[i + 3], 255);  // alpha is dropped
  }
  // Out-of-range qualities are clamped to 1 and 100 rather than refused, and
  // the clamp sits at those ends: the qualities next to them encode otherwise.
  const auto lowest = encode_jpeg(src, 1), highest = encode_jpeg(src, 100);
  for (int q : {0, -40}) EXPECT_EQ(encode_jpeg(src, q), lowest) << q;
  for (int q : {101, 255, 1000}) EXPECT_EQ(encode_jpeg(src, q), highest) << q;
  EXPECT_NE(encode_jpeg(src, 2), lowest);
  EXPECT_NE(encode_jpeg(src, 99), highest);
}

TEST(Encode, WebpRefusesPastItsSideLimit) {
  // A width of 2 keeps the buffer at 128 KiB while the height alone crosses the limit.
  EXPECT_THROW(encode_webp_lossless(solid(2, 16384, 1, 2, 3, 255)), ImageError);
  EXPECT_NO_THROW(encode_webp_lossless(solid(2, 16383, 1, 2, 3, 255)));
  // PNG holds what WebP cannot.
  EXPECT_NO_THROW(encode_png(solid(2, 16384, 1, 2, 3, 255), PngCompression::fast));
}

TEST(Encode, RefusesBadInput) {
  Image rgb{2, 2, 3, std::vector<uint8_t>(12)};
  EXPECT_THROW(encode_png(rgb), ImageError);
  EXPECT_THROW(encode_jpeg(rgb, 90), ImageError);
  EXPECT_THROW(encode_webp_lossless(rgb), ImageError);
  // 4 x 4 RGBA needs 64 bytes and the buffer has 8, so the encoders must compare the sizes before
  // they read pixels.
  Image short_buffer{4, 4, 4, std::vector<uint8_t>(8)};
  EXPECT_THROW(encode_png(short_buffer), ImageError);
  EXPECT_THROW(encode_jpeg(short_buffer, 90), ImageError);
  EXPECT_THROW(encode_webp_lossless(short_buffer), ImageError);
}

}  // namespace
}  // namespace bx::img
