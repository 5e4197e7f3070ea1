#include "imaging/composite.h"

#include <gtest/gtest.h>

#include <array>

namespace bx::img {
namespace {

using Px = std::array<uint8_t, 4>;

// Expected values worked out separately in single precision, in the order
// a = as + ad − as·ad, c = (cs·as + cd·ad·(1 − as)) ÷ a, truncated.
TEST(Composite, OverPixelInStraightAlpha) {
  struct Case {
    Px src, dst, out;
  };
  const Case cases[] = {
      {{12, 34, 56, 0}, {9, 8, 7, 6}, {9, 8, 7, 6}},         // transparent source: unchanged
      {{12, 34, 56, 255}, {9, 8, 7, 6}, {12, 34, 56, 255}},  // opaque source: replaced
      {{200, 100, 50, 128}, {0, 0, 0, 0}, {200, 100, 50, 128}},
      {{11, 22, 43, 3}, {0, 0, 0, 0}, {10, 21, 42, 3}},  // rounding in the division shows
      {{172, 1, 254, 3}, {0, 0, 0, 0}, {171, 1, 254, 3}},
      {{200, 100, 50, 128}, {10, 20, 30, 255}, {105, 60, 40, 254}},  // 0.99999994 truncates to 254
      {{255, 0, 0, 1}, {0, 0, 255, 128}, {1, 0, 253, 128}},
      {{90, 180, 45, 200}, {250, 5, 130, 77}, {102, 166, 51, 216}},
  };
  for (const auto& c : cases) {
    Px d = c.dst;
    over_pixel(d.data(), c.src.data());
    EXPECT_EQ(d, c.out) << int(c.src[0]) << "," << int(c.src[1]) << "," << int(c.src[2]) << "," << int(c.src[3]);
  }
}

Image filled(uint32_t w, uint32_t h, Px px) {
  Image im{w, h, 4, {}};
  for (uint32_t i = 0; i < w * h; ++i) im.pixels.insert(im.pixels.end(), px.begin(), px.end());
  return im;
}

Px at(const Image& im, uint32_t x, uint32_t y) {
  const uint8_t* p = &im.pixels[(static_cast<size_t>(y) * im.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(Composite, PlacementAndClipping) {
  const Px clear{0, 0, 0, 0};
  const Px red{255, 0, 0, 255};
  struct Case {
    int64_t x, y;
    uint32_t sw, sh;
  };
  // A 4 x 3 target; sources overhanging each edge or lying wholly outside.
  const Case cases[] = {{1, 1, 2, 1}, {-1, -1, 2, 2}, {3, 2, 3, 3}, {-5, 0, 2, 2}, {0, 3, 4, 1}, {-1, -1, 6, 5}};
  for (const auto& c : cases) {
    Image dst = filled(4, 3, clear);
    composite_over(dst, filled(c.sw, c.sh, red), c.x, c.y);
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 4; ++x) {
        const bool inside =
            int64_t(x) >= c.x && int64_t(x) < c.x + c.sw && int64_t(y) >= c.y && int64_t(y) < c.y + c.sh;
        EXPECT_EQ(at(dst, x, y), inside ? red : clear)
            << "source at " << c.x << "," << c.y << " pixel " << x << "," << y;
      }
  }
  Image grey{2, 2, 3, std::vector<uint8_t>(12, 0)};
  Image dst = filled(2, 2, clear);
  EXPECT_THROW(composite_over(dst, grey, 0, 0), ImageError);
}

}  // namespace
}  // namespace bx::img
