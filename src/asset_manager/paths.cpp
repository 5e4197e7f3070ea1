/*
 * Splits, joins and compares paths, mostly as text, and turns to the file system when text cannot
 * decide. relative_asset_path ties the parts together: it strips the root's components from the
 * path's, and tries again with canonical paths when the spellings differ. Components are views, so
 * the string they were cut from must outlive them. Failures come back as nullopt, false or 0.
 */
#include "asset_manager/paths.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "common/text.h"
#include "imaging/image.h"

namespace bx::assets {

// "/a//./b/" gives root, a, b, and "./a/.." gives cur, a, parent. A ".." is kept rather than
// resolved, because after a symbolic link it need not lead back to the folder written before it.
std::vector<Component> components(std::string_view path) {
  std::vector<Component> out;
  size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    out.push_back({Component::Kind::root, "/"});
    while (i < path.size() && path[i] == '/') ++i;
  }
  bool first = out.empty();
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    const std::string_view c = path.substr(i, j - i);
    if (c == ".") {
      if (first) out.push_back({Component::Kind::cur, c});
    } else if (c == "..") {
      out.push_back({Component::Kind::parent, c});
    } else if (!c.empty()) {
      out.push_back({Component::Kind::normal, c});
    }
    if (!c.empty()) first = false;
    i = j + 1;
  }
  return out;
}

// "a/b/" and "a/b/." both give "b"; an empty path, "/" and "a/.." have no file name.
std::optional<std::string_view> file_name(std::string_view path) {
  const auto comps = components(path);
  if (comps.empty() || comps.back().kind != Component::Kind::normal) return std::nullopt;
  return comps.back().text;
}

std::string join_path(std::string_view base, std::string_view name) {
  // An absolute name replaces the base altogether.
  if (!name.empty() && name[0] == '/') return std::string(name);
  std::string out(base);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

bool is_supported_image(std::string_view path) { return img::format_from_extension(path).has_value(); }

std::optional<std::string> canonical_path(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // Given a null buffer, realpath allocates the result with malloc, hence the free in the deleter.
  // It fails when the path does not exist.
  std::unique_ptr<char, decltype(&std::free)> r(realpath(path.c_str(), nullptr), &std::free);
  if (!r) return std::nullopt;
  return std::string(r.get());
}

namespace {

// Compares whole components, so /a/b is no prefix of /a/bc, as it would be for plain text. A path
// equal to the root leaves an empty rest.
std::optional<std::vector<Component>> strip_prefix(const std::vector<Component>& path,
                                                   const std::vector<Component>& root) {
  if (root.size() > path.size()) return std::nullopt;
  for (size_t k = 0; k < root.size(); ++k)
    if (!(path[k] == root[k])) return std::nullopt;
  return std::vector<Component>(path.begin() + static_cast<std::ptrdiff_t>(root.size()), path.end());
}

std::string relative_text(const std::vector<Component>& rest) {
  std::string out;
  bool first = true;
  for (const Component& c : rest) {
    if (c.kind == Component::Kind::normal && !valid_utf8(c.text)) continue;
    if (!first) out += '/';
    first = false;
    out += c.text;
  }
  // In NFC the composed and decomposed spellings of an accented name become the same text.
  return nfc(out);
}

}  // namespace

std::optional<std::string> relative_asset_path(std::string_view root, std::string_view path) {
  const auto path_comps = components(path);
  // Needs no disk access, so it also works for a deleted file: root /p and path /p/x/a.png give
  // x/a.png.
  if (auto rest = strip_prefix(path_comps, components(root))) return relative_text(*rest);

  const auto canon_root = canonical_path(std::string(root));
  if (!canon_root) return std::nullopt;
  std::optional<std::string> canon = canonical_path(std::string(path));
  if (!canon) {
    // The file may be gone already; its folder still says where it was.
    if (path_comps.empty() || path_comps.back().kind != Component::Kind::normal) return std::nullopt;
    const std::string_view name = path_comps.back().text;
    std::string parent;
    for (size_t k = 0; k + 1 < path_comps.size(); ++k) {
      const Component& c = path_comps[k];
      if (c.kind == Component::Kind::root) {
        parent.assign(1, '/');
        continue;
      }
      parent = join_path(parent, c.text);
    }
    // With /link pointing to /data, a deleted /link/a.png is placed at /data/a.png. A bare file
    // name leaves parent empty, which canonical_path refuses.
    const auto canon_parent = canonical_path(parent);
    if (!canon_parent) return std::nullopt;
    canon = join_path(*canon_parent, name);
  }
  // Held in locals: the components point into these strings.
  const std::string& croot = *canon_root;
  const std::string& cpath = *canon;
  const auto rc = components(croot);
  const auto pc = components(cpath);
  auto rest = strip_prefix(pc, rc);
  if (!rest) return std::nullopt;
  return relative_text(*rest);
}

// 5 s and 7,999,999 ns give 5007, the fraction being cut off. Times before 1970 give 0, as do
// those too large for 64 bits.
uint64_t mtime_millis(const struct timespec& t) {
  if (t.tv_sec < 0 || t.tv_nsec < 0) return 0;
  const uint64_t sec = static_cast<uint64_t>(t.tv_sec);
  const uint64_t sub = static_cast<uint64_t>(t.tv_nsec) / 1000000u;
  // The limit is divided instead of multiplying sec, so the test itself cannot wrap around.
  if (sec > (UINT64_MAX - sub) / 1000u) return 0;
  return sec * 1000u + sub;
}

bool is_directory(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to a folder counts as one; a missing path is false.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace bx::assets
