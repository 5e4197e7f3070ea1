#pragma once
// Reader of a command's named arguments from its one JSON argument object.
// Every failure throws ArgError carrying the complete answer text
// ("invalid args `key` for command `name`: reason").
#include <simdjson.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bx {

struct ArgError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The argument object as the bridge delivered it: JSON text followed by the
// parser's padding, in whatever buffer it arrived in (the pointer keeps that
// buffer alive). A transport that recycles its buffers may lend a parser
// with them, whose memory the process already has: the first Args takes it.
struct PayloadText {
  simdjson::padded_string_view text;
  std::shared_ptr<simdjson::dom::parser> parser;
  mutable std::atomic<bool> parser_taken{false};
};
using Payload = std::shared_ptr<const PayloadText>;
Payload make_payload(std::string_view json_text);
Payload adopt_payload(simdjson::padded_string text);  // takes the buffer, no copy

class Args {
 public:
  Args(std::string command, Payload payload);
  Args(Args&&) noexcept;
  Args& operator=(Args&&) noexcept;
  ~Args();

  const std::string& command() const { return command_; }

  std::string str(std::string_view key) const;
  std::optional<std::string> opt_str(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> opt_boolean(std::string_view key) const;
  double f64(std::string_view key) const;
  std::optional<double> opt_f64(std::string_view key) const;
  uint8_t u8(std::string_view key) const;
  uint32_t u32(std::string_view key) const;
  std::vector<std::string> str_list(std::string_view key) const;
  // Borrowed views of large strings (valid while this Args lives): no copy.
  std::string_view str_view(std::string_view key) const;
  std::vector<std::string_view> str_view_list(std::string_view key) const;

  // For records inside lists: the raw element, valid while this Args lives.
  simdjson::dom::element element(std::string_view key) const;
  std::optional<simdjson::dom::element> opt_element(std::string_view key) const;

  [[noreturn]] void fail(std::string_view key, std::string_view reason) const;
  [[noreturn]] void fail_missing(std::string_view key) const;

  // Reasons in the JSON reader's wording, for bodies that read records themselves.
  static std::string unexpected(simdjson::dom::element e);
  static std::string invalid_type(simdjson::dom::element e, std::string_view expected);
  static std::string invalid_value(simdjson::dom::element e, std::string_view expected);
  static std::string missing_field(std::string_view field);

 private:
  std::optional<simdjson::dom::element> lookup(std::string_view key) const;

  std::string command_;
  Payload payload_;
  std::shared_ptr<simdjson::dom::parser> parser_;
  std::optional<simdjson::dom::object> root_;
};

}  // namespace bx
