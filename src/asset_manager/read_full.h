#pragma once
// The whole image file as a data URL, with its size from the header.
#include <cstdint>
#include <string>
#include <string_view>

namespace bx::assets {

inline constexpr uint32_t FALLBACK_IMAGE_SIZE = 1000;

// By the extension, as the asset library recognises images.
std::string_view asset_mime_type(std::string_view path);

// The `FullAsset` record as JSON: {"dataUrl", "naturalWidth", "naturalHeight"}.
// Written in one buffer, since files can be large. Throws
// AssetError("Failed reading asset: {}").
std::string run_asset_read(const std::string& abs_path);

}  // namespace bx::assets
