#pragma once
// Helpers of the export tests: fixtures, Base64 from an independent encoder,
// pixels from an independent decoder, and the export commands by name.
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// Pixels as an independent decoder (PIL) reads them: "MODE W H" then one
// "r g b a" line per requested pixel.
inline std::vector<std::string> pil_pixels(const fs::path& file, const std::vector<std::pair<int, int>>& at) {
  std::string coords;
  for (auto [x, y] : at) coords += " " + std::to_string(x) + "," + std::to_string(y);
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "print(im.format, im.mode, im.size[0], im.size[1])\n"
      "rgba = im.convert('RGBA')\n"
      "for c in sys.argv[2:]:\n"
      "    x, y = map(int, c.split(','))\n"
      "    print(*rgba.getpixel((x, y)))\n";
  auto r = run_tool("/usr/bin/python3 -c " + shell_quote(script) + " " + shell_quote(file.string()) + coords);
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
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
