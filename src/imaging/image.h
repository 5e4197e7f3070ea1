#pragma once
// One image type and free functions over it: decode, read size, resize,
// composite, encode. Shared by the asset library and the exporters.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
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

// Pixels held elsewhere, for the encoders: a page the core was sent is encoded
// where it lies, not copied into an Image first.
struct ImageView {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 4;
  std::span<const uint8_t> pixels;
  ImageView(uint32_t w, uint32_t h, uint32_t c, std::span<const uint8_t> p)
      : width(w), height(h), channels(c), pixels(p) {}
  // Implicit: every Image can be encoded as it is.
  ImageView(const Image& image)
      : width(image.width), height(image.height), channels(image.channels), pixels(image.pixels) {}
};

enum class Format { png, jpeg, webp, bmp };

// Decoders refuse images whose pixel buffer would pass this many bytes. The
// buffer is counted in the file's own layout (e.g. 3 bytes a pixel for RGB,
// 8 for 16-bit RGBA), checked from the header before anything is allocated.
inline constexpr uint64_t kMaxPixelBytes = 512ull * 1024 * 1024;

struct ImageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// By the text after the last "." of the path's last component (none for a
// name whose only "." is its first character); ASCII letters compared
// case-insensitively: png, jpg/jpeg, webp, bmp.
std::optional<Format> format_from_extension(std::string_view path);
std::optional<Format> format_from_bytes(std::span<const uint8_t> bytes);

struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const Size&) const = default;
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

// Runs the decoder as far as its header checks (the pixel limit among them)
// without decoding pixels: answers the size decode gives, or throws the
// ImageError decode would throw for a fault found there. Animated WebP decodes
// its first frame on the way.
Size check_header(std::span<const uint8_t> bytes, Format format);

// Takes the rows of decode_rows.
class RowReceiver {
 public:
  virtual ~RowReceiver() = default;
  // Once, before the first row.
  virtual void start(Size size) = 0;
  // Each RGBA row of size.width pixels, top to bottom; valid during the call only.
  virtual void row(uint32_t y, const uint8_t* rgba) = 0;
};
// Decodes at full size and hands the rows on as the decoder makes them: PNG
// (not interlaced) and JPEG hold only a few rows at once, the others the whole
// image for the time of the call. Throws ImageError, and lets what the receiver
// throws pass.
void decode_rows(std::span<const uint8_t> bytes, Format format, RowReceiver& receiver);

// Decodes and resizes in one pass: `choose` gets the file's own size and
// answers the output size. JPEG and WebP decode at a reduced scale that still
// leaves at least twice the output size; PNG and JPEG rows stream through the
// filter, so only a few rows are held at once. Returns RGBA. Throws ImageError.
Image decode_resized(std::span<const uint8_t> bytes, Format format, const std::function<Size(Size)>& choose);

// Triangle (bilinear) filter resize of an RGBA image. The filter widens with
// the reduction, so every source pixel counts; alpha-weighted, so transparent
// pixels lend no colour.
Image resize(const Image& src, uint32_t width, uint32_t height);

// Encoders; input RGBA. Throw ImageError.
enum class PngCompression { standard, fast };
std::vector<uint8_t> encode_png(const ImageView& rgba);
// fast: quickest zlib level, adaptive row filters.
std::vector<uint8_t> encode_png(const ImageView& rgba, PngCompression compression);
std::vector<uint8_t> encode_jpeg(const ImageView& rgba, int quality);  // baseline, alpha dropped
std::vector<uint8_t> encode_webp_lossless(const Image& rgba);

}  // namespace bx::img
