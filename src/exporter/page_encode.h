#pragma once
// A rendered page's pixels, as the page's canvas gives them (RGBA, straight
// alpha, rows top to bottom), encoded as the file the export writes.
#include <cstdint>
#include <span>
#include <vector>

namespace bx::exporter {

enum class PageFormat { png, jpeg };

// The sides a page may have: JPEG's own limit, far past any canvas.
inline constexpr uint32_t kMaxPageSide = 65500;

// quality 0 … 1 as a canvas encoder takes it (JPEG only). Throws ExportError
// when the size is none a page can have or the bytes are not its pixels.
std::vector<uint8_t> encode_page(std::span<const uint8_t> rgba, uint32_t width, uint32_t height, PageFormat format,
                                 double quality);

}  // namespace bx::exporter
