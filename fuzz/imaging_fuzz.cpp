// libFuzzer entry for the image readers: header-only sizes, whole decodes
// and reduced decodes. Built only with -DBX_FUZZ=ON and clang.
//   fuzz_bmp: the bytes are a BMP file.
//   fuzz_images: the first byte picks the format, the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "imaging/image.h"

namespace {

void exercise(std::span<const uint8_t> bytes, bx::img::Format format) {
  using namespace bx::img;
  Size size;
  try {
    size = read_size(bytes, format);
  } catch (const ImageError&) {
    return;
  }
  // Stay within what a fuzzing run can afford; the pixel limit itself is
  // covered by the unit tests.
  if (uint64_t{size.width} * size.height > (1u << 18)) return;
  try {
    const Image im = decode(bytes, format);
    if (im.pixels.size() != size_t{im.width} * im.height * 4) __builtin_trap();
  } catch (const ImageError&) {
  }
  try {
    const Image small = decode_resized(bytes, format, [](Size s) {
      return Size{std::max(1u, s.width / 3), std::max(1u, s.height / 3)};
    });
    if (small.pixels.size() != size_t{small.width} * small.height * 4) __builtin_trap();
  } catch (const ImageError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifdef BX_FUZZ_BMP_ONLY
  exercise({data, size}, bx::img::Format::bmp);
#else
  if (size < 1) return 0;
  static constexpr bx::img::Format formats[] = {bx::img::Format::png, bx::img::Format::jpeg, bx::img::Format::webp,
                                                bx::img::Format::bmp};
  exercise({data + 1, size - 1}, formats[data[0] % 4]);
#endif
  return 0;
}
