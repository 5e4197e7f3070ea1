#include <algorithm>
#include <cmath>

#include "imaging/internal.h"
#include "imaging/resizer.h"

namespace bx::img {
namespace detail {

TriangleResizer::Taps TriangleResizer::make_taps(uint32_t src, uint32_t dst) {
  Taps t;
  t.first.resize(dst);
  t.count.resize(dst);
  t.offset.resize(dst);
  const double ratio = static_cast<double>(src) / dst;
  const double sratio = std::max(ratio, 1.0);  // widen the kernel when shrinking
  const double support = sratio;
  for (uint32_t x = 0; x < dst; ++x) {
    const double center = (x + 0.5) * ratio;
    int64_t left = static_cast<int64_t>(std::floor(center - support));
    left = std::clamp<int64_t>(left, 0, static_cast<int64_t>(src) - 1);
    int64_t right = static_cast<int64_t>(std::ceil(center + support));
    right = std::clamp<int64_t>(right, left + 1, src);
    const size_t base = t.weights.size();
    double sum = 0;
    for (int64_t i = left; i < right; ++i) {
      const double d = std::fabs((i + 0.5 - center) / sratio);
      const double w = d < 1.0 ? 1.0 - d : 0.0;
      t.weights.push_back(static_cast<float>(w));
      sum += w;
    }
    // Drop zero-weight taps at both ends so loops stay tight.
    size_t lo = base, hi = t.weights.size();
    while (hi - lo > 1 && t.weights[lo] == 0.0f) ++lo, ++left;
    while (hi - lo > 1 && t.weights[hi - 1] == 0.0f) --hi;
    std::move(t.weights.begin() + lo, t.weights.begin() + hi, t.weights.begin() + base);
    t.weights.resize(base + (hi - lo));
    if (sum <= 0) {
      t.weights[base] = 1.0f;
      sum = 1.0;
    }
    for (size_t k = base; k < t.weights.size(); ++k) t.weights[k] = static_cast<float>(t.weights[k] / sum);
    t.first[x] = static_cast<uint32_t>(left);
    t.count[x] = static_cast<uint32_t>(t.weights.size() - base);
    t.offset[x] = static_cast<uint32_t>(base);
    t.max_count = std::max(t.max_count, t.count[x]);
  }
  return t;
}

TriangleResizer::TriangleResizer(Size src, Size dst) : src_(src), dst_(dst) {
  if (src.width == 0 || src.height == 0 || dst.width == 0 || dst.height == 0)
    throw ImageError("cannot resize an empty image");
  check_pixel_budget(dst.width, dst.height, 4);
  htaps_ = make_taps(src.width, dst.width);
  vtaps_ = make_taps(src.height, dst.height);
  premul_.resize(static_cast<size_t>(src.width) * 4);
  ring_rows_ = vtaps_.max_count;
  ring_.resize(static_cast<size_t>(ring_rows_) * dst.width * 4);
  acc_.resize(static_cast<size_t>(dst.width) * 4);
  out_.width = dst.width;
  out_.height = dst.height;
  out_.channels = 4;
  out_.pixels.resize(static_cast<size_t>(dst.width) * dst.height * 4);
}

void TriangleResizer::push_row(const uint8_t* rgba) {
  if (rows_in_ >= src_.height) throw ImageError("too many rows for the resize");
  float* p = premul_.data();
  for (uint32_t x = 0; x < src_.width; ++x) {
    const float a = rgba[4 * x + 3];
    p[4 * x + 0] = rgba[4 * x + 0] * a;
    p[4 * x + 1] = rgba[4 * x + 1] * a;
    p[4 * x + 2] = rgba[4 * x + 2] * a;
    p[4 * x + 3] = a;
  }
  float* dst = ring_.data() + static_cast<size_t>(rows_in_ % ring_rows_) * dst_.width * 4;
  for (uint32_t x = 0; x < dst_.width; ++x) {
    const float* w = htaps_.weights.data() + htaps_.offset[x];
    const float* s = p + static_cast<size_t>(htaps_.first[x]) * 4;
    float r = 0, g = 0, b = 0, a = 0;
    for (uint32_t k = 0, n = htaps_.count[x]; k < n; ++k) {
      r += w[k] * s[4 * k + 0];
      g += w[k] * s[4 * k + 1];
      b += w[k] * s[4 * k + 2];
      a += w[k] * s[4 * k + 3];
    }
    dst[4 * x + 0] = r;
    dst[4 * x + 1] = g;
    dst[4 * x + 2] = b;
    dst[4 * x + 3] = a;
  }
  ++rows_in_;
  emit_ready_rows();
}

namespace {
inline uint8_t to_byte(float v) {
  v = std::round(v);
  return static_cast<uint8_t>(v <= 0 ? 0 : v >= 255 ? 255 : v);
}
}  // namespace

void TriangleResizer::emit_ready_rows() {
  const size_t row_floats = static_cast<size_t>(dst_.width) * 4;
  std::vector<float>& acc = acc_;
  while (rows_out_ < dst_.height && vtaps_.first[rows_out_] + vtaps_.count[rows_out_] <= rows_in_) {
    const uint32_t y = rows_out_;
    std::fill(acc.begin(), acc.end(), 0.0f);
    const float* w = vtaps_.weights.data() + vtaps_.offset[y];
    for (uint32_t k = 0; k < vtaps_.count[y]; ++k) {
      const float* s = ring_.data() + static_cast<size_t>((vtaps_.first[y] + k) % ring_rows_) * row_floats;
      const float wk = w[k];
      for (size_t i = 0; i < row_floats; ++i) acc[i] += wk * s[i];
    }
    uint8_t* out = out_.pixels.data() + static_cast<size_t>(y) * row_floats;
    for (uint32_t x = 0; x < dst_.width; ++x) {
      const float a = acc[4 * x + 3];
      if (a < 0.5f) {
        out[4 * x + 0] = out[4 * x + 1] = out[4 * x + 2] = out[4 * x + 3] = 0;
        continue;
      }
      const float inv = 1.0f / a;
      out[4 * x + 0] = to_byte(acc[4 * x + 0] * inv);
      out[4 * x + 1] = to_byte(acc[4 * x + 1] * inv);
      out[4 * x + 2] = to_byte(acc[4 * x + 2] * inv);
      out[4 * x + 3] = to_byte(a);
    }
    ++rows_out_;
  }
}

Image TriangleResizer::finish() {
  if (rows_in_ != src_.height || rows_out_ != dst_.height) throw ImageError("image data ended early");
  return std::move(out_);
}

}  // namespace detail

Image resize(const Image& src, uint32_t width, uint32_t height) {
  if (src.channels != 4) throw ImageError("resize expects an RGBA image");
  if (src.pixels.size() < static_cast<size_t>(src.width) * src.height * 4) throw ImageError("image buffer is too short");
  detail::TriangleResizer r({src.width, src.height}, {width, height});
  const size_t stride = static_cast<size_t>(src.width) * 4;
  for (uint32_t y = 0; y < src.height; ++y) r.push_row(src.pixels.data() + y * stride);
  return r.finish();
}

}  // namespace bx::img
