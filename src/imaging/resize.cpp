/*
 * Scales RGBA images with a triangle filter, first across and then down, while rows stream
 * through. The constructor works out the weights for both axes; push_row multiplies colour by
 * alpha, filters the row across and stores it in a ring of recent rows. It then calls
 * emit_ready_rows, which sums ring rows into every output row whose inputs are complete and
 * divides the alpha out again. Rows must come in order, exactly as many as the source has, before
 * finish hands over the image. The resize function drives this for an image already in memory.
 */
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/internal.h"
#include "imaging/resizer.h"

namespace bx::img {
namespace detail {

// Lists, for each output index, the source indices it draws on and their weights. For 4 to 2,
// output 0 is centred at 1 with support 2: sources 0, 1 and 2 weigh 0.75, 0.75 and 0.25, which
// become 3/7, 3/7 and 1/7.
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
    // Taps beyond the border are left out, not repeated; dividing by the sum below makes up for
    // them.
    left = std::clamp<int64_t>(left, 0, static_cast<int64_t>(src) - 1);
    int64_t right = static_cast<int64_t>(std::ceil(center + support));
    right = std::clamp<int64_t>(right, left + 1, src);
    const size_t base = t.weights.size();
    double sum = 0;
    for (int64_t i = left; i < right; ++i) {
      const double d = std::fabs((i + 0.5 - center) / sratio);
      // At equal sizes the neighbours lie at distance 1 and weigh 0, so trimming leaves one tap of
      // weight 1 and pixels pass through unchanged.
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
    // Trimming always keeps one tap; if even that weighs nothing, it gets full weight, which also
    // avoids a division by zero.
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
  // Enough rows for the widest vertical window: shrinking 4000 rows to 1000 keeps 8. Output rows
  // are emitted as soon as their last input arrives, so a slot is overwritten only when no later
  // output needs it.
  ring_rows_ = vtaps_.max_count;
  ring_.resize(static_cast<size_t>(ring_rows_) * dst.width * 4);
  acc_.resize(static_cast<size_t>(dst.width) * 4);
  out_.width = dst.width;
  out_.height = dst.height;
  out_.channels = 4;
  out_.pixels.resize(static_cast<size_t>(dst.width) * dst.height * 4);
}

namespace {
// One RGBA pixel in four float lanes; the compiler maps it onto SIMD registers.
typedef float v4 __attribute__((vector_size(16)));
typedef uint8_t u8x4 __attribute__((vector_size(4)));
inline v4 load(const float* p) {
  v4 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
inline void store(float* p, v4 v) { __builtin_memcpy(p, &v, sizeof v); }
}  // namespace

void TriangleResizer::push_row(const uint8_t* rgba) {
  if (rows_in_ >= src_.height) throw ImageError("too many rows for the resize");
  float* p = premul_.data();
  uint32_t x = 0;
#if defined(__SSE2__)
  // Four pixels at a time: widen the bytes to floats, scale colour by alpha.
  const __m128i zero = _mm_setzero_si128();
  // The arguments run from the highest lane down, so the 0 masks the alpha lane, which is
  // multiplied by 1 instead of by itself.
  const __m128 colour_lanes = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  const __m128 one_in_alpha = _mm_set_ps(1.0f, 0, 0, 0);
  for (; x + 4 <= src_.width; x += 4) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 4 * x));
    const __m128i lo = _mm_unpacklo_epi8(px, zero), hi = _mm_unpackhi_epi8(px, zero);
    const __m128i q[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero), _mm_unpacklo_epi16(hi, zero),
                          _mm_unpackhi_epi16(hi, zero)};
    for (int k = 0; k < 4; ++k) {
      const __m128 c = _mm_cvtepi32_ps(q[k]);
      const __m128 a = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3));
      const __m128 m = _mm_or_ps(_mm_and_ps(a, colour_lanes), one_in_alpha);  // (a, a, a, 1)
      _mm_storeu_ps(p + 4 * (x + k), _mm_mul_ps(c, m));
    }
  }
#endif
  // Takes the up to three pixels left over, or the whole row without SSE2, by the same formula.
  const v4 one = {1, 1, 1, 1};
  for (; x < src_.width; ++x) {
    u8x4 px;
    __builtin_memcpy(&px, rgba + 4 * x, 4);
    const v4 c = __builtin_convertvector(px, v4);
    const v4 a = __builtin_shufflevector(c, one, 3, 3, 3, 4);  // (a, a, a, 1)
    store(p + 4 * x, c * a);
  }
  // Source row r lives in slot r % ring_rows_: with 8 slots, row 10 replaces row 2.
  // emit_ready_rows finds it by the same rule.
  float* dst = ring_.data() + static_cast<size_t>(rows_in_ % ring_rows_) * dst_.width * 4;
  for (uint32_t x = 0; x < dst_.width; ++x) {
    const float* w = htaps_.weights.data() + htaps_.offset[x];
    const float* s = p + static_cast<size_t>(htaps_.first[x]) * 4;
    // Two sums halve the chain of dependent additions.
    v4 even = {0, 0, 0, 0}, odd = {0, 0, 0, 0};
    const uint32_t n = htaps_.count[x];
    uint32_t k = 0;
    for (; k + 1 < n; k += 2) {
      even += w[k] * load(s + 4 * k);
      odd += w[k + 1] * load(s + 4 * k + 4);
    }
    if (k < n) even += w[k] * load(s + 4 * k);
    store(dst + 4 * x, even + odd);
  }
  // Counted before emitting, because the readiness test compares against the number of rows
  // stored.
  ++rows_in_;
  emit_ready_rows();
}

namespace {
inline uint8_t to_byte(float v) {
  return static_cast<uint8_t>(v <= 0 ? 0 : v >= 255 ? 255 : static_cast<int>(v + 0.5f));
}
}  // namespace

void TriangleResizer::emit_ready_rows() {
  const size_t row_floats = static_cast<size_t>(dst_.width) * 4;
  std::vector<float>& acc = acc_;
  // A loop, since one input row can complete several outputs when enlarging, or none when
  // shrinking. For 4 rows to 2, the outputs come after the third and fourth input.
  while (rows_out_ < dst_.height && vtaps_.first[rows_out_] + vtaps_.count[rows_out_] <= rows_in_) {
    const uint32_t y = rows_out_;
    std::fill(acc.begin(), acc.end(), 0.0f);
    const float* w = vtaps_.weights.data() + vtaps_.offset[y];
    for (uint32_t k = 0; k < vtaps_.count[y]; ++k) {
      const float* s = ring_.data() + static_cast<size_t>((vtaps_.first[y] + k) % ring_rows_) * row_floats;
      const float wk = w[k];
      float* a = acc.data();
      for (size_t i = 0; i < row_floats; i += 4) store(a + i, load(a + i) + wk * load(s + i));
    }
    uint8_t* out = out_.pixels.data() + static_cast<size_t>(y) * row_floats;
    for (uint32_t x = 0; x < dst_.width; ++x) {
      const float a = acc[4 * x + 3];
      // Such an alpha would round to 0 anyway; writing a clear pixel avoids dividing by a value at
      // or near zero.
      if (a < 0.5f) {
        out[4 * x + 0] = out[4 * x + 1] = out[4 * x + 2] = out[4 * x + 3] = 0;
        continue;
      }
      // Undoes the premultiplication. Equal parts of opaque 200 and a transparent pixel sum to
      // colour 25500 and alpha 127.5, giving colour 200 and alpha 128.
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
  // Moves the pixels out, so the resizer is spent after this call.
  return std::move(out_);
}

}  // namespace detail

Image resize(const Image& src, uint32_t width, uint32_t height) {
  if (src.channels != 4) throw ImageError("resize expects an RGBA image");
  if (src.pixels.size() < static_cast<size_t>(src.width) * src.height * 4)
    throw ImageError("image buffer is too short");
  detail::TriangleResizer r({src.width, src.height}, {width, height});
  const size_t stride = static_cast<size_t>(src.width) * 4;
  for (uint32_t y = 0; y < src.height; ++y) r.push_row(src.pixels.data() + y * stride);
  return r.finish();
}

}  // namespace bx::img
