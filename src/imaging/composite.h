#pragma once
// "Over" compositing in straight (non-premultiplied) alpha.
#include <cstddef>
#include <cstdint>

#include "imaging/image.h"

namespace bx::img {

// One pixel: src over dst, both RGBA. Alpha 0 leaves dst, 255 replaces it;
// otherwise single-precision arithmetic on channels scaled to 0…1:
//   a = as + ad − as·ad,  c = (cs·as + cd·ad·(1 − as)) ÷ a,
// each scaled back by 255 and truncated.
void over_pixel(uint8_t* dst, const uint8_t* src);

// One row of composite_over: `count` src pixels over as many dst pixels, both RGBA.
void composite_row_over(uint8_t* dst, const uint8_t* src, size_t count);

// Composites src (RGBA) over dst (RGBA) with src's top-left corner at (x, y)
// in dst; whatever falls outside dst is ignored. Throws ImageError when either
// image is not RGBA.
void composite_over(Image& dst, const Image& src, int64_t x, int64_t y);

}  // namespace bx::img
