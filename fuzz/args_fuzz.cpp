// libFuzzer entry for the command argument reader and the router. The bytes
// are a command's argument object as the bridge would deliver it.
//   1. Every typed reader runs on a few keys; each answer must agree with the
//      raw element (opt_element) and with the other readers, and, when
//      nlohmann also parses the text (and it has no repeated keys), with
//      nlohmann's value.
//   2. The router dispatches the real table's inline commands with the same
//      object; the keyring ones run against an in-memory store. Each call is
//      answered exactly once, what is stored comes back as the same string,
//      and a refusal names its argument.
#include <simdjson.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/router.h"
#include "common/args.h"
#include "common/json.h"
#include "fuzz/fake_secret_store.h"
#include "fuzz/utf8_reference.h"

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// The trap kills the process, which libFuzzer records as a crash and keeps the input for. The %.*s
// format stops at the first NUL, so a detail holding one prints only up to it.
[[noreturn]] void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "args fuzz check failed: %s [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
  __builtin_trap();
}

// The detail is evaluated before the call whether or not the check passes, so the expression given
// for it has to be valid in both cases.
void require(bool ok, const char* what, std::string_view detail = {}) {
  if (!ok) fail(what, detail);
}

constexpr std::string_view kCommand = "fuzz_cmd";
// keyId and secret are also the keys the keyring checks in check_router read.
constexpr std::string_view kKeys[] = {"a", "b", "keyId", "secret"};

// The start every refusal must have: key "a" of fuzz_cmd gives "invalid args `a` for command
// `fuzz_cmd`: ". The backquotes and the final space are part of the comparison.
std::string prefix_for(std::string_view key, std::string_view command) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

// Runs one reader; on ArgError checks the text and returns nullopt.
template <class F>
auto attempt(std::string_view key, std::string_view command, F&& read, std::string* error = nullptr)
    -> std::optional<decltype(read())> {
  // Only ArgError counts as a refusal; another exception type leaves the fuzz target and ends the
  // run. For the opt_ readers the result is an optional inside an optional: the outer one is empty
  // when the reader refused, the inner one when it answered nothing.
  try {
    return read();
  } catch (const bx::ArgError& e) {
    const std::string_view text = e.what();
    require(text.substr(0, prefix_for(key, command).size()) == prefix_for(key, command), "error prefix", text);
    // The text crosses the bridge as a JS string.
    require(!bx::fuzz::first_fault(text), "error text is not UTF-8", text);
    // Written only on a refusal, so the caller's string stays empty when the reader succeeded.
    if (error) *error = text;
    return std::nullopt;
  }
}

// simdjson gives UINT64 only to integers above the int64 range, so both types have to be asked
// for; 5 is an INT64.
bool integral(element e) { return e.type() == element_type::INT64 || e.type() == element_type::UINT64; }

// The element's value when it is an integer that fits in [0, max].
std::optional<uint64_t> unsigned_value(element e, uint64_t max) {
  // With max 255, the text 255 gives 255, while 256, -1 and 1.0 give nullopt; 1.0 is a DOUBLE to
  // simdjson and is not converted.
  if (e.type() == element_type::UINT64) {
    const uint64_t v = e.get_uint64().value_unsafe();
    return v <= max ? std::optional(v) : std::nullopt;
  }
  if (e.type() == element_type::INT64) {
    const int64_t v = e.get_int64().value_unsafe();
    // The sign is tested before the cast, because -1 would become 18446744073709551615 and pass
    // for a huge unsigned value.
    return v >= 0 && static_cast<uint64_t>(v) <= max ? std::optional(static_cast<uint64_t>(v)) : std::nullopt;
  }
  return std::nullopt;
}

// Integers are widened to double and may round: 9007199254740993 becomes 9007199254740992. f64 is
// held to this same rounding in check_key.
std::optional<double> number_value(element e) {
  switch (e.type()) {
    case element_type::INT64:
      return static_cast<double>(e.get_int64().value_unsafe());
    case element_type::UINT64:
      return static_cast<double>(e.get_uint64().value_unsafe());
    case element_type::DOUBLE:
      return e.get_double().value_unsafe();
    default:
      return std::nullopt;
  }
}

// Same value in both parsers' trees.
bool same(element a, const nlohmann::json& b) {
  // Walks both trees together. value_unsafe skips simdjson's error check, so each call sits in a
  // branch where the type is already known.
  switch (a.type()) {
    case element_type::STRING:
      return b.is_string() && b.get_ref<const std::string&>() == a.get_string().value_unsafe();
    case element_type::BOOL:
      return b.is_boolean() && b.get<bool>() == a.get_bool().value_unsafe();
    case element_type::NULL_VALUE:
      return b.is_null();
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE: {
      if (!b.is_number()) return false;
      // Two integers are compared as integers; going through double would make 9007199254740992
      // and 9007199254740993 look equal.
      if (integral(a) && b.is_number_integer()) {
        if (a.type() == element_type::UINT64)
          return b.is_number_unsigned() && b.get<uint64_t>() == a.get_uint64().value_unsafe();
        const int64_t v = a.get_int64().value_unsafe();
        // nlohmann stores a non-negative integer as unsigned where simdjson says INT64, so 5 is
        // signed on one side and unsigned on the other. The sign test comes first so that a
        // negative v is never cast.
        return b.is_number_unsigned() ? v >= 0 && static_cast<uint64_t>(v) == b.get<uint64_t>() : v == b.get<int64_t>();
      }
      // Reached when at least one side is a double. The equality is exact, so both parsers must
      // round the same decimal text to the same double.
      return *number_value(a) == b.get<double>();
    }
    case element_type::ARRAY: {
      if (!b.is_array()) return false;
      size_t i = 0;
      const simdjson::dom::array arr = a.get_array().value_unsafe();
      for (element item : arr) {
        // The bound is tested before b[i], since indexing a const nlohmann array past its end is
        // undefined.
        if (i >= b.size() || !same(item, b[i])) return false;
        ++i;
      }
      // Catches the opposite case, where nlohmann's array has more items than simdjson's.
      return i == b.size();
    }
    case element_type::OBJECT: {
      if (!b.is_object()) return false;
      size_t n = 0;
      const simdjson::dom::object obj = a.get_object().value_unsafe();
      for (auto field : obj) {
        auto it = b.find(std::string(field.key));
        if (it == b.end() || !same(field.value, *it)) return false;
        ++n;
      }
      // Counting fields finds names that only nlohmann has. It works because second_opinion drops
      // texts with repeated keys: {"a":1,"a":1} would count 2 here against a size of 1.
      return n == b.size();
    }
  }
  return false;
}

// nlohmann's reading of the text, when it has one without repeated keys at any level.
std::optional<nlohmann::json> second_opinion(std::string_view text) {
  // nlohmann ends its input at a NUL byte, so it would accept text after one; JSON has no raw NUL anywhere.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // One set of names for each object still open, the innermost last. So {"a":{"a":1}} has no
  // repeat, while {"a":1,"a":2} has one.
  std::vector<std::set<std::string>> open;
  bool repeated = false;
  auto cb = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (event == E::object_start)
      open.emplace_back();
    else if (event == E::object_end)
      open.pop_back();
    else if (event == E::key && !open.back().insert(parsed.get<std::string>()).second)
      repeated = true;
    // Returning false would drop the value from the tree, so a repeat is only noted here and
    // judged after the parse.
    return true;
  };
  // The last argument turns exceptions off; text that nlohmann refuses comes back as a discarded
  // value, which the next line tests.
  nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), cb, false);
  if (j.is_discarded() || repeated) return std::nullopt;
  return j;
}

// Runs all the readers first, then splits on what opt_element said: refused, absent or null, or a
// value. Each case fixes what the other readers must have done. When other is empty, the readers
// are still held to each other and to the raw element.
void check_key(const bx::Args& args, std::string_view key, const std::optional<nlohmann::json>& other) {
  std::string raw_error, str_error;
  const auto oe = attempt(
      key, kCommand, [&] { return args.opt_element(key); }, &raw_error);
  const auto s = attempt(
      key, kCommand, [&] { return args.str(key); }, &str_error);
  // The view is copied inside the lambda, which gives sv the same type as s and lets the two be
  // compared directly below.
  const auto sv = attempt(key, kCommand, [&] { return std::string(args.str_view(key)); });
  const auto os = attempt(key, kCommand, [&] { return args.opt_str(key); });
  const auto b = attempt(key, kCommand, [&] { return args.boolean(key); });
  const auto ob = attempt(key, kCommand, [&] { return args.opt_boolean(key); });
  const auto f = attempt(key, kCommand, [&] { return args.f64(key); });
  const auto of = attempt(key, kCommand, [&] { return args.opt_f64(key); });
  const auto u8 = attempt(key, kCommand, [&] { return args.u8(key); });
  const auto u32 = attempt(key, kCommand, [&] { return args.u32(key); });
  const auto list = attempt(key, kCommand, [&] { return args.str_list(key); });
  const auto views = attempt(key, kCommand, [&] {
    auto v = args.str_view_list(key);
    return std::vector<std::string>(v.begin(), v.end());
  });
  const auto raw_list = attempt(key, kCommand, [&] { return args.list(key); });
  // Names: the same text, refused when it holds a NUL.
  const auto n = attempt(key, kCommand, [&] { return args.name(key); });
  const auto nv = attempt(key, kCommand, [&] { return std::string(args.name_view(key)); });
  const auto on = attempt(key, kCommand, [&] { return args.opt_name(key); });
  const auto nl = attempt(key, kCommand, [&] {
    auto v = args.name_view_list(key);
    return std::vector<std::string>(v.begin(), v.end());
  });

  // Byte fields: text is the string as it is; anything else is a marker or refused.
  const auto by = attempt(key, kCommand, [&] {
    bx::ByteInput in = args.bytes(key);
    // The "raw:" mark keeps decoded bytes from comparing equal to the same characters given as
    // plain text: "x" stays "x", while raw bytes holding x become "raw:x".
    return in.raw ? "raw:" + std::string(in.bytes.begin(), in.bytes.end()) : std::string(in.text);
  });
  const auto byl = attempt(key, kCommand, [&] { return args.bytes_list(key).size(); });
  // This holds in one direction only: bytes may take values that str refuses, but a string must
  // come through unchanged.
  require(!s || (by && *by == *s), "bytes differs from str on a string");
  require(!list || (byl && *byl == list->size()), "bytes_list refused a list of strings");

  // Comparing the optionals checks two things at once: both readers refuse or both accept, and
  // when they accept, the text is the same.
  require(sv == s, "str and str_view differ");
  require(views == list, "str_list and str_view_list differ");
  require(nv == n, "name and name_view differ");
  auto plain = [](std::string_view t) { return t.find('\0') == std::string_view::npos; };
  require(n.has_value() == (s && plain(*s)) && (!n || *n == *s), "name differs from str without NUL");
  // Starts from whether str_list succeeded. An empty array leaves it true, so name_view_list has
  // to accept [] too.
  bool all_plain = list.has_value();
  if (list)
    for (const auto& item : *list) all_plain = all_plain && plain(item);
  require(nl.has_value() == all_plain && (!nl || *nl == *list), "name_view_list differs from str_list");

  // The view readers are not listed because the equalities above already tie each of them to a
  // reader named here.
  const bool required_refused = !s && !b && !f && !u8 && !u32 && !list && !raw_list && !n;
  if (!oe) {
    // A value the reader cannot hold is refused by every reader.
    require(required_refused && !os && !ob && !of && !on, "a reader took a value opt_element refused", raw_error);
    return;
  }
  if (!*oe) {
    // Absent or null: required readers refuse, optional ones answer nothing.
    require(required_refused, "a reader took a key opt_element does not see");
    // The outer optional must be set and the inner one empty: an optional reader answers "nothing"
    // here and does not refuse.
    require(os && !*os && ob && !*ob && of && !*of && on && !*on, "an optional reader on an absent or null key");
    // For key "a" the whole text is "invalid args `a` for command `fuzz_cmd`: command fuzz_cmd
    // missing required key a". Matching it exactly is what separates an absent key from a null one
    // in the checks that follow.
    const std::string missing = prefix_for(key, kCommand) + "command fuzz_cmd missing required key " + std::string(key);
    const bool absent = str_error == missing;
    if (!absent) require(str_error.find("null") != std::string::npos, "null key refused for another reason", str_error);
    // A text whose top level is an array or a plain value has no keys to look up, so nlohmann is
    // asked only when it read an object.
    if (other && other->is_object()) {
      auto it = other->find(std::string(key));
      if (absent)
        require(it == other->end(), "a key nlohmann sees is reported missing");
      else
        require(it != other->end() && it->is_null(), "null where nlohmann sees a value");
    }
    return;
  }
  // The first star undoes attempt's optional, the second opt_element's own; both were tested
  // above.
  const element v = **oe;
  require(v.type() != element_type::NULL_VALUE, "opt_element gave null");
  // *os is itself an optional, so it is compared with s as a whole, refusals included.
  require(os.has_value() == s.has_value() && (!os || *os == s), "opt_str differs from str");
  require(ob.has_value() == b.has_value() && (!ob || *ob == b), "opt_boolean differs from boolean");
  require(of.has_value() == f.has_value() && (!of || *of == f), "opt_f64 differs from f64");
  require(on.has_value() == n.has_value() && (!on || *on == n), "opt_name differs from name");
  require(raw_list.has_value() == (v.type() == element_type::ARRAY), "list differs from the element");

  // Each reader succeeds exactly when the element has its type.
  if (s)
    require(v.type() == element_type::STRING && *s == v.get_string().value_unsafe(), "str value");
  else
    require(v.type() != element_type::STRING, "str refused a string");
  require(b.has_value() == (v.type() == element_type::BOOL), "boolean on a non-boolean or refused");
  if (b) require(*b == v.get_bool().value_unsafe(), "boolean value");
  const auto num = number_value(v);
  // f64 takes integers as well as doubles, so 5 and 5.0 must both be accepted, while "5" must not.
  require(f.has_value() == num.has_value() && (!f || *f == *num), "f64 differs from the element");
  // The bounds are inclusive: u8 must take 255 and refuse 256, and u32 must take 4294967295 and
  // refuse 4294967296.
  const auto want8 = unsigned_value(v, 0xFF);
  const auto want32 = unsigned_value(v, 0xFFFFFFFFu);
  require(u8.has_value() == want8.has_value() && (!u8 || *u8 == *want8), "u8 differs from the element");
  require(u32.has_value() == want32.has_value() && (!u32 || *u32 == *want32), "u32 differs from the element");

  // An empty array counts as all strings, so str_list must answer [] with an empty list. One other
  // item, as in ["x",1], means the whole list must be refused; what items holds then no longer
  // matters.
  bool all_strings = v.type() == element_type::ARRAY;
  std::vector<std::string> items;
  if (all_strings) {
    const simdjson::dom::array arr = v.get_array().value_unsafe();
    for (element item : arr) {
      if (item.type() != element_type::STRING)
        all_strings = false;
      else
        items.emplace_back(item.get_string().value_unsafe());
    }
  }
  require(list.has_value() == all_strings && (!list || *list == items), "str_list differs from the element");

  if (other && other->is_object()) {
    auto it = other->find(std::string(key));
    // Has to come before the next check, which dereferences the iterator.
    require(it != other->end(), "nlohmann does not see the key");
    require(same(v, *it), "the two JSON readers disagree on the value");
  }
}

// ---- router -----------------------------------------------------------------

struct Answer : bx::fw::Responder {
  // Counters, not flags, so that a second answer to the same call shows up in call().
  int resolved = 0, rejected = 0;
  std::string text;
  void resolve(std::string v) override {
    ++resolved;
    text = std::move(v);
  }
  void reject(std::string t) override {
    ++rejected;
    text = std::move(t);
  }
};

bx::Router& router() {
  // Built at the first call and kept for the life of the process, so all inputs go through the
  // same router.
  static bx::Router r(bx::command_table(), 1);
  return r;
}

// The answer is read as soon as dispatch_command returns, so this suits only commands that answer
// before then. Passing known as false turns the expectation round: dispatch must return false and
// leave the responder alone.
std::shared_ptr<Answer> call(std::string name, const std::string& json, bool known = true) {
  auto answer = std::make_shared<Answer>();
  bx::fw::Invocation inv{name, bx::make_payload(json), "main", answer};
  require(router().dispatch_command(inv) == known, "dispatch result", name);
  if (known)
    require(answer->resolved + answer->rejected == 1, "not answered exactly once", name);
  else
    require(answer->resolved + answer->rejected == 0, "unknown command answered", name);
  return answer;
}

std::optional<std::string> json_string(const std::string& text) {
  simdjson::dom::parser parser;
  std::string_view str;
  if (parser.parse(text).get(str) != simdjson::SUCCESS) return std::nullopt;
  // Copied because the view points into the parser's memory, which is gone once this function
  // returns.
  return std::string(str);
}

// A refusal names the argument it could not take, or the store's failure,
// and holds no NUL (the page would see it cut short).
void check_refusal(const Answer& a, std::string_view command, bool may_name_secret) {
  // may_name_secret is true just for the store command. get and delete are called with the same
  // object but must not blame its secret.
  const std::string_view t = a.text;
  const bool named = t.starts_with(prefix_for("keyId", command)) ||
                     (may_name_secret && t.starts_with(prefix_for("secret", command))) || t.starts_with("OS keyring ");
  require(named, "refusal text", t);
  require(t.find('\0') == std::string_view::npos, "NUL in a refusal", t);
  require(!bx::fuzz::first_fault(t), "refusal text is not UTF-8", t);
}

void check_router(const std::string& json) {
  // The store outlives a single input, so it is emptied first; the size and emptiness checks below
  // count on that. The steps then build on each other: store, get, delete, get again.
  auto& store = bx::fuzz::fake_secrets();
  store.clear();

  // The values as the plain string reader sees them.
  const bx::Args own{"keyring_store_secret", bx::make_payload(json)};
  // own carries the store command's name, because attempt expects that name in the error prefix.
  const auto key_id = attempt("keyId", "keyring_store_secret", [&] { return own.str("keyId"); });
  const auto secret = attempt("secret", "keyring_store_secret", [&] { return own.str("secret"); });

  auto stored = call("keyring_store_secret", json);
  if (stored->resolved) {
    require(stored->text == "null", "store answer", stored->text);
    // Both optionals must be known to hold a value before the next line dereferences them.
    require(key_id && secret, "stored arguments the string reader refuses");
    // The order matters: count confirms the entry before the lookup by key is made.
    require(store.size() == 1 && store.count(*key_id) && store[*key_id] == *secret, "store kept something else");
  } else {
    check_refusal(*stored, "keyring_store_secret", true);
    require(store.empty(), "store wrote after refusing");
  }

  auto got = call("keyring_get_secret", json);
  if (got->resolved) {
    require(key_id.has_value(), "get took a key id the string reader refuses");
    // Store may refuse while get succeeds. With {"keyId":"k"} there is no secret to store, so get
    // must answer null.
    if (stored->resolved) {
      const auto back = json_string(got->text);
      // Compared after decoding, so the answer may escape the characters in another way than the
      // input did.
      require(back && *back == *secret, "secret did not come back as the same JSON string", got->text);
    } else {
      require(got->text == "null", "get of nothing", got->text);
    }
  } else {
    check_refusal(*got, "keyring_get_secret", false);
    require(stored->rejected == 1, "get refused a key id that store took");
  }

  auto deleted = call("keyring_delete_secret", json);
  require(deleted->resolved == got->resolved, "delete and get read the key id differently", deleted->text);
  if (deleted->resolved)
    require(deleted->text == "null", "delete answer", deleted->text);
  else
    check_refusal(*deleted, "keyring_delete_secret", false);
  // Checked after a refused delete too: get then refused as well, which means store had refused
  // and written nothing.
  require(store.empty(), "delete left the item");
  if (got->resolved) require(call("keyring_get_secret", json)->text == "null", "item still readable after delete");

  auto info = call("get_app_info", json);
  // Must resolve whatever the payload holds, even bytes that are not JSON.
  require(info->resolved == 1, "get_app_info refused", info->text);
  simdjson::dom::parser parser;
  simdjson::dom::object obj;
  require(parser.parse(info->text).get(obj) == simdjson::SUCCESS, "get_app_info is not an object", info->text);
  std::vector<std::string_view> keys;
  for (auto field : obj) keys.push_back(field.key);
  // Vector equality fixes the order of the fields as well as their names, so adding or moving a
  // field in the answer means changing this list.
  require(keys == std::vector<std::string_view>{"name", "version", "os", "arch"}, "get_app_info keys", info->text);

  call("no_such_command", json, false);
}

}  // namespace

// nlohmann's reading is made once and shared by all the keys. Each payload is built from a string
// with an explicit size, so NUL bytes in the input are kept.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string json(reinterpret_cast<const char*>(data), size);
  const auto other = second_opinion(json);
  {
    const bx::Args args{std::string(kCommand), bx::make_payload(json)};
    require(args.command() == kCommand, "command name");
    for (std::string_view key : kKeys) check_key(args, key, other);
  }
  check_router(json);
  return 0;
}
