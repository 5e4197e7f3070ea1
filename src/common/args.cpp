#include "common/args.h"

#include <cmath>
#include <fmt/format.h>

#include "common/json.h"

namespace bx {

namespace {
struct OwnedText {
  simdjson::padded_string text;
  PayloadText payload;
};
}  // namespace

Payload make_payload(std::string_view json_text) { return adopt_payload(simdjson::padded_string(json_text)); }

Payload adopt_payload(simdjson::padded_string text) {
  auto owned = std::make_shared<OwnedText>();
  owned->text = std::move(text);
  owned->payload.text = simdjson::padded_string_view(owned->text.data(), owned->text.size(),
                                                     owned->text.size() + simdjson::SIMDJSON_PADDING);
  return Payload(owned, &owned->payload);
}

Args::Args(std::string command, Payload payload)
    : command_(std::move(command)), payload_(std::move(payload)) {
  if (!payload_) return;
  if (payload_->parser && !payload_->parser_taken.exchange(true))
    parser_ = payload_->parser;
  else
    parser_ = std::make_shared<simdjson::dom::parser>();
  simdjson::dom::element root;
  if (parser_->parse(payload_->text).get(root) != simdjson::SUCCESS) return;
  simdjson::dom::object obj;
  if (root.get_object().get(obj) == simdjson::SUCCESS) root_ = obj;
}

Args::Args(Args&&) noexcept = default;
Args& Args::operator=(Args&&) noexcept = default;
Args::~Args() = default;

std::optional<simdjson::dom::element> Args::lookup(std::string_view key) const {
  if (!root_) return std::nullopt;
  simdjson::dom::element e;
  if ((*root_)[key].get(e) != simdjson::SUCCESS) return std::nullopt;
  return e;
}

void Args::fail(std::string_view key, std::string_view reason) const {
  throw ArgError(fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason));
}

void Args::fail_missing(std::string_view key) const {
  fail(key, fmt::format("command {} missing required key {}", command_, key));
}

namespace {
std::string number_text(double d) {
  if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e17) return fmt::format("{}", d);
  std::string s = fmt::format("{}", d);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}
}  // namespace

std::string Args::unexpected(simdjson::dom::element e) {
  switch (e.type()) {
    case simdjson::dom::element_type::STRING:
      return fmt::format("string {}", json::quoted(std::string_view(e.get_string().value_unsafe())));
    case simdjson::dom::element_type::INT64:
      return fmt::format("integer `{}`", e.get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64:
      return fmt::format("integer `{}`", e.get_uint64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE:
      return fmt::format("floating point `{}`", number_text(e.get_double().value_unsafe()));
    case simdjson::dom::element_type::BOOL:
      return fmt::format("boolean `{}`", e.get_bool().value_unsafe() ? "true" : "false");
    case simdjson::dom::element_type::NULL_VALUE:
      return "null";
    case simdjson::dom::element_type::ARRAY:
      return "sequence";
    case simdjson::dom::element_type::OBJECT:
      return "map";
  }
  return "value";
}

std::string Args::invalid_type(simdjson::dom::element e, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", unexpected(e), expected);
}

std::string Args::invalid_value(simdjson::dom::element e, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", unexpected(e), expected);
}

std::string Args::missing_field(std::string_view field) { return fmt::format("missing field `{}`", field); }

std::string_view Args::str_view(std::string_view key) const {
  auto e = lookup(key);
  if (!e) fail_missing(key);
  std::string_view s;
  if (e->get_string().get(s) != simdjson::SUCCESS) fail(key, invalid_type(*e, "a string"));
  return s;
}

std::string Args::str(std::string_view key) const { return std::string(str_view(key)); }

std::optional<std::string> Args::opt_str(std::string_view key) const {
  auto e = lookup(key);
  if (!e || e->is_null()) return std::nullopt;
  std::string_view s;
  if (e->get_string().get(s) != simdjson::SUCCESS) fail(key, invalid_type(*e, "a string"));
  return std::string(s);
}

bool Args::boolean(std::string_view key) const {
  auto e = lookup(key);
  if (!e) fail_missing(key);
  bool b = false;
  if (e->get_bool().get(b) != simdjson::SUCCESS) fail(key, invalid_type(*e, "a boolean"));
  return b;
}

std::optional<bool> Args::opt_boolean(std::string_view key) const {
  auto e = lookup(key);
  if (!e || e->is_null()) return std::nullopt;
  bool b = false;
  if (e->get_bool().get(b) != simdjson::SUCCESS) fail(key, invalid_type(*e, "a boolean"));
  return b;
}

namespace {
std::optional<double> as_number(simdjson::dom::element e) {
  switch (e.type()) {
    case simdjson::dom::element_type::INT64: return static_cast<double>(e.get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64: return static_cast<double>(e.get_uint64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE: return e.get_double().value_unsafe();
    default: return std::nullopt;
  }
}

template <typename T>
T read_unsigned(const Args& args, simdjson::dom::element e, std::string_view key, std::string_view name,
                uint64_t max) {
  switch (e.type()) {
    case simdjson::dom::element_type::UINT64: {
      uint64_t v = e.get_uint64().value_unsafe();
      if (v > max) args.fail(key, Args::invalid_value(e, name));
      return static_cast<T>(v);
    }
    case simdjson::dom::element_type::INT64: {
      int64_t v = e.get_int64().value_unsafe();
      if (v < 0 || static_cast<uint64_t>(v) > max) args.fail(key, Args::invalid_value(e, name));
      return static_cast<T>(v);
    }
    default:
      args.fail(key, Args::invalid_type(e, name));
  }
}
}  // namespace

double Args::f64(std::string_view key) const {
  auto e = lookup(key);
  if (!e) fail_missing(key);
  auto d = as_number(*e);
  if (!d) fail(key, invalid_type(*e, "f64"));
  return *d;
}

std::optional<double> Args::opt_f64(std::string_view key) const {
  auto e = lookup(key);
  if (!e || e->is_null()) return std::nullopt;
  auto d = as_number(*e);
  if (!d) fail(key, invalid_type(*e, "f64"));
  return d;
}

uint8_t Args::u8(std::string_view key) const {
  auto e = lookup(key);
  if (!e) fail_missing(key);
  return read_unsigned<uint8_t>(*this, *e, key, "u8", 0xFF);
}

uint32_t Args::u32(std::string_view key) const {
  auto e = lookup(key);
  if (!e) fail_missing(key);
  return read_unsigned<uint32_t>(*this, *e, key, "u32", 0xFFFFFFFFu);
}

std::vector<std::string_view> Args::str_view_list(std::string_view key) const {
  auto e = lookup(key);
  if (!e) fail_missing(key);
  simdjson::dom::array arr;
  if (e->get_array().get(arr) != simdjson::SUCCESS) fail(key, invalid_type(*e, "a sequence"));
  std::vector<std::string_view> out;
  out.reserve(arr.size());
  for (simdjson::dom::element item : arr) {
    std::string_view s;
    if (item.get_string().get(s) != simdjson::SUCCESS) fail(key, invalid_type(item, "a string"));
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> Args::str_list(std::string_view key) const {
  auto views = str_view_list(key);
  return {views.begin(), views.end()};
}

simdjson::dom::element Args::element(std::string_view key) const {
  auto e = lookup(key);
  if (!e) fail_missing(key);
  return *e;
}

std::optional<simdjson::dom::element> Args::opt_element(std::string_view key) const {
  auto e = lookup(key);
  if (!e || e->is_null()) return std::nullopt;
  return e;
}

}  // namespace bx
