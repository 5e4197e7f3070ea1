#pragma once
// Bytes a command was handed, borrowed from its request: the text the field
// takes (Base64 for a file's bytes, decoded only when needed), or the bytes
// themselves, as a page that holds them passes them (no Base64 on either side).
#include <cstdint>
#include <span>
#include <string_view>

namespace bx {

struct ByteInput {
  std::string_view text;           // when !raw: as it came, white space and all
  std::span<const uint8_t> bytes;  // when raw
  bool raw = false;

  static ByteInput of_text(std::string_view t) { return {t, {}, false}; }
  static ByteInput of(std::span<const uint8_t> b) { return {{}, b, true}; }
};

}  // namespace bx
