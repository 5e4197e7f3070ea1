#pragma once
// Webtoon slices: the pages stacked top to bottom, centred, cut into numbered
// slices of one height and written as JPEG or PNG files.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_input.h"
#include "exporter/export_path.h"
#include "imaging/image.h"

namespace bx::exporter {

inline constexpr uint32_t kWebtoonMinSliceHeight = 64;

struct WebtoonRequest {
  std::string_view dir;
  std::string_view base_name;
  std::string_view ext;
  uint8_t jpg_quality = 90;
  uint32_t slice_height = 1280;
  std::vector<ByteInput> pages;  // image files, borrowed from the request
  ConflictStrategy strategy = ConflictStrategy::overwrite;
};

// Where each page sits in the strip.
//
// strip_layout and compose_slice work on whole decoded pages; the export
// itself never holds one and must write what they give.
struct StripLayout {
  uint32_t width = 0;
  uint64_t height = 0;  // at least 1
  std::vector<int64_t> x;
  std::vector<uint64_t> y;
};
StripLayout strip_layout(std::span<const img::Image> pages);

// Rows [top, top + rows) of the strip, composed from the pages alone; the
// pixels are those of the whole strip cut at the same rows. Throws
// std::bad_alloc when there is no room for the slice.
img::Image compose_slice(std::span<const img::Image> pages, const StripLayout& layout, uint64_t top, uint32_t rows);

// "{base}_{i:03}.{ext}"
std::string slice_name(std::string_view base_name, uint64_t index, std::string_view ext);

// The slices written, in order (those skipped under the strategy left out);
// throws ExportError.
//
// What can be told without decoding pixels (Base64, format, each decoder's
// header checks) is checked for every page before anything is made. Then the
// pages decode row by row on all cores straight into the slices they cover,
// each slice is encoded once its rows are in, and the names are resolved in
// order while the files are written a few at a time. A fault that only the
// pixels show removes what the run wrote (and the folders it made) before it
// is answered; a slice that cannot be resolved, encoded or written ends the
// run with the slices before it kept and no file made after it.
std::vector<std::filesystem::path> run_webtoon_export(const WebtoonRequest& request);

}  // namespace bx::exporter
