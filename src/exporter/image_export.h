#pragma once
// The single-image writer: one image the interface encoded, written as its
// bytes under the conflict strategy.
#include <string_view>

#include "exporter/export_path.h"

namespace bx::exporter {

// Decodes the Base64 data (white space around it trimmed) and writes it whole;
// a skipped file is not looked at. Throws ExportError.
ExportResult run_image_export(std::string_view dir, std::string_view filename, std::string_view data_base64,
                              ConflictStrategy strategy);

}  // namespace bx::exporter
