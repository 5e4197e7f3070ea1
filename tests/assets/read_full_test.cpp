/*
 * Checks what the app hands out when a picture is opened in full: the file's own bytes, a MIME
 * type and a natural size, packed as JSON. The helper read() runs the read, checks the JSON keys
 * and turns the answer back into bytes, whether they came inline or through an address into the
 * picture store. A table of files, each written to a scratch folder, is then compared with that
 * result. The second test covers paths that cannot be read, where the error text is what counts.
 */
#include "asset_manager/read_full.h"

#include <gtest/gtest.h>

#include "../imaging/fixtures.h"
#include "asset_manager/commands.h"
#include "asset_manager/thumbnail.h"
#include "common/picture_store.h"
#include "support.h"

namespace bx::assets {
namespace {

using test::AssetDir;

struct Full {
  std::string mime;
  std::vector<uint8_t> bytes;
  uint32_t width, height;
};

// The JSON is parsed as ordered_json because plain nlohmann::json sorts its keys, which would hide
// a change in their order.
Full read(const std::string& path) {
  const auto j = nlohmann::ordered_json::parse(full_asset_json(run_asset_read(path)));
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"dataUrl", "naturalWidth", "naturalHeight"}));
  // A large picture comes as the address the app serves it at.
  std::string source = j["dataUrl"];
  constexpr std::string_view kAddress = "brindlex://localhost/picture/";
  // What the store holds under the address is again a data URL, so both forms share the parser
  // below. An address the store does not know becomes an empty string, which parse_data_url
  // rejects by throwing.
  if (source.starts_with(kAddress)) source = pictures::held_text(source.substr(kAddress.size())).value_or("");
  const auto url = test::parse_data_url(source);
  return {url.mime, url.bytes, j["naturalWidth"], j["naturalHeight"]};
}

TEST(ReadAssetFull, MimeByExtensionAndSizeFromTheHeader) {
  AssetDir t;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* mime;
    // The size expected in the answer; 1000 × 1000 stands wherever the type is not an image type
    // or no size can be read from the bytes.
    uint32_t w, h;
  } cases[] = {
      {"wide.png", test::png_bytes(2000, 1000), "image/png", 2000, 1000},
      {"photo.JPG", test::fixture("progressive.jpg"), "image/jpeg", 40, 24},
      {"x.jpeg", test::fixture("grey.jpg"), "image/jpeg", 40, 24},
      {"a.WebP", test::fixture("alpha.webp"), "image/webp", 40, 24},
      {"anim.webp", test::fixture("animated.webp"), "image/webp", 40, 24},
      {"os2.bmp", test::fixture("os2_24bit.bmp"), "image/bmp", 11, 6},
      {"topdown.bmp", test::fixture("topdown_v5_24bit.bmp"), "image/bmp", 11, 6},
      {"image.gif", std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 5, 0, 5, 0}, "application/octet-stream", 1000,
       1000},
      {"noext", test::png_bytes(3, 3), "application/octet-stream", 1000, 1000},
      {"png.webp", test::png_bytes(3, 3), "image/webp", 1000, 1000},  // the name decides; the header does not parse
      {"empty.png", {}, "image/png", 1000, 1000},
      {"cut.jpg", std::vector<uint8_t>{0xff, 0xd8, 0xff, 0xe0, 0x00}, "image/jpeg", 1000, 1000},
  };
  for (const auto& c : cases) {
    test::write_file(t / c.name, c.bytes);
    const Full f = read(t / c.name);
    EXPECT_EQ(f.mime, c.mime) << c.name;
    EXPECT_EQ(f.bytes, c.bytes) << c.name;  // the file unchanged
    EXPECT_EQ(f.width, c.w) << c.name;
    EXPECT_EQ(f.height, c.h) << c.name;
  }
  // An empty file is no error: the Base64 part is simply empty and the size falls back.
  EXPECT_EQ(full_asset_json(run_asset_read(t / "empty.png")),
            R"({"dataUrl":"data:image/png;base64,","naturalWidth":1000,"naturalHeight":1000})");
  // Small pictures come as data URLs; large ones, of an image type, as addresses.
  for (const auto& [name, address] : {std::pair{"x.jpeg", false}, {"wide.png", true}, {"noext", false}}) {
    const std::string answer = full_asset_json(run_asset_read(t / name));
    EXPECT_EQ(answer.starts_with(R"({"dataUrl":"brindlex://localhost/picture/)"), address) << name;
  }
  // 100000 bytes make 133336 Base64 characters, yet the answer stays inline because the type is
  // not an image type.
  test::write_file(t / "big.bin", std::vector<uint8_t>(100000, 7));
  EXPECT_TRUE(
      full_asset_json(run_asset_read(t / "big.bin")).starts_with(R"({"dataUrl":"data:application/octet-stream;)"));
}

TEST(ReadAssetFull, UnreadableFileFails) {
  AssetDir t;
  // Hands back the error text, or a marker that matches no expected text if the read succeeds.
  auto error_of = [](const std::string& path) {
    try {
      run_asset_read(path);
    } catch (const AssetError& e) {
      return std::string(e.what());
    }
    return std::string("<no error>");
  };
  EXPECT_EQ(error_of(t / "missing.png"), "Failed reading asset: No such file or directory");
  EXPECT_EQ(error_of(t.path()), "Failed reading asset: Is a directory");
}

}  // namespace
}  // namespace bx::assets
