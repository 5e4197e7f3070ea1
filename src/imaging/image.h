#pragma once
// One image type and free functions over it: decode, read size, resize,
// composite, encode. Shared by the asset library and the exporters.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace bx::img {

// Decoded pixels; channels is 1 (grey), 2 (grey+alpha), 3 (RGB) or 4 (RGBA),
// 8 bits each, rows packed top to bottom, straight (non-premultiplied) alpha.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 4;
  std::vector<uint8_t> pixels;
};

enum class Format { png, jpeg, webp, bmp };

// Decoders refuse images whose pixel buffer would pass this many bytes.
inline constexpr uint64_t kMaxPixelBytes = 512ull * 1024 * 1024;

struct ImageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::optional<Format> format_from_extension(std::string_view path);  // case-insensitive
std::optional<Format> format_from_bytes(std::span<const uint8_t> bytes);

struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
};
// Dimensions from the header alone. Throws ImageError.
Size read_size(std::span<const uint8_t> bytes, Format format);

struct DecodeOptions {
  // When set, JPEG and WebP may decode at a reduced scale that still leaves at
  // least this width (the result is then smaller than the file's size).
  std::optional<uint32_t> min_width;
};
// Always returns RGBA (channels == 4). Throws ImageError.
Image decode(std::span<const uint8_t> bytes, Format format, const DecodeOptions& options = {});

// Triangle (bilinear) filter resize of an RGBA image.
Image resize(const Image& src, uint32_t width, uint32_t height);

// Encoders; input RGBA. Throw ImageError.
std::vector<uint8_t> encode_png(const Image& rgba);
std::vector<uint8_t> encode_jpeg(const Image& rgba, int quality);  // baseline, alpha dropped
std::vector<uint8_t> encode_webp_lossless(const Image& rgba);

}  // namespace bx::img
