#include "asset_manager/read_full.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "common/base64.h"
#include "asset_manager/thumbnail.h"
#include "imaging/image.h"

namespace bx::assets {

std::string_view asset_mime_type(std::string_view path) {
  const auto format = img::format_from_extension(path);
  if (!format) return "application/octet-stream";
  switch (*format) {
    case img::Format::png: return "image/png";
    case img::Format::jpeg: return "image/jpeg";
    case img::Format::webp: return "image/webp";
    case img::Format::bmp: return "image/bmp";
  }
  return "application/octet-stream";
}

std::string run_asset_read(const std::string& abs_path) {
  std::vector<uint8_t> bytes;
  try {
    bytes = read_whole_file(abs_path);
  } catch (const std::system_error& e) {
    throw AssetError(fmt::format("Failed reading asset: {}", e.code().message()));
  }
  // The size comes from the header of the bytes just read, so it always
  // describes the same file as the data URL.
  uint32_t width = FALLBACK_IMAGE_SIZE, height = FALLBACK_IMAGE_SIZE;
  if (const auto format = img::format_from_extension(abs_path)) {
    try {
      const img::Size s = img::read_size(bytes, *format);
      width = std::max<uint32_t>(1, s.width);
      height = std::max<uint32_t>(1, s.height);
    } catch (const img::ImageError&) {
    }
  }
  const std::string_view mime = asset_mime_type(abs_path);
  std::string out;
  out.reserve(mime.size() + 96 + (bytes.size() + 2) / 3 * 4);
  out += "{\"dataUrl\":\"data:";
  out += mime;
  out += ";base64,";
  append_base64(out, bytes);
  out += "\",\"naturalWidth\":";
  out += std::to_string(width);
  out += ",\"naturalHeight\":";
  out += std::to_string(height);
  out += '}';
  return out;
}

}  // namespace bx::assets
