#pragma once
// Text forms of paths: UTF-8 checks, lossy conversion, NFC.
#include <string>
#include <string_view>

namespace bx {

bool valid_utf8(std::string_view s);
// Each maximal invalid sequence becomes U+FFFD, as the Unicode standard recommends.
std::string lossy_utf8(std::string_view s);
// Unicode NFC of valid UTF-8.
std::string nfc(std::string_view s);

}  // namespace bx
