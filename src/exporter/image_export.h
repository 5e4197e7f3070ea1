#pragma once
// The single-image writer: one image the interface encoded, written as its
// bytes under the conflict strategy.
#include <string_view>

#include "common/byte_input.h"
#include "exporter/export_path.h"

namespace bx::exporter {

// Writes the data whole, Base64 decoded first (white space around it
// trimmed); a skipped file is not looked at. Throws ExportError.
ExportResult run_image_export(std::string_view dir, std::string_view filename, const ByteInput& data,
                              ConflictStrategy strategy);

}  // namespace bx::exporter
