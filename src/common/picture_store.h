#pragma once
// The pictures of opened documents, held by the core. The page carries each
// as a short address of the app's scheme, which the core serves, so that a
// book's hundreds of MB of data URLs never live in the web process; the core
// puts the data URLs back wherever a document leaves it for a file.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace bx::pictures {

// Addresses are "brindlex://localhost/picture/<token>-<n>": the token is new
// for every run of the app, so no text a person types or an older file holds
// is taken for one.
inline constexpr std::string_view kRoutePrefix = "/picture/";
// The same picture's data URL, as text, for a copy the page writes itself.
inline constexpr std::string_view kTextRoutePrefix = "/picture-text/";

// Data URLs from this size on are held; smaller ones stay where they are.
inline constexpr size_t kMinHeld = 16 * 1024;

struct MissingPicture : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Holds a Base64 data URL of an image type and gives its address; the same
// data URL again gives the same address. Nothing for any other text.
std::optional<std::string> hold(std::string_view data_url);

struct Served {
  std::string mime;
  std::string bytes;
};

// The picture of a key ("<token>-<n>", the address after kRoutePrefix), its
// bytes decoded; nothing for a key that names no held picture.
std::optional<Served> serve(std::string_view key);

// The data URL of a key, as it was held.
std::optional<std::string> held_text(std::string_view key);

// The JSON text with every string value of kMinHeld and more that hold()
// takes replaced by its address. Keys, escaped strings and other values are
// copied as they are.
std::string hold_in_json(std::string_view json);

// The JSON text with every string that is exactly an address of this run
// replaced by its data URL; nothing when it holds no such string, so that a
// caller writes the text it has without a copy. Throws MissingPicture for an
// address of this run that names no held picture.
std::optional<std::string> expand(std::string_view json);

}  // namespace bx::pictures
