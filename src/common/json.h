#pragma once
// Small JSON writing helpers. Large results are written by concatenating
// already-escaped text instead of building a DOM.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bx::json {

// Appends `s` as a JSON string literal (with quotes). Invalid UTF-8 is passed
// through byte for byte; callers hand in UTF-8.
void append_quoted(std::string& out, std::string_view s);
std::string quoted(std::string_view s);
// The inside of a JSON string literal, without the quotes (for text built in pieces).
void append_escaped(std::string& out, std::string_view s);

inline constexpr std::string_view null_text = "null";

// Copies JSON text, writing every non-ASCII character as a \u escape (a
// surrogate pair above U+FFFF), which leaves its value as it was. The page's
// decoder makes a one-byte string of ASCII text: one Japanese word anywhere
// in a document would otherwise cost the whole document two bytes a
// character, and time to decode and parse. The text may come in pieces that
// split a character; an invalid byte, or a character cut off at the end,
// becomes U+FFFD, as the page's decoder would make it.
class AsciiWriter {
 public:
  explicit AsciiWriter(std::string& out) : out_(out) {}
  void append(std::string_view piece);
  void finish();

 private:
  // Writes the character at the start of `s` (never ASCII) and answers the
  // bytes it took, or 0 when `s` ends inside it.
  size_t character(std::string_view s);
  void code_point(uint32_t cp);
  std::string& out_;
  char pending_[4] = {};
  size_t pending_size_ = 0;
};

// `text` as AsciiWriter writes it; an all-ASCII text is given back as it is.
std::string ascii_text(std::string text);

// Takes the long strings out of JSON text: each string value of `min_length`
// bytes or more that holds no escape goes to `texts`, and the text keeps
// {"$text":n} in its place (n counting on from the texts already there).
// Keys stay, and so does anything after a string that never ends. Valid JSON
// stays valid.
std::string split_long_strings(std::string_view text, size_t min_length, std::vector<std::string>& texts);

// The scan split_long_strings makes, for any replacement: `replace` is given
// the inside of each such string and answers the JSON value to put in its
// place, or nothing to keep the string.
std::string replace_long_strings(std::string_view text, size_t min_length,
                                 const std::function<std::optional<std::string>(std::string_view)>& replace);

// Writes one JSON object into `out` member by member, keys in the order
// written; close() ends it.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) {}
  // A string, escaped.
  ObjectWriter& text(std::string_view key, std::string_view value) {
    append_quoted(key_(key), value);
    return *this;
  }
  // A string known to need no escaping (Base64 data URLs), copied as it is.
  ObjectWriter& plain_text(std::string_view key, std::string_view value) {
    key_(key).append(1, '"').append(value).append(1, '"');
    return *this;
  }
  ObjectWriter& number(std::string_view key, uint64_t value) {
    key_(key).append(std::to_string(value));
    return *this;
  }
  ObjectWriter& boolean(std::string_view key, bool value) {
    key_(key).append(value ? "true" : "false");
    return *this;
  }
  ObjectWriter& null(std::string_view key) {
    key_(key).append(null_text);
    return *this;
  }
  void close() { out_.append(first_ ? "{}" : "}"); }

 private:
  std::string& key_(std::string_view key) {
    out_.push_back(first_ ? '{' : ',');
    first_ = false;
    append_quoted(out_, key);
    out_.push_back(':');
    return out_;
  }
  std::string& out_;
  bool first_ = true;
};

}  // namespace bx::json
