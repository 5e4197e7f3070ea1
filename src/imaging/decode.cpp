// Format detection and the decode entry points; each format's own decoder
// lives in its file and hands rows to a sink.
#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "imaging/internal.h"
#include "imaging/resizer.h"

namespace bx::img {
namespace detail {

// Picks a decoder by format and connects it to a sink that decides what becomes of the rows. A
// decoder calls wanted() with the file's size, then start() with the size it will deliver, then
// row() once per row from the top; the sinks depend on that order. Depending on the entry point,
// rows are collected into an image, resized as they arrive, passed to a receiver, or never
// produced because the sink stops after the header. The finishing call rejects a decode that
// delivered too few rows.
void check_pixel_budget(uint64_t width, uint64_t height, uint64_t bytes_per_pixel) {
  // 2^32 × 2^32 would overflow; anything past 2^40 pixels is far over anyway.
  if (width == 0 || height == 0) throw ImageError("image has no pixels");
  if (width > (1ull << 32) || height > (1ull << 32) || width * height > (1ull << 40) ||
      width * height * bytes_per_pixel > kMaxPixelBytes)
    throw ImageError(
        fmt::format("image of {} x {} pixels exceeds the memory limit of {} bytes", width, height, kMaxPixelBytes));
}

// For decoders that hold the whole picture: rgba must contain size.height tightly packed rows of
// width * 4 bytes.
void feed_rows(RowSink& sink, Size size, const uint8_t* rgba) {
  sink.start(size);
  const size_t stride = static_cast<size_t>(size.width) * 4;
  for (uint32_t y = 0; y < size.height; ++y) sink.row(rgba + y * stride);
}

// Asks for a reduced decode only when the minimum is below the file's width: a minimum of 800
// turns a 4000-pixel-wide file into {800, 0}, the zero leaving the height open. This is a request;
// start() takes whatever size is delivered.
Size ImageSink::wanted(Size original) {
  if (!min_width_ || *min_width_ >= original.width) return original;
  return {*min_width_, 0};
}

void ImageSink::start(Size decoded) {
  image_.width = decoded.width;
  image_.height = decoded.height;
  image_.channels = 4;
  image_.pixels.assign(static_cast<size_t>(decoded.width) * decoded.height * 4, 0);
  next_row_ = 0;
}

void ImageSink::row(const uint8_t* rgba) {
  // Keeps the copy below inside the buffer, which start() sized for exactly height rows.
  if (next_row_ >= image_.height) throw ImageError("too many rows");
  const size_t stride = static_cast<size_t>(image_.width) * 4;
  std::memcpy(image_.pixels.data() + next_row_ * stride, rgba, stride);
  ++next_row_;
}

// Moves the image out, so it can be called once per decode. A missing start() or a missing row is
// reported here.
Image ImageSink::take() {
  if (image_.width == 0 || image_.height == 0 || next_row_ != image_.height) throw ImageError("image data ended early");
  return std::move(image_);
}

namespace {

// Resizes rows to the size `choose` picks for the file's own size.
class ResizeSink final : public RowSink {
 public:
  // Keeps a reference to the function, which must therefore outlive the sink.
  explicit ResizeSink(const std::function<Size(Size)>& choose) : choose_(choose) {}
  // Also fixes target_, which start() needs. It asks for twice the target so that the resizer
  // still has detail to average: a 4000 x 3000 file going to 400 x 300 is requested at 800 x 600.
  // If either doubled side reaches the original, the full size is requested. The doubling is done
  // in 64 bits because a large target would wrap in 32.
  Size wanted(Size original) override {
    target_ = choose_(original);
    if (target_.width == 0 || target_.height == 0) throw ImageError("resize target is empty");
    const uint64_t w2 = 2ull * target_.width, h2 = 2ull * target_.height;
    if (w2 >= original.width || h2 >= original.height) return original;
    return {static_cast<uint32_t>(w2), static_cast<uint32_t>(h2)};
  }
  void start(Size decoded) override {
    // Already the wanted size: the rows are the result.
    if (decoded == target_) {
      direct_.emplace();
      direct_->start(decoded);
    } else {
      resizer_.emplace(decoded, target_);
    }
  }
  // Relies on start() having set up one of the two outputs.
  void row(const uint8_t* rgba) override {
    if (direct_)
      direct_->row(rgba);
    else
      resizer_->push_row(rgba);
  }
  Image finish() {
    if (direct_) return direct_->take();
    // Neither output exists when the decoder returned without calling start().
    if (!resizer_) throw ImageError("image has no pixels");
    return resizer_->finish();
  }

 private:
  const std::function<Size(Size)>& choose_;
  Size target_;
  std::optional<TriangleResizer> resizer_;
  std::optional<ImageSink> direct_;
};

// Stops a decode once its header checks have passed.
struct HeaderRead {
  // Thrown as a signal, not an error. It has no base class, so handlers for std::exception do not
  // catch it.
  Size size;
};

class HeaderSink final : public RowSink {
 public:
  Size wanted(Size original) override { throw HeaderRead{original}; }
  // wanted() always throws, so reaching start() or row() means that the decoder never called it.
  void start(Size) override { throw ImageError("decoder skipped its size check"); }
  void row(const uint8_t*) override { throw ImageError("decoder skipped its size check"); }
};

// Numbers the rows and holds the decoder to the row count that decode checks.
class ReceiverSink final : public RowSink {
 public:
  explicit ReceiverSink(RowReceiver& receiver) : receiver_(receiver) {}
  Size wanted(Size original) override { return original; }
  void start(Size decoded) override {
    size_ = decoded;
    receiver_.start(decoded);
  }
  void row(const uint8_t* rgba) override {
    // Checked before the row is passed on, so the receiver sees no index at or beyond the
    // announced height.
    if (next_row_ >= size_.height) throw ImageError("too many rows");
    receiver_.row(next_row_++, rgba);
  }
  void finish() const {
    if (size_.width == 0 || size_.height == 0 || next_row_ != size_.height) throw ImageError("image data ended early");
  }

 private:
  RowReceiver& receiver_;
  Size size_;
  uint32_t next_row_ = 0;
};

void decode_into(std::span<const uint8_t> bytes, Format format, RowSink& sink) {
  switch (format) {
    case Format::png:
      return decode_png(bytes, sink);
    case Format::jpeg:
      return decode_jpeg(bytes, sink);
    case Format::webp:
      return decode_webp(bytes, sink);
    case Format::bmp:
      return decode_bmp(bytes, sink);
  }
  // Reached when format holds a value outside the enumerators above.
  throw ImageError("unknown image format");
}

}  // namespace
}  // namespace detail

// Judges by the name alone, without opening the file.
std::optional<Format> format_from_extension(std::string_view path) {
  // The last component, skipping trailing "/" and interior "." components.
  std::string_view name;
  std::string_view rest = path;
  while (!rest.empty()) {
    // Takes components off the end until one counts: "a/b.PNG/./" drops the empty part, then ".",
    // and stops at "b.PNG". A lone leading "." is kept as the name and rejected below.
    const size_t slash = rest.find_last_of('/');
    std::string_view comp = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    const bool at_start = slash == std::string_view::npos;
    rest = at_start ? std::string_view{} : rest.substr(0, slash);
    if (comp.empty() || (comp == "." && !at_start)) continue;
    name = comp;
    break;
  }
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const size_t dot = name.find_last_of('.');
  // A dot in first place marks a hidden file, so ".png" has no extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string ext(name.substr(dot + 1));
  // Folds ASCII letters only, independent of the locale.
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext == "png") return Format::png;
  if (ext == "jpg" || ext == "jpeg") return Format::jpeg;
  if (ext == "webp") return Format::webp;
  if (ext == "bmp") return Format::bmp;
  return std::nullopt;
}

std::optional<Format> format_from_bytes(std::span<const uint8_t> b) {
  static constexpr uint8_t png_sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (b.size() >= 8 && std::memcmp(b.data(), png_sig, 8) == 0) return Format::png;
  if (b.size() >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff) return Format::jpeg;
  // Bytes 4 to 7 hold the RIFF length and are not compared.
  if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WEBP", 4) == 0)
    return Format::webp;
  // The shortest signature, just two letters, is tried last.
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return Format::bmp;
  return std::nullopt;
}

Size read_size(std::span<const uint8_t> bytes, Format format) {
  switch (format) {
    case Format::png:
      return detail::png_size(bytes);
    case Format::jpeg:
      return detail::jpeg_size(bytes);
    case Format::webp:
      return detail::webp_size(bytes);
    case Format::bmp:
      return detail::bmp_size(bytes);
  }
  throw ImageError("unknown image format");
}

// Runs the real decoder up to its wanted() call, so the checks it makes before that point apply,
// for BMP the memory budget included. Pixel data that is missing or damaged can go unnoticed.
Size check_header(std::span<const uint8_t> bytes, Format format) {
  detail::HeaderSink sink;
  try {
    detail::decode_into(bytes, format, sink);
  } catch (const detail::HeaderRead& done) {
    return done.size;
  }
  throw ImageError("decoder skipped its size check");
}

// Rows reach the receiver while decoding, so it may already have taken some when an ImageError is
// thrown.
void decode_rows(std::span<const uint8_t> bytes, Format format, RowReceiver& receiver) {
  detail::ReceiverSink sink(receiver);
  detail::decode_into(bytes, format, sink);
  sink.finish();
}

Image decode(std::span<const uint8_t> bytes, Format format, const DecodeOptions& options) {
  detail::ImageSink sink(options.min_width);
  detail::decode_into(bytes, format, sink);
  return sink.take();
}

// Each row goes straight to the resizer, so no full-size copy is collected in this function's sink
// unless the delivered size already equals the target.
Image decode_resized(std::span<const uint8_t> bytes, Format format, const std::function<Size(Size)>& choose) {
  detail::ResizeSink sink(choose);
  detail::decode_into(bytes, format, sink);
  return sink.finish();
}

}  // namespace bx::img
