#pragma once
// The PDF writer: one full-page JPEG image per page, in a small file of fixed
// shape, assembled in memory and written whole.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_input.h"
#include "exporter/export_path.h"

namespace bx::exporter {

struct PdfPageInput {
  ByteInput jpg;  // the JPEG file, borrowed from the request
  uint32_t width_px = 0;
  uint32_t height_px = 0;
  float width_mm = 0;
  float height_mm = 0;
  float bleed_mm = 0;
};

enum class PdfMode { digital, print };

struct PdfOptions {
  PdfMode mode = PdfMode::digital;
  bool rtl = false;
  bool spread_layout = false;
};

// Larger pages (with their bleed) are refused rather than written.
inline constexpr float kMaxPageMm = 100000.0f;

struct PdfPageBox {
  float width = 0;   // points
  float height = 0;  // points
  std::optional<std::array<float, 4>> trim;
};

// Single-precision size arithmetic in the fixed order.
PdfPageBox pdf_page_box(const PdfPageInput& page, PdfMode mode);

// A whole number (as a 32-bit integer) without a point, anything else as the
// shortest positional decimal that reads back as the same float.
std::string format_pdf_real(float v);

// The file as pieces in order: its own text and the pages decoded from
// Base64 in `owned`; pages that came as bytes stay where the request holds
// them, so a document of hundreds of MB is not copied once more.
struct PdfFile {
  std::unique_ptr<char[]> owned;
  std::vector<std::string_view> pieces;
  size_t size() const;
};

// Throws ExportError with the answer text.
PdfFile build_pdf(std::span<const PdfPageInput> pages, const PdfOptions& options);

// The file written (or skipped) under the conflict strategy; throws ExportError.
ExportResult run_pdf_export(std::string_view output_dir, std::string_view filename, std::span<const PdfPageInput> pages,
                            const PdfOptions& options, ConflictStrategy strategy);

}  // namespace bx::exporter
