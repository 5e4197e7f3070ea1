#pragma once
// Helpers of the export tests: fixtures, Base64 from an independent encoder,
// and the export commands by name.
#include <sodium.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "../support/files.h"
#include "../support/module_router.h"
#include "../support/tools.h"
#include "exporter/commands.h"

namespace bx::test {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

inline std::string fixture(const std::string& name) {
  return read_file(fs::path(BX_SOURCE_DIR) / "tests/export/fixtures" / name);
}

inline std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

// The exporter's commands, as the command table names them.
inline ModuleRouter& export_router() {
  static ModuleRouter router{
      {"check_export_conflicts", check_export_conflicts}, {"export_pdf_from_images", export_pdf_from_images},
      {"export_webtoon_slices", export_webtoon_slices},   {"write_exported_image", write_exported_image},
      {"pick_export_folder", pick_export_folder},         {"encode_export_page", encode_export_page},
      {"release_staged_bytes", release_staged_bytes}};
  return router;
}

inline Answer invoke(const std::string& name, const ojson& args) { return invoke(export_router(), name, args); }
inline Answer invoke_attached(const std::string& name, const ojson& args,
                              std::vector<std::vector<uint8_t>> attachments) {
  return invoke(export_router(), name, args, std::move(attachments));
}

}  // namespace bx::test
