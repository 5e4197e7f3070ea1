#pragma once
// Standard padded Base64 for data URLs.
#include <cstdint>
#include <span>
#include <string>

namespace bx::assets {

void append_base64(std::string& out, std::span<const uint8_t> bytes);

}  // namespace bx::assets
