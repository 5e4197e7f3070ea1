#pragma once
// Pieces shared by the decoders inside the imaging module.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "imaging/image.h"

namespace bx::img::detail {

// Receives decoded RGBA rows, top to bottom.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // The smallest decoded size this sink can use for an image of the given
  // size. A decoder that can scale down picks a size no smaller than this;
  // {0, 0} or the image's own size asks for full size.
  virtual Size wanted(Size original) = 0;
  // Called once, before the first row, with the size rows will have.
  virtual void start(Size decoded) = 0;
  virtual void row(const uint8_t* rgba) = 0;
};

// Collects rows into a whole image.
class ImageSink final : public RowSink {
 public:
  explicit ImageSink(std::optional<uint32_t> min_width = {}) : min_width_(min_width) {}
  Size wanted(Size original) override;
  void start(Size decoded) override;
  void row(const uint8_t* rgba) override;
  Image take();

 private:
  std::optional<uint32_t> min_width_;
  Image image_;
  uint32_t next_row_ = 0;
};

// Throws unless width × height × bytes_per_pixel stays within kMaxPixelBytes.
void check_pixel_budget(uint64_t width, uint64_t height, uint64_t bytes_per_pixel);

// Feeds a whole RGBA buffer to a sink row by row.
void feed_rows(RowSink& sink, Size size, const uint8_t* rgba);

void decode_png(std::span<const uint8_t> bytes, RowSink& sink);
void decode_jpeg(std::span<const uint8_t> bytes, RowSink& sink);
void decode_webp(std::span<const uint8_t> bytes, RowSink& sink);
void decode_bmp(std::span<const uint8_t> bytes, RowSink& sink);

Size png_size(std::span<const uint8_t> bytes);
Size jpeg_size(std::span<const uint8_t> bytes);
Size webp_size(std::span<const uint8_t> bytes);
Size bmp_size(std::span<const uint8_t> bytes);

}  // namespace bx::img::detail
