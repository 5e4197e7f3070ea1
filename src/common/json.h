#pragma once
// Small JSON writing helpers. Large results are written by concatenating
// already-escaped text instead of building a DOM.
#include <string>
#include <string_view>

namespace bx::json {

// Appends `s` as a JSON string literal (with quotes). Invalid UTF-8 is passed
// through byte for byte; callers hand in UTF-8.
void append_quoted(std::string& out, std::string_view s);
std::string quoted(std::string_view s);
// The inside of a JSON string literal, without the quotes (for text built in pieces).
void append_escaped(std::string& out, std::string_view s);

inline constexpr std::string_view null_text = "null";

}  // namespace bx::json
