#include "imaging/composite.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace bx::img {

namespace {

// c / 255 in single precision, for every byte value.
const std::array<float, 256>& unit_table() {
  static const std::array<float, 256> t = [] {
    std::array<float, 256> a{};
    for (int i = 0; i < 256; ++i) a[i] = static_cast<float>(i) / 255.0f;
    return a;
  }();
  return t;
}

// Scales back to 0…255, truncating toward zero and saturating at the ends.
inline uint8_t to_byte(float unit) {
  float v = unit * 255.0f;
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

inline void blend(uint8_t* d, const uint8_t* s, const std::array<float, 256>& u) {
  const uint8_t sa = s[3];
  if (sa == 0) return;
  if (sa == 255) {
    std::memcpy(d, s, 4);
    return;
  }
  const float as = u[sa];
  const float ad = u[d[3]];
  const float a = (as + ad) - (as * ad);
  for (int c = 0; c < 3; ++c) {
    const float cs = u[s[c]];
    const float cd = u[d[c]];
    // Grouped as written: cs·as + (cd·ad)·(1 − as), then the division.
    const float v = ((cs * as) + ((cd * ad) * (1.0f - as))) / a;
    d[c] = to_byte(v);
  }
  d[3] = to_byte(a);
}

}  // namespace

void over_pixel(uint8_t* dst, const uint8_t* src) { blend(dst, src, unit_table()); }

void composite_row_over(uint8_t* d, const uint8_t* s, size_t n) {
  const auto& u = unit_table();
  size_t i = 0;
  while (i < n) {
    // Runs of opaque pixels are copied whole; that is most of a rendered page.
    size_t j = i;
    while (j < n && s[j * 4 + 3] == 255) ++j;
    if (j > i) {
      std::memcpy(d + i * 4, s + i * 4, (j - i) * 4);
      i = j;
      continue;
    }
    blend(d + i * 4, s + i * 4, u);
    ++i;
  }
}

void composite_over(Image& dst, const Image& src, int64_t x, int64_t y) {
  if (dst.channels != 4 || src.channels != 4) throw ImageError("compositing needs RGBA images");
  const int64_t x0 = std::max<int64_t>(0, x);
  const int64_t y0 = std::max<int64_t>(0, y);
  const int64_t x1 = std::min<int64_t>(dst.width, x + static_cast<int64_t>(src.width));
  const int64_t y1 = std::min<int64_t>(dst.height, y + static_cast<int64_t>(src.height));
  if (x0 >= x1 || y0 >= y1) return;
  const size_t n = static_cast<size_t>(x1 - x0);
  for (int64_t row = y0; row < y1; ++row) {
    uint8_t* d = dst.pixels.data() + (static_cast<size_t>(row) * dst.width + static_cast<size_t>(x0)) * 4;
    const uint8_t* s = src.pixels.data() + (static_cast<size_t>(row - y) * src.width + static_cast<size_t>(x0 - x)) * 4;
    composite_row_over(d, s, n);
  }
}

}  // namespace bx::img
