/*
 * Reads an image file whole, then adds the MIME type its extension implies and the pixel size its
 * header gives. The type and the parser both follow the path's extension, not the content, and
 * only a failed read is an error.
 */
#include "asset_manager/read_full.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "asset_manager/thumbnail.h"
#include "imaging/image.h"

namespace bx::assets {

std::string_view asset_mime_type(std::string_view path) {
  const auto format = img::format_from_extension(path);
  if (!format) return "application/octet-stream";
  switch (*format) {
    case img::Format::png:
      return "image/png";
    case img::Format::jpeg:
      return "image/jpeg";
    case img::Format::webp:
      return "image/webp";
    case img::Format::bmp:
      return "image/bmp";
  }
  return "application/octet-stream";
}

FullAsset run_asset_read(const std::string& abs_path) {
  FullAsset asset;
  try {
    asset.bytes = read_whole_file(abs_path);
  } catch (const std::system_error& e) {
    throw AssetError(fmt::format("Failed reading asset: {}", e.code().message()));
  }
  asset.mime = asset_mime_type(abs_path);
  // An unknown extension or a header that will not parse leaves both sides at the fallback, and
  // the bytes are still returned.
  if (const auto format = img::format_from_extension(abs_path)) {
    try {
      const img::Size s = img::read_size(asset.bytes, *format);
      asset.width = std::max<uint32_t>(1, s.width);
      asset.height = std::max<uint32_t>(1, s.height);
    } catch (const img::ImageError&) {
    }
  }
  return asset;
}

}  // namespace bx::assets
