#include "exporter/image_export.h"

#include <cstdint>
#include <vector>

namespace bx::exporter {

ExportResult run_image_export(std::string_view dir, std::string_view filename, const ByteInput& data,
                              ConflictStrategy strategy) {
  const Resolution r = prepare_export(dir, filename, strategy);
  if (r.kind == Resolution::Kind::skip) return {r.path, true};
  std::vector<uint8_t> decoded;
  const std::span<const uint8_t> bytes = input_bytes(data, decoded);
  // An encoder that produced nothing must not leave an empty file reported as written.
  if (bytes.empty()) throw ExportError("Image data is empty: nothing was written");
  write_whole_file(r.path, bytes, "Write image failed: ");
  return {r.path, false};
}

}  // namespace bx::exporter
