/*
 * Keeps large Base64 image data URLs for the life of the process and trades them for short
 * addresses. hold() stores a text and find() resolves a key for serve() and held_text();
 * hold_in_json() and expand() do the two directions over a whole document. An id is an index into
 * the list of held texts, from which nothing is removed. The mutex guards that list and its hash
 * index; the token is set before the store is first handed out and then only read, so it needs no
 * lock.
 */
#include "common/picture_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <span>
#include <unordered_map>
#include <vector>

#include "common/base64.h"
#include "common/json.h"

namespace bx::pictures {
namespace {

constexpr std::string_view kOrigin = "brindlex://localhost";
constexpr std::string_view kBase64Mark = ";base64,";

struct Store {
  std::mutex mutex;
  std::string token;
  // Never shrinks, so a reference to a held text stays good after the lock.
  std::deque<std::string> held;
  // From a text's hash to its id in `held`. Different texts can share a hash, so hold() compares
  // the whole text before reusing an id.
  std::unordered_multimap<size_t, size_t> by_hash;
};

Store& store() {
  static Store* s = [] {
    // Not deleted, so the store stays usable by threads still running while the process exits.
    auto* made = new Store;
    std::random_device random;
    made->token = fmt::format("{:08x}{:08x}", random(), random());
    return made;
  }();
  return *s;
}

// "image/png" of "data:image/png;base64,..."; nothing unless the data URL is
// Base64 of an image type, its header plain printable text.
std::optional<std::string_view> image_mime(std::string_view data_url) {
  constexpr std::string_view kHead = "data:image/";
  if (!data_url.starts_with(kHead)) return std::nullopt;
  const size_t comma = data_url.find(',');
  // A data URL with nothing after the comma is refused too.
  if (comma == std::string_view::npos || comma + 1 == data_url.size()) return std::nullopt;
  const std::string_view header = data_url.substr(0, comma + 1);
  if (!header.ends_with(kBase64Mark)) return std::nullopt;
  for (char c : header)
    if (c <= ' ' || c > '~' || c == '"' || c == '\\') return std::nullopt;
  // Drops "data:" in front and the Base64 mark behind; parameters go next, so
  // "image/svg+xml;charset=utf-8" gives "image/svg+xml".
  const std::string_view type = header.substr(5, header.size() - 5 - kBase64Mark.size());
  return type.substr(0, type.find(';'));
}

std::string address_of(const Store& s, size_t id) {
  return fmt::format("{}{}{}-{}", kOrigin, kRoutePrefix, s.token, id);
}

// The id of "<token>-<n>" at the start of `rest`, and the characters it took.
std::optional<std::pair<size_t, size_t>> parse_key(const Store& s, std::string_view rest) {
  if (!rest.starts_with(s.token) || rest.size() < s.token.size() + 2 || rest[s.token.size()] != '-')
    return std::nullopt;
  size_t at = s.token.size() + 1;
  // At most 12 digits are read, so the id cannot overflow. A 13th is left unread, and both callers
  // then refuse the key because it does not end where they expect.
  size_t id = 0;
  const size_t first = at;
  while (at < rest.size() && rest[at] >= '0' && rest[at] <= '9' && at - first < 12) id = id * 10 + (rest[at++] - '0');
  // A leading zero is refused, so each id has one spelling: "0" and "10" pass, "01" does not.
  if (at == first || (rest[first] == '0' && at - first > 1)) return std::nullopt;
  return std::pair{id, at};
}

}  // namespace

std::optional<std::string> hold(std::string_view data_url) {
  if (data_url.size() < kMinHeld || !image_mime(data_url)) return std::nullopt;
  // Hashing a large text takes time, so it is done before the lock.
  const size_t hash = std::hash<std::string_view>{}(data_url);
  Store& s = store();
  // Held over both the search and the insertion, so two threads holding the same data URL get one
  // id.
  std::lock_guard lock(s.mutex);
  const auto [first, last] = s.by_hash.equal_range(hash);
  for (auto it = first; it != last; ++it)
    if (s.held[it->second] == data_url) return address_of(s, it->second);
  s.held.emplace_back(data_url);
  const size_t id = s.held.size() - 1;
  s.by_hash.emplace(hash, id);
  return address_of(s, id);
}

namespace {

// The held text of "<token>-<n>".
const std::string* find(std::string_view key) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  const auto parsed = parse_key(s, key);
  // The key must be used up completely: trailing characters make it name nothing.
  if (!parsed || parsed->second != key.size() || parsed->first >= s.held.size()) return nullptr;
  return &s.held[parsed->first];
}

}  // namespace

std::optional<Served> serve(std::string_view key) {
  const std::string* text = find(key);
  if (!text) return std::nullopt;
  const std::string_view data_url = *text;
  const std::string_view b64 = data_url.substr(data_url.find(',') + 1);
  const auto size = decoded_size(b64);
  if (!size) return std::nullopt;
  // image_mime() is not checked here because hold() stores only texts it accepts. Copying and
  // decoding run without the lock, which find() has already given up.
  Served out{std::string(*image_mime(data_url)), std::string(*size, '\0')};
  Base64Job job{b64, std::span(reinterpret_cast<uint8_t*>(out.bytes.data()), out.bytes.size())};
  decode_base64_jobs(std::span(&job, 1));
  if (!job.ok) return std::nullopt;
  return out;
}

std::optional<std::string> held_text(std::string_view key) {
  const std::string* text = find(key);
  if (!text) return std::nullopt;
  return *text;
}

std::string hold_in_json(std::string_view json) {
  return json::replace_long_strings(json, kMinHeld, [](std::string_view inside) -> std::optional<std::string> {
    auto address = hold(inside);
    if (!address) return std::nullopt;
    return json::quoted(*address);
  });
}

namespace {

// Starts with the opening quote, so an address in the middle of a longer string does not match.
std::string needle_of(const Store& s) { return fmt::format("\"{}{}{}-", kOrigin, kRoutePrefix, s.token); }

}  // namespace

std::optional<std::string> expand(std::string_view json) {
  Store& s = store();
  const std::string needle = needle_of(s);
  const size_t head = needle.size() - s.token.size() - 1;  // the quote and the origin's path
  const std::boyer_moore_horspool_searcher search(needle.begin(), needle.end());
  struct Swap {
    size_t at, length;
    const std::string* text;
  };
  std::vector<Swap> swaps;
  size_t size = json.size();
  // The scan runs unlocked: a large document would keep pictures from being served meanwhile.
  auto at = json.begin();
  while (true) {
    const auto found = std::search(at, json.end(), search);
    if (found == json.end()) break;
    const size_t open = static_cast<size_t>(found - json.begin());
    at = found + 1;
    // A quote that a backslash escapes is inside another string.
    size_t slashes = 0;
    while (slashes < open && json[open - 1 - slashes] == '\\') ++slashes;
    // After an even run the backslashes escape each other and the quote is real.
    if (slashes % 2 != 0) continue;
    const auto key = parse_key(s, json.substr(open + head));
    if (!key) continue;
    const size_t close = open + head + key->second;
    // The closing quote must follow the digits directly; a string that merely begins with an
    // address is left alone.
    if (close >= json.size() || json[close] != '"') continue;
    const std::string* text = nullptr;
    {
      std::lock_guard lock(s.mutex);
      if (key->first < s.held.size()) text = &s.held[key->first];
    }
    // Thrown before any output is built, so the caller never gets a partly expanded document.
    if (!text) throw MissingPicture("a picture of this document is no longer held by the app; nothing was written");
    swaps.push_back({open + 1, close - open - 1, text});
    // Cannot wrap: a held text has at least kMinHeld bytes, far more than an address.
    size += text->size() - (close - open - 1);
    at = json.begin() + static_cast<std::ptrdiff_t>(close + 1);
  }
  if (swaps.empty()) return std::nullopt;
  std::string out;
  out.reserve(size);
  size_t copied = 0;
  for (const Swap& swap : swaps) {
    out.append(json.substr(copied, swap.at - copied));
    // hold() checked only the header for quotes and backslashes, so the text is escaped to keep
    // the JSON valid.
    json::append_escaped(out, *swap.text);
    copied = swap.at + swap.length;
  }
  out.append(json.substr(copied));
  return out;
}

}  // namespace bx::pictures
