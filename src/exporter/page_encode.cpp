/*
 * Checks that a page's size, pixel count and quality fit together, then encodes the pixels as PNG
 * or JPEG. The checks come before the image view is built, and failures of the checks or the
 * encoder leave as ExportError.
 */
#include "exporter/page_encode.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "exporter/export_path.h"
#include "imaging/image.h"

namespace bx::exporter {

std::vector<uint8_t> encode_page(std::span<const uint8_t> rgba, uint32_t width, uint32_t height, PageFormat format,
                                 double quality) {
  if (width == 0 || height == 0)
    throw ExportError(fmt::format("The page is {} × {} px: it needs at least one pixel each way", width, height));
  if (width > kMaxPageSide || height > kMaxPageSide)
    throw ExportError(fmt::format("The page is {} × {} px: pages of up to {} px each way can be encoded", width, height,
                                  kMaxPageSide));
  // Widened before multiplying: 65500 × 65500 × 4 is 17161000000, which does not fit in 32 bits.
  const uint64_t want = uint64_t{width} * height * 4;
  if (rgba.size() != want)
    throw ExportError(fmt::format("The page's pixels are {} bytes, but {} × {} px of RGBA take {} bytes", rgba.size(),
                                  width, height, want));
  // Applies to PNG too, although only JPEG uses the value.
  if (!std::isfinite(quality) || quality < 0 || quality > 1)
    throw ExportError(fmt::format("The encoding quality {} is not within 0 … 1", quality));
  const img::ImageView image(width, height, 4, rgba);
  try {
    if (format == PageFormat::png) return img::encode_png(image);
    // The canvas encoders' scale: 0.92 is libjpeg's 92.
    return img::encode_jpeg(image, std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100));
  } catch (const img::ImageError& e) {
    throw ExportError(fmt::format("Encoding the page failed: {}", e.what()));
  }
}

}  // namespace bx::exporter
