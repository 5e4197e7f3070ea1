/*
 * Reads the JSON arguments of one command and hands them out by key as typed values, throwing
 * ArgError with a worded reason when a value does not fit. The constructor parses the whole
 * payload into a DOM, and the typed getters go through lookup to reach it. If that parse fails on
 * a number or string the parser cannot hold, the arguments are split into raw members instead, and
 * each is parsed when its key is asked for, so one bad value harms only the commands that read it.
 * The views handed out point into the parser, the payload or the decoded buffers, so they depend
 * on the Args and its payload staying alive.
 */
#include "common/args.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <map>

#include "common/base64.h"
#include "common/json.h"
#include "common/staged_bytes.h"

namespace bx {

namespace ondemand = simdjson::ondemand;
using Want = Args::Expect::Want;

namespace {
// Keeps a payload together with the memory it views. The text view and attachment views in
// `payload` point at the sibling fields, so the block is built in place on the heap and is not
// copied or moved afterwards.
struct OwnedText {
  simdjson::padded_string text;
  std::vector<std::vector<uint8_t>> attachments;
  PayloadText payload;
};
}  // namespace

// Copies the text, because the parser needs padding bytes after it that a plain string_view does
// not promise.
Payload make_payload(std::string_view json_text) { return adopt_payload(simdjson::padded_string(json_text)); }

// Text and attachments are moved into their final home before any view of them is taken; taking
// the views first would leave them pointing at the arguments of this call.
Payload make_payload(std::string_view json_text, std::vector<std::vector<uint8_t>> attachments) {
  auto owned = std::make_shared<OwnedText>();
  owned->text = simdjson::padded_string(json_text);
  owned->attachments = std::move(attachments);
  // The capacity passed is the length plus SIMDJSON_PADDING, which padded_string allocates behind
  // its text. It lets the parser read past the end without first copying the text.
  owned->payload.text = simdjson::padded_string_view(owned->text.data(), owned->text.size(),
                                                     owned->text.size() + simdjson::SIMDJSON_PADDING);
  for (const auto& a : owned->attachments) owned->payload.attachments.emplace_back(a);
  // The aliasing shared_ptr points at the inner payload but shares ownership of the whole
  // OwnedText, so text and attachments live as long as the last Payload.
  return Payload(owned, &owned->payload);
}

// Takes over a text that is already padded, so a large payload is not copied again.
Payload adopt_payload(simdjson::padded_string text) {
  auto owned = std::make_shared<OwnedText>();
  owned->text = std::move(text);
  owned->payload.text = simdjson::padded_string_view(owned->text.data(), owned->text.size(),
                                                     owned->text.size() + simdjson::SIMDJSON_PADDING);
  return Payload(owned, &owned->payload);
}

namespace {

// A string or number that the DOM parser cannot hold, as the page wrote it,
// or (malformed) a value it cannot parse for another reason.
struct Unreadable {
  // The order of these values matters: unreadable_reason uses them as indexes into kHoldable.
  enum class Kind { integer, number, string, malformed } kind;
  // Views the payload text, quotes included for a string, and owns nothing.
  std::string_view token;
  bool whole = false;                              // the argument's whole value, not something inside it
  simdjson::error_code error = simdjson::SUCCESS;  // why a malformed value failed
};

// Needed because simdjson's raw token runs up to the start of the next one, so the 12 in `12 ,`
// arrives with its trailing space.
std::string_view trim_end(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Only an optional minus followed by digits counts as an integer: `-12` does, while `1e400`, `1.5`
// and a lone `-` are plain numbers.
Unreadable::Kind number_kind(std::string_view token) {
  std::string_view digits = token.starts_with('-') ? token.substr(1) : token;
  bool integer = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  return integer ? Unreadable::Kind::integer : Unreadable::Kind::number;
}

// The token of a key, from its raw text just after the opening quote.
std::string_view key_token(const char* raw) {
  // A backslash skips two characters so that an escaped quote does not end the key. For the key
  // "ab" the loop stops at offset 2, and the token is 4 characters long, starting at the opening
  // quote. It relies on the closing quote being there, which the parser has already found.
  const char* p = raw;
  while (*p != '"') p += *p == '\\' ? 2 : 1;
  return {raw - 1, static_cast<size_t>(p - raw) + 2};
}

// Walks a value with the on-demand parser, which decodes each string and
// number on its own, and stops at the first one that cannot be held. It goes
// no deeper than the DOM parser would (nor than the stack allows).
simdjson::error_code find_unreadable(ondemand::value v, std::optional<Unreadable>& out, size_t depth = 1) {
  // The depth starts at 1 for the outermost value and grows by one per list or object, which
  // bounds the recursion.
  if (depth > simdjson::DEFAULT_MAX_DEPTH) return simdjson::DEPTH_ERROR;
  ondemand::json_type type;
  if (auto e = v.type().get(type)) return e;
  switch (type) {
    case ondemand::json_type::array: {
      ondemand::array arr;
      if (auto e = v.get_array().get(arr)) return e;
      for (auto item : arr) {
        ondemand::value child;
        if (auto e = std::move(item).get(child)) return e;
        // Stops on an error or on a find. In the second case `e` is SUCCESS, so a caller has to
        // look at `out`, not at the return value, to learn whether something was found.
        if (auto e = find_unreadable(child, out, depth + 1); e || out) return e;
      }
      return simdjson::SUCCESS;
    }
    case ondemand::json_type::object: {
      ondemand::object obj;
      if (auto e = v.get_object().get(obj)) return e;
      for (auto item : obj) {
        ondemand::field field;
        if (auto e = std::move(item).get(field)) return e;
        // The raw token has to be taken before unescaped_key, which consumes the key, and the
        // value can be read only after both.
        const std::string_view token = key_token(field.key().raw());
        std::string_view key;
        if (field.unescaped_key().get(key)) {
          out = Unreadable{Unreadable::Kind::string, token, false};
          return simdjson::SUCCESS;
        }
        if (auto e = find_unreadable(field.value(), out, depth + 1); e || out) return e;
      }
      return simdjson::SUCCESS;
    }
    case ondemand::json_type::string: {
      // The token is noted before decoding consumes the value. A failed decode is the thing being
      // searched for, so it fills `out` and still returns SUCCESS.
      const std::string_view token = trim_end(v.raw_json_token());
      std::string_view s;
      if (v.get_string().get(s)) out = Unreadable{Unreadable::Kind::string, token, false};
      return simdjson::SUCCESS;
    }
    case ondemand::json_type::number: {
      const std::string_view token = trim_end(v.raw_json_token());
      ondemand::number n;
      if (v.get_number().get(n)) out = Unreadable{number_kind(token), token, false};
      return simdjson::SUCCESS;
    }
    // Booleans and null are passed over unread. If nothing else is found, first_unreadable falls
    // back to calling the whole value malformed.
    default:
      return simdjson::SUCCESS;
  }
}

// Why the DOM parser refused a member's text with `error`; `value` lies inside
// a padded buffer that goes on for `room` bytes from its start.
Unreadable first_unreadable(std::string_view value, size_t room, simdjson::error_code error) {
  // A scalar is classified by its first character alone; a list or object is walked to find the
  // item at fault. For `[1, 1e999]` the result is a number with token `1e999` and `whole` false,
  // while a bare `1e999` gives the same token with `whole` true.
  value = trim_end(value);
  const Unreadable whole{Unreadable::Kind::malformed, value, true, error};
  if (value.empty()) return whole;
  if (value.front() == '"') return {Unreadable::Kind::string, value, true};
  if (value.front() == '-' || (value.front() >= '0' && value.front() <= '9')) return {number_kind(value), value, true};
  if (value.front() != '[' && value.front() != '{') return whole;
  std::optional<Unreadable> found;
  ondemand::parser parser;
  ondemand::document doc;
  ondemand::value v;
  // The walk's own error code is dropped: either it left a find, or the DOM parser's original
  // error describes the value. A find outlives the local parser because its token views the
  // payload text, not the parser's buffers.
  if (!parser.iterate(simdjson::padded_string_view(value.data(), value.size(), room)).get(doc) &&
      !doc.get_value().get(v))
    (void)find_unreadable(v, found);
  return found.value_or(whole);
}

// The code unit of a \u escape whose four hex digits start at `at`.
std::optional<uint32_t> hex4(std::string_view s, size_t at) {
  // All four characters must be hex digits: from_chars stops early at anything else, so `12G4`
  // gives none, as does a token that ends too soon.
  if (at + 4 > s.size()) return std::nullopt;
  uint32_t v = 0;
  const char* end = s.data() + at + 4;
  if (std::from_chars(s.data() + at, end, v, 16).ptr != end) return std::nullopt;
  return v;
}

// What is wrong with a string token the parser refused: the escape at fault,
// shown as written when it is plain ASCII.
std::string describe_string(std::string_view token) {
  // Gives an empty string as soon as one byte is not printable ASCII, so the message then names
  // the fault without quoting it.
  auto shown = [](std::string_view piece) {
    for (unsigned char c : piece)
      if (c < 0x20 || c >= 0x7f) return std::string();
    return fmt::format(" `{}`", piece);
  };
  // Scans between the quotes, jumping over each well-formed escape as a whole, so a backslash that
  // is itself escaped is never taken for the start of another escape.
  for (size_t i = 1; i + 1 < token.size(); ++i) {
    if (token[i] != '\\') continue;
    const char c = token[i + 1];
    if (c != 'u') {
      if (std::string_view("\"\\/bfnrt").find(c) == std::string_view::npos)
        return "string with an invalid escape" + shown(token.substr(i, 2));
      ++i;
      continue;
    }
    const auto unit = hex4(token, i + 2);
    if (!unit) return "string with an invalid escape" + shown(token.substr(i, 6));
    const bool high = *unit >= 0xD800 && *unit <= 0xDBFF, low = *unit >= 0xDC00 && *unit <= 0xDFFF;
    if (high) {
      const auto next = token.substr(i + 6, 2) == "\\u" ? hex4(token, i + 8) : std::nullopt;
      if (!next || *next < 0xDC00 || *next > 0xDFFF) return "string with a lone surrogate" + shown(token.substr(i, 6));
      // The pair is 12 characters long; 11 are skipped here and the loop's own step adds the last.
      // The single escape below skips 5 of its 6 in the same way.
      i += 11;
      continue;
    }
    if (low) return "string with a lone surrogate" + shown(token.substr(i, 6));
    i += 5;
  }
  // Reached when the escapes are all in order, so the cause lies in some other byte of the string.
  return "string the JSON reader cannot decode";
}

std::string describe(const Unreadable& u) {
  switch (u.kind) {
    case Unreadable::Kind::integer:
      return fmt::format("integer `{}`", u.token);
    case Unreadable::Kind::number:
      return fmt::format("floating point `{}`", u.token);
    case Unreadable::Kind::string:
      return describe_string(u.token);
    case Unreadable::Kind::malformed:
      break;
  }
  // Only malformed values come here; they are described by the parser's error and not by their
  // text, which may be long.
  return fmt::format("JSON the reader cannot parse ({})", simdjson::error_message(u.error));
}

// The reader's wording: "invalid value" when the value has the kind the
// argument takes but cannot be held as one, "invalid type" otherwise.
std::string unreadable_reason(const Unreadable& u, Args::Expect expect) {
  // One entry per Unreadable::Kind, in the same order; a new kind needs its entry at the matching
  // place.
  static constexpr std::string_view kHoldable[] = {"an integer of at most 64 bits", "a finite f64",
                                                   "a string of Unicode characters", "a JSON value"};
  const std::string_view holdable = kHoldable[static_cast<int>(u.kind)];
  // An empty `what` means the caller takes anything, so every kind fits.
  bool kind_fits = expect.what.empty();
  switch (u.kind) {
    case Unreadable::Kind::integer:
      // An integer too large for 64 bits still fits where a number is wanted. Asked for as u8 it
      // reads "invalid value: ... expected u8"; asked for as a string it reads "invalid type: ...
      // expected a string".
      kind_fits |= expect.want == Want::integer || expect.want == Want::number;
      break;
    case Unreadable::Kind::number:
      kind_fits |= expect.want == Want::number;
      break;
    case Unreadable::Kind::string:
      kind_fits |= expect.want == Want::text;
      break;
    case Unreadable::Kind::malformed:
      kind_fits = true;
      break;
  }
  if (!kind_fits) return fmt::format("invalid type: {}, expected {}", describe(u), expect.what);
  const bool numeric = u.kind == Unreadable::Kind::integer || u.kind == Unreadable::Kind::number;
  // Numbers name the type asked for. Strings and malformed values name what could have been held,
  // since "expected a string" would say nothing about a string that cannot be decoded.
  return fmt::format("invalid value: {}, expected {}", describe(u),
                     numeric && !expect.what.empty() ? expect.what : holdable);
}

// These errors concern the content of a single value, so reading key by key can still serve the
// others. After any other error the constructor does not split, and every key counts as missing.
bool parser_cannot_hold(simdjson::error_code e) {
  return e == simdjson::NUMBER_ERROR || e == simdjson::NUMBER_OUT_OF_RANGE || e == simdjson::STRING_ERROR;
}

// Each constant gives the wording for error messages and the kind that decides between "invalid
// value" and "invalid type". kAnything leaves the wording empty, which unreadable_reason takes as
// accepting every kind.
constexpr Args::Expect kText{"a string", Want::text};
constexpr Args::Expect kSequence{"a sequence", Want::other};
constexpr Args::Expect kAnything{};

}  // namespace

// The argument object read key by key: the on-demand parser finds each
// member's text without decoding it, and a member is parsed only when a
// command asks for its key, so values under unknown keys are never read.
struct Args::ByKey {
  // The key is a copy because its decoded form lives in the parser local to split; the value is a
  // view of the payload and stays undecoded.
  struct Member {
    std::string key;
    std::string_view value;
  };
  // Every member gets a parser of its own, because an element refers to its parser's document and
  // the next parse would overwrite it. Storing the pair behind a pointer keeps the element and its
  // parser from being moved apart.
  struct Parsed {
    std::string_view value;
    simdjson::dom::parser parser;
    simdjson::dom::element element;
    // Set when the parse failed; `element` must not be used then.
    std::optional<Unreadable> bad;
  };

  // nullptr when the text is not an object.
  static std::unique_ptr<ByKey> split(simdjson::padded_string_view text) {
    // The parser is needed only during the split, since what is kept are copied keys and views of
    // the payload. A structural fault met on the way gives nullptr, not a partial list.
    ondemand::parser parser;
    ondemand::document doc;
    ondemand::object obj;
    if (parser.iterate(text).get(doc) || doc.get_object().get(obj)) return nullptr;
    auto by_key = std::make_unique<ByKey>();
    by_key->text = text;
    for (auto item : obj) {
      ondemand::field field;
      if (std::move(item).get(field)) return nullptr;
      std::string_view key;
      // A key that cannot be decoded is not one any command knows.
      const bool named = !field.unescaped_key().get(key);
      std::string_view value;
      if (raw_text(field.value(), value)) return nullptr;
      // The first of a repeated key counts, as in the whole-object parse.
      if (named && !by_key->member(key)) by_key->members.push_back({std::string(key), value});
    }
    return by_key;
  }

  // The result points into `members`, which no longer changes once split has returned.
  const Member* member(std::string_view key) const {
    for (const auto& m : members)
      if (m.key == key) return &m;
    return nullptr;
  }

  // Parses on first request and keeps the outcome, good or bad, so views already given out for a
  // key stay valid when it is read again. nullptr means the key is absent, which differs from a
  // present value with `bad` set.
  const Parsed* parsed(std::string_view key) {
    if (auto it = done.find(key); it != done.end()) return it->second.get();
    const Member* m = member(key);
    if (!m) return nullptr;
    auto p = std::make_unique<Parsed>();
    p->value = m->value;
    // The member's text lies inside the padded payload, so it is parsed in place.
    const size_t room = static_cast<size_t>(text.data() + text.size() - m->value.data()) + simdjson::SIMDJSON_PADDING;
    // `false` tells the parser not to copy the text to add padding. `room` is what remains of the
    // payload plus its padding: for a value at offset 10 in 40 bytes, 30 plus SIMDJSON_PADDING.
    if (const auto e = p->parser.parse(m->value.data(), m->value.size(), false).get(p->element))
      p->bad = first_unreadable(m->value, room, e);
    return done.emplace(m->key, std::move(p)).first->second.get();
  }

  std::string_view text;
  std::vector<Member> members;
  // std::less<> lets find take a string_view without building a string for it.
  std::map<std::string, std::unique_ptr<Parsed>, std::less<>> done;

 private:
  // Lists and objects need raw_json to get their text through to the closing bracket; the raw
  // token of a scalar is already the whole value.
  static simdjson::error_code raw_text(ondemand::value v, std::string_view& out) {
    ondemand::json_type type;
    if (auto e = v.type().get(type)) return e;
    if (type == ondemand::json_type::array) {
      ondemand::array arr;
      if (auto e = v.get_array().get(arr)) return e;
      return arr.raw_json().get(out);
    }
    if (type == ondemand::json_type::object) {
      ondemand::object obj;
      if (auto e = v.get_object().get(obj)) return e;
      return obj.raw_json().get(out);
    }
    out = trim_end(v.raw_json_token());
    return simdjson::SUCCESS;
  }
};

// Leaves one of three states: root_ set, by_key_ set, or neither. In the last, which covers an
// empty payload, broken JSON and a root that is not an object, lookup finds no key at all.
Args::Args(std::string command, Payload payload) : command_(std::move(command)), payload_(std::move(payload)) {
  if (!payload_) return;
  // The exchange gives the payload's own parser to the first Args that claims it. Another Args on
  // the same payload makes its own, because parsing again with a shared one would invalidate the
  // first one's elements.
  if (payload_->parser && !payload_->parser_taken.exchange(true))
    parser_ = payload_->parser;
  else
    parser_ = std::make_shared<simdjson::dom::parser>();
  simdjson::dom::element root;
  if (const auto e = parser_->parse(payload_->text).get(root)) {
    parser_.reset();
    if (parser_cannot_hold(e)) by_key_ = ByKey::split(payload_->text);
    return;
  }
  simdjson::dom::object obj;
  if (root.get_object().get(obj) == simdjson::SUCCESS) root_ = obj;
}

// Defaulted here and not in the class, because destroying or replacing by_key_ needs the full
// definition of ByKey.
Args::Args(Args&&) noexcept = default;
Args& Args::operator=(Args&&) noexcept = default;
Args::~Args() = default;

// Gives the element, or none when the key is absent, and throws if the value is there but cannot
// be held. `whole` describes the argument itself, `inner` its items; a null `inner` says that a
// single value is wanted. A readable value of the wrong type is returned as it is, for the getter
// to judge.
std::optional<simdjson::dom::element> Args::lookup(std::string_view key, const Expect& whole,
                                                   const Expect* inner) const {
  if (by_key_) {
    const ByKey::Parsed* p = by_key_->parsed(key);
    if (!p) return std::nullopt;
    if (!p->bad) return p->element;
    // A list or record where one value was asked for is of the wrong type, whatever it holds.
    const char open = p->value.front();
    // So asking for a string and getting `[1e999]` complains about the sequence, not about the
    // number inside it.
    if (!inner && (open == '[' || open == '{'))
      fail(key, fmt::format("invalid type: {}, expected {}", open == '[' ? "sequence" : "map", whole.what));
    fail(key, unreadable_reason(*p->bad, p->bad->whole || !inner ? whole : *inner));
  }
  if (!root_) return std::nullopt;
  simdjson::dom::element e;
  if ((*root_)[key].get(e) != simdjson::SUCCESS) return std::nullopt;
  return e;
}

// Always throws. The getters count on that: they use the element or value right after a failed
// check without returning first.
void Args::fail(std::string_view key, std::string_view reason) const {
  throw ArgError(fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason));
}

void Args::fail_missing(std::string_view key) const {
  fail(key, fmt::format("command {} missing required key {}", command_, key));
}

namespace {
std::string number_text(double d) {
  // Whole values below 1e17 are left as fmt writes them. Others gain ".0" if nothing marks them as
  // floating point; the `n` in the search also catches nan and inf.
  if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e17) return fmt::format("{}", d);
  std::string s = fmt::format("{}", d);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}
}  // namespace

// The value_unsafe calls rest on the switch: each reads exactly the type that e.type() has just
// reported.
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

// For a value of the wrong JSON type; invalid_value below is for the right type out of range, such
// as 300 for a u8.
std::string Args::invalid_type(simdjson::dom::element e, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", unexpected(e), expected);
}

std::string Args::invalid_value(simdjson::dom::element e, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", unexpected(e), expected);
}

std::string Args::missing_field(std::string_view field) { return fmt::format("missing field `{}`", field); }

// The view points at the decoded text in the parser. Null is not treated as absent here: it fails
// with "invalid type: null, expected a string".
std::string_view Args::str_view(std::string_view key) const {
  auto e = lookup(key, kText);
  if (!e) fail_missing(key);
  std::string_view s;
  if (e->get_string().get(s) != simdjson::SUCCESS) fail(key, invalid_type(*e, kText.what));
  return s;
}

std::string Args::str(std::string_view key) const { return std::string(str_view(key)); }

// Absent and null both give none, but a value of another type still throws. The other opt_ getters
// keep the same rule.
std::optional<std::string> Args::opt_str(std::string_view key) const {
  auto e = lookup(key, kText);
  if (!e || e->is_null()) return std::nullopt;
  std::string_view s;
  if (e->get_string().get(s) != simdjson::SUCCESS) fail(key, invalid_type(*e, kText.what));
  return std::string(s);
}

std::string_view Args::refuse_nul(std::string_view key, std::string_view text) const {
  if (text.find('\0') != std::string_view::npos) fail(key, "text must not contain NUL characters");
  return text;
}

std::string_view Args::name_view(std::string_view key) const { return refuse_nul(key, str_view(key)); }

std::string Args::name(std::string_view key) const { return std::string(name_view(key)); }

std::optional<std::string> Args::opt_name(std::string_view key) const {
  auto s = opt_str(key);
  if (s) refuse_nul(key, *s);
  return s;
}

std::vector<std::string_view> Args::name_view_list(std::string_view key) const {
  auto names = str_view_list(key);
  for (std::string_view n : names) refuse_nul(key, n);
  return names;
}

namespace {
// No unreadable string or number can be a boolean, so Want::other makes those an "invalid type".
// For f64, a number too large to hold is an "invalid value".
constexpr Args::Expect kBoolean{"a boolean", Want::other};
constexpr Args::Expect kF64{"f64", Want::number};
}  // namespace

bool Args::boolean(std::string_view key) const {
  auto e = lookup(key, kBoolean);
  if (!e) fail_missing(key);
  bool b = false;
  if (e->get_bool().get(b) != simdjson::SUCCESS) fail(key, invalid_type(*e, kBoolean.what));
  return b;
}

std::optional<bool> Args::opt_boolean(std::string_view key) const {
  auto e = lookup(key, kBoolean);
  if (!e || e->is_null()) return std::nullopt;
  bool b = false;
  if (e->get_bool().get(b) != simdjson::SUCCESS) fail(key, invalid_type(*e, kBoolean.what));
  return b;
}

namespace {
// Integers are accepted as numbers, so 3 gives 3.0; beyond 2^53 in magnitude the conversion may
// round.
std::optional<double> as_number(simdjson::dom::element e) {
  switch (e.type()) {
    case simdjson::dom::element_type::INT64:
      return static_cast<double>(e.get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64:
      return static_cast<double>(e.get_uint64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE:
      return e.get_double().value_unsafe();
    default:
      return std::nullopt;
  }
}

// `max` must fit in T, as the casts rely on it. The DOM reports an integer as INT64 if it fits
// there and as UINT64 only above that, so both cases are needed. For a u8, 255 passes, 300 and -1
// are invalid values, and 2.0 is an invalid type because it is a double. The default case needs no
// return, since fail throws.
template <typename T>
T read_unsigned(const Args& args, std::optional<simdjson::dom::element> found, std::string_view key,
                std::string_view name, uint64_t max) {
  if (!found) args.fail_missing(key);
  const simdjson::dom::element e = *found;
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
  auto e = lookup(key, kF64);
  if (!e) fail_missing(key);
  auto d = as_number(*e);
  if (!d) fail(key, invalid_type(*e, kF64.what));
  return *d;
}

std::optional<double> Args::opt_f64(std::string_view key) const {
  auto e = lookup(key, kF64);
  if (!e || e->is_null()) return std::nullopt;
  auto d = as_number(*e);
  if (!d) fail(key, invalid_type(*e, kF64.what));
  return d;
}

uint8_t Args::u8(std::string_view key) const {
  return read_unsigned<uint8_t>(*this, lookup(key, {"u8", Want::integer}), key, "u8", 0xFF);
}

uint32_t Args::u32(std::string_view key) const {
  return read_unsigned<uint32_t>(*this, lookup(key, {"u32", Want::integer}), key, "u32", 0xFFFFFFFFu);
}

// `inner` only words the error for an item that could not be held; the types of readable items are
// left to the caller.
simdjson::dom::array Args::array(std::string_view key, const Expect& inner) const {
  auto e = lookup(key, kSequence, &inner);
  if (!e) fail_missing(key);
  simdjson::dom::array arr;
  if (e->get_array().get(arr) != simdjson::SUCCESS) fail(key, invalid_type(*e, kSequence.what));
  return arr;
}

simdjson::dom::array Args::list(std::string_view key) const { return array(key, kAnything); }

// One item that is not a string, null included, fails the whole list. The views share the lifetime
// of those from str_view.
std::vector<std::string_view> Args::str_view_list(std::string_view key) const {
  const simdjson::dom::array arr = array(key, kText);
  std::vector<std::string_view> out;
  out.reserve(arr.size());
  for (simdjson::dom::element item : arr) {
    std::string_view s;
    if (item.get_string().get(s) != simdjson::SUCCESS) fail(key, invalid_type(item, kText.what));
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> Args::str_list(std::string_view key) const {
  auto views = str_view_list(key);
  return {views.begin(), views.end()};
}

// Takes bytes in four forms: a plain string as text, {"$staged": handle}, {"$bytes": "Base64"} and
// {"$bytes": number}, the number being an index into the payload's attachments. An object must
// have exactly one key, so a marker with anything beside it is refused.
ByteInput Args::bytes_in(std::string_view key, simdjson::dom::element e) const {
  std::string_view s;
  if (e.get_string().get(s) == simdjson::SUCCESS) return ByteInput::of_text(s);
  simdjson::dom::object obj;
  simdjson::dom::element marker;
  if (e.get_object().get(obj) != simdjson::SUCCESS || obj.size() != 1) fail(key, invalid_type(e, kText.what));
  if (obj["$staged"].get(marker) == simdjson::SUCCESS) {
    uint64_t handle = 0;
    if (marker.get_uint64().get(handle) != simdjson::SUCCESS) fail(key, invalid_type(marker, "a staged handle"));
    auto taken = staged_bytes().take(handle);
    if (!taken)
      fail(key, fmt::format("staged bytes {} are not there: already taken, released, or never staged", handle));
    // decoded_ keeps the bytes alive for the ByteInput. Each buffer has a heap vector of its own,
    // so earlier inputs stay valid when decoded_ grows during bytes_list.
    decoded_.push_back(std::make_unique<std::vector<uint8_t>>(std::move(*taken)));
    return ByteInput::of(*decoded_.back());
  }
  if (obj["$bytes"].get(marker) != simdjson::SUCCESS) fail(key, invalid_type(e, kText.what));
  // The same marker carries either form, so a string is tried before a number. Only a Base64Error
  // is turned into an argument error; other exceptions pass through.
  if (marker.get_string().get(s) == simdjson::SUCCESS) {
    try {
      decoded_.push_back(std::make_unique<std::vector<uint8_t>>(decode_base64(s)));
    } catch (const Base64Error& err) {
      fail(key, fmt::format("the bytes' Base64 is invalid: {}", err.what()));
    }
    return ByteInput::of(*decoded_.back());
  }
  const auto& attached = payload_->attachments;
  uint64_t n = 0;
  if (marker.get_uint64().get(n) != simdjson::SUCCESS) fail(key, invalid_type(marker, "an attachment's number"));
  // Indexes start at 0: with two attachments 0 and 1 are good, and 2 fails. These bytes stay in
  // the payload, which payload_ keeps alive.
  if (n >= attached.size())
    fail(key, fmt::format("attachment {} is not there: the call came with {}", n, attached.size()));
  return ByteInput::of(attached[n]);
}

ByteInput Args::bytes(std::string_view key) const {
  // `inner` is passed because an object is a proper form here. Without it, an unreadable value
  // inside {"$bytes": ...} would be reported as a map where a string was expected.
  auto e = lookup(key, kText, &kAnything);
  if (!e) fail_missing(key);
  return bytes_in(key, *e);
}

std::vector<ByteInput> Args::bytes_list(std::string_view key) const {
  const simdjson::dom::array arr = array(key, kText);
  std::vector<ByteInput> out;
  out.reserve(arr.size());
  for (simdjson::dom::element item : arr) out.push_back(bytes_in(key, item));
  return out;
}

// Leaves the type to the caller. kAnything as `inner` keeps lookup from refusing a list or object
// for its shape when something inside it cannot be held.
std::optional<simdjson::dom::element> Args::opt_element(std::string_view key) const {
  auto e = lookup(key, kAnything, &kAnything);
  if (!e || e->is_null()) return std::nullopt;
  return e;
}

}  // namespace bx
