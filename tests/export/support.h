#pragma once
// Helpers of the export tests: fixtures, Base64 from an independent encoder,
// and commands called through one shared router.
#include <sodium.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "../support/call.h"
#include "../support/files.h"
#include "../support/tools.h"
#include "app/router.h"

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

// The command table's router, shared by a test binary.
inline Router& export_router() {
  static Router router(command_table());
  return router;
}

inline Answer invoke(const std::string& name, const ojson& args) { return invoke(export_router(), name, args); }

}  // namespace bx::test
