/*
 * Text-level helpers for calls between a page's script and native code. Incoming messages are
 * split into key, id, command name and body, and separate checks compare keys, look up a window's
 * grants and match URLs against the opener scope. Outgoing answers and events become JavaScript
 * source that calls functions on one script object, while two scripts are filled from templates.
 * The functions keep no state between calls, so each result depends on the arguments and constants
 * alone.
 */
#include "framework/bridge.h"

#include <fmt/format.h>
#include <simdjson.h>

#include "common/json.h"
#include "framework/invocation.h"
#include "framework/scripts.h"

namespace bx::fw {

// Replaces each {"$text":n} with texts[n] as a JSON string: with texts {"hi"}, [{"$text":0}]
// becomes ["hi"]. The search runs over the input, not the output, so an inserted text that looks
// like a placeholder is not expanded again.
std::string embed_texts(std::string_view json, const std::vector<std::string>& texts) {
  static constexpr std::string_view kOpen = R"({"$text":)";
  std::string out;
  size_t room = json.size();
  for (const auto& t : texts) room += t.size() + t.size() / 8 + 2;
  out.reserve(room);
  size_t at = 0;
  for (size_t found; (found = json.find(kOpen, at)) != std::string_view::npos;) {
    const size_t digits = found + kOpen.size();
    size_t end = digits;
    uint64_t n = 0;
    // Ten digits at most keep n far from overflow; an eleventh leaves end on a digit instead of
    // the brace, so the input is copied unchanged.
    while (end < json.size() && json[end] >= '0' && json[end] <= '9' && end - digits < 10)
      n = n * 10 + static_cast<uint64_t>(json[end++] - '0');
    if (end == digits || end >= json.size() || json[end] != '}' || n >= texts.size()) {
      out.append(json.substr(at, digits - at));
      at = digits;
      continue;
    }
    out.append(json.substr(at, found - at));
    json::append_quoted(out, texts[n]);
    at = end + 1;
  }
  out.append(json.substr(at));
  return out;
}

// Every byte of the expected key is compared, with no early exit, so the loop's length does not
// show where a mismatch lies. An empty expected key matches nothing.
bool key_matches(std::string_view presented, std::string_view expected) {
  if (expected.empty()) return false;
  unsigned diff = presented.size() == expected.size() ? 0u : 1u;
  for (size_t i = 0; i < expected.size(); ++i) {
    unsigned char p = i < presented.size() ? static_cast<unsigned char>(presented[i]) : 0;
    diff |= p ^ static_cast<unsigned char>(expected[i]);
  }
  return diff == 0;
}

std::optional<CallEnvelope> parse_envelope(std::string_view message) {
  size_t nl = message.find('\n');
  if (nl == std::string_view::npos) return std::nullopt;
  simdjson::dom::parser parser;
  // simdjson reads past the end of its input, so the header line is copied into a padded buffer.
  simdjson::padded_string header(message.substr(0, nl));
  simdjson::dom::array arr;
  if (parser.parse(header).get_array().get(arr) != simdjson::SUCCESS || arr.size() != 3) return std::nullopt;
  std::string_view key, name;
  uint64_t id = 0;
  if (arr.at(0).get_string().get(key) != simdjson::SUCCESS) return std::nullopt;
  if (arr.at(1).get_uint64().get(id) != simdjson::SUCCESS) return std::nullopt;
  if (arr.at(2).get_string().get(name) != simdjson::SUCCESS) return std::nullopt;
  // The parsed views point into the parser's own memory, which ends with this function, hence the
  // string copies.
  return CallEnvelope{std::string(key), id, std::string(name), message.substr(nl + 1)};
}

// Window and command must match exactly within the same grant; a window named in one grant gains
// nothing from another.
bool is_permitted(const PermissionTable& table, std::string_view window_label, std::string_view command) {
  for (const auto& grant : table.grants) {
    bool window_ok = false;
    for (const auto& w : grant.windows) window_ok = window_ok || w == window_label;
    if (!window_ok) continue;
    for (const auto& c : grant.commands)
      if (c == command) return true;
  }
  return false;
}

std::string refusal_text(std::string_view command, std::string_view window_label) {
  return fmt::format("command `{}` is not allowed for window `{}`: the permission table does not grant it", command,
                     window_label);
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point per '*'.
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes in one more character and matching resumes after it. For
      // "a*c" on "abcc", the star first takes "b", then "bc", and the final "c" matches.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool url_in_scope(const PermissionTable& table, std::string_view url) {
  // Checked before the patterns, as a star would match spaces and control characters too. Unsigned
  // bytes let non-ASCII ones through.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  for (const auto& pattern : table.opener_url_scope)
    if (glob_match(pattern, url)) return true;
  return false;
}

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string not_found_text(std::string_view name) { return page_error_text(fmt::format("Command {} not found", name)); }

std::string page_error_text(std::string text) {
  if (text.find('\0') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    // Writes six visible characters, a backslash and u0000, in place of the NUL.
    if (c == '\0')
      out += "\\u0000";
    else
      out += c;
  }
  return out;
}

namespace {

std::string fill(std::string_view tmpl, std::initializer_list<std::pair<std::string_view, std::string>> values) {
  std::string out(tmpl);
  for (const auto& [name, value] : values) {
    size_t at = out.find(name);
    if (at != std::string::npos) out.replace(at, name.size(), value);
  }
  return out;
}

}  // namespace

std::string bridge_world_script(std::string_view invoke_key) {
  return fill(scripts::bridge_world, {{"@KEY@", json::quoted(invoke_key)}});
}

std::string bridge_page_script(std::string_view window_label, std::string_view os_name) {
  return fill(scripts::bridge_page, {{"@LABEL@", json::quoted(window_label)},
                                     {"@OS@", json::quoted(os_name)},
                                     {"@LARGE@", std::to_string(kLargeAnswer)}});
}

std::string answer_script(uint64_t id, std::string_view json_value) {
  std::string s;
  s.reserve(json_value.size() + 64);
  s += "__BRINDLEX_IPC__.__answer(";
  s += std::to_string(id);
  s += ",true,";
  // Pasted in unquoted, so it must already be valid JSON.
  s += json_value;
  s += ");void 0";
  return s;
}

std::string event_script(std::string_view event, std::string_view payload_json) {
  std::string s;
  s.reserve(payload_json.size() + event.size() + 64);
  s += "__BRINDLEX_IPC__.__event(";
  json::append_quoted(s, event);
  s += ",";
  // An empty payload becomes null, since a bare comma before the bracket would drop the argument.
  s += payload_json.empty() ? std::string_view("null") : payload_json;
  s += ");void 0";
  return s;
}

}  // namespace bx::fw
