/*
 * Converts between bytes and Z85 text, four bytes to five base-85 digits, most significant first.
 * Empty input gives an empty result; a wrong length gives nothing, as does undecodable text.
 */
#include "common/z85.h"

#include <array>

namespace bx {
namespace {
// A character's position is its digit value: '0' is 0, 'a' is 10, '#' is 84.
constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

constexpr std::array<int, 256> make_decoder() {
  std::array<int, 256> d{};
  for (auto& v : d) v = -1;
  // Stops at 85 so that the literal's closing NUL stays -1, invalid like the rest.
  for (int i = 0; i < 85; ++i) d[static_cast<unsigned char>(kAlphabet[i])] = i;
  return d;
}
constexpr auto kDecoder = make_decoder();
}  // namespace

std::optional<std::string> z85_encode(std::span<const uint8_t> bytes) {
  if (bytes.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (size_t i = 0; i < bytes.size(); i += 4) {
    uint32_t v = (uint32_t{bytes[i]} << 24) | (uint32_t{bytes[i + 1]} << 16) | (uint32_t{bytes[i + 2]} << 8) |
                 uint32_t{bytes[i + 3]};
    char chunk[5];
    // Remainders yield the lowest digit first, so the chunk fills from the back: 86 is 1 * 85 + 1
    // and becomes "00011".
    for (int k = 4; k >= 0; --k) {
      chunk[k] = kAlphabet[v % 85];
      v /= 85;
    }
    out.append(chunk, 5);
  }
  return out;
}

std::optional<std::vector<uint8_t>> z85_decode(std::string_view text) {
  if (text.size() % 5 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 5 * 4);
  for (size_t i = 0; i < text.size(); i += 5) {
    // Five digits reach 4437053124, more than 32 bits hold, so the sum needs 64 bits and the check
    // below refuses "#####".
    uint64_t v = 0;
    for (size_t k = 0; k < 5; ++k) {
      int d = kDecoder[static_cast<unsigned char>(text[i + k])];
      if (d < 0) return std::nullopt;
      v = v * 85 + static_cast<uint64_t>(d);
    }
    if (v > 0xFFFFFFFFull) return std::nullopt;
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
  }
  return out;
}

}  // namespace bx
