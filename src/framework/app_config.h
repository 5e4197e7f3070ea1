#pragma once
// The description of the application that start-up hands to the framework:
// package information, windows, icon, permission tables, embedded resources.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bx::fw {

struct WindowConfig {
  std::string label;
  std::string url;  // page inside the app origin, with any query: "index.html?mode=preview"
  std::string title;
  // Logical pixels: content size, its minimum, and the outer frame's top-left
  // corner (the window system places the window when absent).
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  std::optional<int> x;
  std::optional<int> y;
  bool resizable = true;
  bool visible = true;
  bool focus = true;
  bool decorations = true;
  bool file_drop = true;  // drops reach the page as events, never navigate
  // A window is destroyed together with the window of this label (none: it
  // lives on its own).
  std::string owner;
};

struct Icon {
  int width = 0;
  int height = 0;
  std::span<const uint8_t> rgba;  // width * height * 4 bytes, straight alpha
};

// One embedded file: path ("/index.html"), MIME type, Brotli-compressed bytes.
struct Resource {
  std::string_view path;
  std::string_view mime;
  std::span<const uint8_t> brotli;
  size_t size = 0;  // decompressed size
};

// Which of the framework's own commands each window may call (deny by default),
// and the URL scope of the link opener.
struct PermissionTable {
  struct Grant {
    std::vector<std::string> windows;
    std::vector<std::string> commands;  // "plugin:<group>|<command>"
  };
  std::vector<Grant> grants;
  std::vector<std::string> opener_url_scope;  // glob patterns: "https://*"
};

struct PackageInfo {
  std::string product_name;
  std::string version;
  std::string description;
  std::string identifier;
  std::string authors;
};

struct AppConfig {
  PackageInfo package;
  std::vector<WindowConfig> windows;  // opened at start
  Icon default_icon;
  PermissionTable permissions;
  std::span<const Resource> resources;
};

}  // namespace bx::fw
