/*
 * Gives the asset tests a scratch folder whose thumbnail cache is cut off from the real one,
 * pictures to put in it and the means to take results apart again. The cache is redirected through
 * the TMPDIR variable, which belongs to the whole process, so an AssetDir must exist before the
 * code under test looks for its cache. Pictures are made by solid_image and encoded by png_bytes;
 * on the way back, thumb_size builds on parse_data_url, which builds on base64_decode. The
 * decoding helpers and set_mtime throw on failure, which ends the running test.
 */
#pragma once
// Scratch folders with their own thumbnail cache, image files and decoding
// helpers for the asset tests, and the asset commands by name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../support/files.h"
#include "../support/module_router.h"
#include "asset_manager/commands.h"
#include "imaging/image.h"

namespace bx::test {

// A scratch folder with TMPDIR pointing into it, so the thumbnail cache is
// this test's own.
class AssetDir : public TempDir {
 public:
  AssetDir() : TempDir("bx-assets") {
    std::filesystem::create_directory(path() / "tmp");
    // Copied into a string before setenv, because the pointer from getenv may not survive a change
    // of the variable.
    old_tmpdir_ = std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
    setenv("TMPDIR", (path() / "tmp").c_str(), 1);
  }
  // Runs before the base class's destructor, so the variable has its old value back before TempDir
  // is torn down. A variable that was unset before is unset again, not left empty.
  ~AssetDir() {
    if (old_tmpdir_)
      setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  // Built from the folder, not from the variable, so it still names the original place after a
  // test has pointed TMPDIR elsewhere.
  std::string cache_dir() const { return str() + "/tmp/brindlex-thumb-cache"; }

 private:
  std::optional<std::string> old_tmpdir_;
};

// Four bytes per pixel with full opacity. Green repeats over seven pixels, from 45 to 51 for the
// default shade, and cannot overflow: the brightest shade gives at most 127 + 6. The width is
// widened first so that the byte count is not multiplied in 32 bits.
inline img::Image solid_image(uint32_t w, uint32_t h, uint8_t shade = 90) {
  img::Image im{w, h, 4, std::vector<uint8_t>(size_t{w} * h * 4)};
  for (size_t i = 0; i < im.pixels.size(); i += 4) {
    im.pixels[i] = shade, im.pixels[i + 1] = static_cast<uint8_t>(shade / 2 + (i / 4) % 7), im.pixels[i + 2] = 200,
    im.pixels[i + 3] = 255;
  }
  return im;
}

inline std::vector<uint8_t> png_bytes(uint32_t w, uint32_t h, uint8_t shade = 90) {
  return img::encode_png(solid_image(w, h, shade), img::PngCompression::fast);
}

// Collects six bits per character and puts out a byte as soon as eight are there. For "TQ==" the
// values 19 and 16 make 1232 in twelve bits; shifted right by four that is 77, the letter M, and
// the four bits left over are dropped.
inline std::vector<uint8_t> base64_decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4) throw std::runtime_error("Base64 length is not a multiple of 4");
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    const int v = value(c);
    if (v < 0) throw std::runtime_error("not Base64");
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return out;
}

// The bytes and the MIME type of a data URL.
struct DataUrl {
  std::string mime;
  std::vector<uint8_t> bytes;
};
inline DataUrl parse_data_url(const std::string& url) {
  const std::string head = "data:";
  const size_t semi = url.find(";base64,");
  if (url.rfind(head, 0) != 0 || semi == std::string::npos)
    throw std::runtime_error("not a data URL: " + url.substr(0, 40));
  // 8 is the length of ";base64,".
  return {url.substr(head.size(), semi - head.size()), base64_decode(url.substr(semi + 8))};
}

// The format is taken from the bytes, not from the MIME type in the URL, so a test has to check
// that type separately.
inline img::Size thumb_size(const std::string& url) {
  const DataUrl d = parse_data_url(url);
  const auto format = img::format_from_bytes(d.bytes);
  if (!format) throw std::runtime_error("thumbnail is not an image");
  return img::read_size(d.bytes, *format);
}

// A missing folder gives an empty list, because the error code keeps the iterator from throwing.
// The names are sorted since a directory has no set order, and tests compare two listings
// directly.
inline std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Sets the access time and the modification time alike. With no flags given, a link is followed
// and its target gets the time.
inline void set_mtime(const std::string& path, int64_t sec, long nsec = 0) {
  const timespec times[2] = {{static_cast<time_t>(sec), nsec}, {static_cast<time_t>(sec), nsec}};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("utimensat failed");
}

// The asset module's commands, as the command table names them.
inline ModuleRouter& asset_router() {
  // Built at the first call and then shared by all callers in the test program.
  static ModuleRouter router{{"pick_open_zorv_path", assets::pick_open_zorv_path},
                             {"pick_save_zorv_path", assets::pick_save_zorv_path},
                             {"scan_asset_folder", scan_asset_folder},
                             {"read_asset_full", read_asset_full},
                             {"start_asset_watcher", start_asset_watcher},
                             {"stop_asset_watcher", stop_asset_watcher},
                             {"resolve_asset_folder_path", resolve_asset_folder_path},
                             {"pick_asset_folder", pick_asset_folder}};
  return router;
}

}  // namespace bx::test
