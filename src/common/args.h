#pragma once
// Reader of a command's named arguments from its one JSON argument object.
// Every failure throws ArgError carrying the complete answer text
// ("invalid args `key` for command `name`: reason").
//
// The object is parsed whole; when that fails on a number or a string the
// parser cannot hold (an integer beyond 64 bits, a lone surrogate), it is read
// key by key instead, so the bad value is reported under its own key and
// ignored under a key the command does not know.
#include <simdjson.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_input.h"

namespace bx {

struct ArgError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The argument object as the bridge delivered it: JSON text followed by the
// parser's padding, in whatever buffer it arrived in (the pointer keeps that
// buffer alive). A transport that recycles its buffers may lend a parser
// with them, whose memory the process already has: the first Args takes it.
//
// Bytes the page passed as they are (a Uint8Array) travel beside the text as
// its attachments; the text names each by its place: {"$bytes": n}.
struct PayloadText {
  simdjson::padded_string_view text;
  std::vector<std::span<const uint8_t>> attachments;
  std::shared_ptr<simdjson::dom::parser> parser;
  mutable std::atomic<bool> parser_taken{false};
};
using Payload = std::shared_ptr<const PayloadText>;
Payload make_payload(std::string_view json_text);
Payload adopt_payload(simdjson::padded_string text);  // takes the buffer, no copy
Payload make_payload(std::string_view json_text, std::vector<std::vector<uint8_t>> attachments);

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

  // Text that names something outside the program: a path, file or folder
  // name, key id, level, extension or strategy. The OS and C APIs read such
  // text only up to a NUL, so one is refused rather than silently cut off.
  std::string name(std::string_view key) const;
  std::string_view name_view(std::string_view key) const;
  std::optional<std::string> opt_name(std::string_view key) const;
  std::vector<std::string_view> name_view_list(std::string_view key) const;

  // A field that takes a file's bytes as Base64 text, or any text, and may
  // instead get the bytes themselves: {"$bytes": n}, the call's n-th
  // attachment, or {"$bytes": "Base64"} when they came another way (the
  // bytes are then decoded here), or {"$staged": n}, bytes an earlier command
  // kept in the core, taken out of its store here (a handle serves once).
  // Borrowed, valid while this Args lives.
  ByteInput bytes(std::string_view key) const;
  std::vector<ByteInput> bytes_list(std::string_view key) const;
  // The same for a value inside a record of the argument `key`.
  ByteInput bytes_in(std::string_view key, simdjson::dom::element value) const;

  // For records inside lists: the raw list or element, valid while this Args lives.
  simdjson::dom::array list(std::string_view key) const;
  std::optional<simdjson::dom::element> opt_element(std::string_view key) const;

  [[noreturn]] void fail(std::string_view key, std::string_view reason) const;
  [[noreturn]] void fail_missing(std::string_view key) const;

  // What an accessor takes, for the reason given when the value is one the
  // parser cannot hold. An empty `what` names no type: the reason then says
  // what the parser can hold.
  struct Expect {
    enum class Want { text, integer, number, other };
    std::string_view what;
    Want want = Want::other;
  };

  // Reasons in the JSON reader's wording, for bodies that read records themselves.
  static std::string unexpected(simdjson::dom::element e);
  static std::string invalid_type(simdjson::dom::element e, std::string_view expected);
  static std::string invalid_value(simdjson::dom::element e, std::string_view expected);
  static std::string missing_field(std::string_view field);

 private:
  struct ByKey;

  // nullopt when the key is absent; throws when its value cannot be held.
  // `inner` applies to values inside a list or record; none for scalars.
  std::optional<simdjson::dom::element> lookup(std::string_view key, const Expect& whole,
                                               const Expect* inner = nullptr) const;
  simdjson::dom::array array(std::string_view key, const Expect& inner) const;
  std::string_view refuse_nul(std::string_view key, std::string_view text) const;

  std::string command_;
  Payload payload_;
  std::shared_ptr<simdjson::dom::parser> parser_;
  std::optional<simdjson::dom::object> root_;
  mutable std::vector<std::unique_ptr<std::vector<uint8_t>>> decoded_;  // bytes of inline and staged markers
  std::unique_ptr<ByKey> by_key_;                                       // only when the whole object did not parse
};

}  // namespace bx
