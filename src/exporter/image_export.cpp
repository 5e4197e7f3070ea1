#include "exporter/image_export.h"

#include <fmt/format.h>

#include <cstdint>
#include <vector>

#include "common/base64.h"

namespace bx::exporter {

ExportResult run_image_export(std::string_view dir, std::string_view filename, const ByteInput& data,
                              ConflictStrategy strategy) {
  const Resolution r = prepare_export(dir, filename, strategy);
  if (r.kind == Resolution::Kind::skip) return {r.path, true};
  std::vector<uint8_t> decoded;
  std::span<const uint8_t> bytes = data.bytes;
  if (!data.raw) {
    try {
      decoded = decode_base64(data.text);
    } catch (const Base64Error& e) {
      throw ExportError(fmt::format("Base64 decode failed: {}", e.what()));
    }
    bytes = decoded;
  }
  // An encoder that produced nothing must not leave an empty file reported as written.
  if (bytes.empty()) throw ExportError("Image data is empty: nothing was written");
  write_whole_file(r.path, bytes, "Write image failed: ");
  return {r.path, false};
}

}  // namespace bx::exporter
