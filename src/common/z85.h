#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bx {

// ZeroMQ Z85: each big-endian 32-bit word becomes five characters. The input
// length must be a multiple of 4 (returns nullopt otherwise).
std::optional<std::string> z85_encode(std::span<const uint8_t> bytes);
std::optional<std::vector<uint8_t>> z85_decode(std::string_view text);

}  // namespace bx
