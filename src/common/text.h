#pragma once
// Text forms of paths: UTF-8 checks, lossy conversion, NFC.
#include <string>
#include <string_view>

namespace bx {

bool valid_utf8(std::string_view s);
bool is_ascii(std::string_view s);
// Length of the well-formed UTF-8 sequence at s[i], or 0 with `bad` set to the
// length of the maximal invalid subpart (the bytes one U+FFFD replaces). A
// sequence cut off by the end of `s` is also 0, with s[i, i + bad) all there is.
size_t utf8_sequence_length(std::string_view s, size_t i, size_t& bad);
// Each maximal invalid sequence becomes U+FFFD, as the Unicode standard recommends.
std::string lossy_utf8(std::string_view s);
// Unicode NFC of valid UTF-8.
std::string nfc(std::string_view s);

}  // namespace bx
