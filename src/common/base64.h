#pragma once
// Standard padded Base64 (the original alphabet): data URLs out, export payloads in.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bx {

// Appends the padded Base64 text of `bytes`.
void append_base64(std::string& out, std::span<const uint8_t> bytes);

struct Base64Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Strips Unicode white space at both ends.
std::string_view trim_space(std::string_view text);

// Size of the decoded bytes of well-formed text; a length that cannot be
// well-formed gives nullopt.
std::optional<size_t> decoded_size(std::string_view b64);

// One trimmed text and the room for its bytes (out.size() == decoded_size).
struct Base64Job {
  std::string_view text;
  std::span<uint8_t> out;
  bool ok = false;
};

// Decodes every job, large texts in chunks spread over several threads.
void decode_base64_jobs(std::span<Base64Job> jobs);

// Trims, then decodes; throws Base64Error with the description.
std::vector<uint8_t> decode_base64(std::string_view text);

// What is wrong with text that failed to decode.
std::string describe_base64_fault(std::string_view b64);

}  // namespace bx
