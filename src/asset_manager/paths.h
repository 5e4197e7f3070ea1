#pragma once
// Path helpers shared by the scan and the watcher. Paths are compared by
// component: repeated and trailing "/" and interior "." components do not
// count, a leading "." does.
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bx::assets {

struct Component {
  enum class Kind { root, cur, parent, normal };
  Kind kind;
  std::string_view text;
  bool operator==(const Component&) const = default;
};
std::vector<Component> components(std::string_view path);

// The last component when it is an ordinary name.
std::optional<std::string_view> file_name(std::string_view path);
// `name` appended with one "/" between.
std::string join_path(std::string_view base, std::string_view name);

// A file the asset library lists, by its name: png, jpg, jpeg, webp, bmp in
// any letter case; a name whose only "." leads has no extension.
bool is_supported_image(std::string_view path);

// The path relative to the root, components joined with "/", in NFC; tries
// canonical forms when the plain prefix does not match (a root given through
// a link; a deleted file through its parent folder).
std::optional<std::string> relative_asset_path(std::string_view root, std::string_view path);

// Whole milliseconds since the epoch; 0 before it or beyond 64 bits.
uint64_t mtime_millis(const struct timespec& t);

// realpath(3) as a string.
std::optional<std::string> canonical_path(const std::string& path);

bool is_directory(const std::string& path);     // following links
bool is_regular_file(const std::string& path);  // following links

}  // namespace bx::assets
