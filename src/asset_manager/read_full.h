#pragma once
// The whole image file, with its size from the header.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bx::assets {

inline constexpr uint32_t FALLBACK_IMAGE_SIZE = 1000;

// By the extension, as the asset library recognises images.
std::string_view asset_mime_type(std::string_view path);

struct FullAsset {
  std::vector<uint8_t> bytes;  // the file unchanged
  std::string_view mime;       // asset_mime_type of the path
  // From the header of these bytes, so they always describe the same file;
  // the fallback when there is none to read, at least 1 otherwise.
  uint32_t width = FALLBACK_IMAGE_SIZE;
  uint32_t height = FALLBACK_IMAGE_SIZE;
};

// Throws AssetError("Failed reading asset: {}").
FullAsset run_asset_read(const std::string& abs_path);

}  // namespace bx::assets
