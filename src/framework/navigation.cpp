/*
 * Judges by text alone which addresses the web view may load, download or take as drops, routes
 * requests made to the app's own scheme, and forms the file name proposed for a download. The
 * functions keep no state and carry nothing out: each returns a verdict, a route or a string for
 * the caller to act on. The page, blob and download checks build on one another, with is_app_uri
 * testing the origin and the code here narrowing what may follow it.
 */
#include "framework/navigation.h"

#include <cctype>

#include "common/picture_store.h"
#include "common/text.h"
#include "framework/bridge.h"

namespace bx::fw {

bool is_app_page_uri(std::string_view uri) {
  if (!is_app_uri(uri)) return false;
  std::string_view rest = uri.substr(std::string_view("brindlex://localhost/").size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest.empty() || rest == "index.html";
}

bool navigation_allowed(std::string_view uri, NavigationKind kind, bool allow_history) {
  if (kind != NavigationKind::load && !allow_history) return false;
  return is_app_page_uri(uri);
}

bool is_app_blob_uri(std::string_view uri) {
  constexpr std::string_view blob = "blob:";
  if (uri.size() < blob.size()) return false;
  for (size_t i = 0; i < blob.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(uri[i])) != blob[i]) return false;
  std::string_view inner = uri.substr(blob.size());
  return is_app_uri(inner) && inner.size() > std::string_view("brindlex://localhost/").size();
}

bool download_allowed(std::string_view uri, std::string_view page_uri, DownloadTrigger trigger) {
  return trigger == DownloadTrigger::page_navigation && is_app_blob_uri(uri) && is_app_page_uri(page_uri);
}

std::string download_file_name(std::string_view suggested) {
  constexpr size_t kMaxName = 255;  // bytes, what file systems take
  std::string name;
  for (char c : lossy_utf8(suggested)) {
    // Clearing at each separator keeps what follows the last one: "a/b\c.txt" gives "c.txt", and a
    // suggestion ending in a slash gives nothing, hence "download".
    if (c == '/' || c == '\\')
      name.clear();
    else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
      name += c;
  }
  const auto space = [](char c) { return c == ' ' || c == '\t'; };
  size_t first = 0;
  while (first < name.size() && (name[first] == '.' || space(name[first]))) ++first;
  name.erase(0, first);
  while (!name.empty() && space(name.back())) name.pop_back();
  if (name.size() > kMaxName) {
    // Shorten the stem; a short extension is kept, since it says what the file is.
    size_t dot = name.rfind('.');
    std::string ext = dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : std::string();
    // For a 300-byte name ending in ".txt" the cut starts at 251, then steps back off UTF-8
    // continuation bytes so that no character is split.
    size_t cut = kMaxName - ext.size();
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name = name.substr(0, cut) + ext;
  }
  return name.empty() ? "download" : name;
}

bool droppable_uri(std::string_view uri) {
  constexpr std::string_view file = "file:";
  if (uri.size() < file.size()) return false;
  for (size_t i = 0; i < file.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(uri[i])) != file[i]) return false;
  return true;
}

}  // namespace bx::fw

namespace bx::fw {

SchemeRoute route_scheme_request(std::string_view host, std::string_view method, std::string_view path) {
  if (host != "localhost") return {};
  path = path.substr(0, path.find('?'));
  // Has to precede the GET and HEAD test, which would turn away the POSTs this path takes.
  if (path == kIpcPath) return {method == "POST" ? SchemeRoute::Kind::ipc : SchemeRoute::Kind::not_found, {}};
  if (method != "GET" && method != "HEAD") return {};
  // A picture the core holds, as its bytes or as its data URL.
  for (const auto& [prefix, kind] : {std::pair{pictures::kRoutePrefix, SchemeRoute::Kind::picture},
                                     std::pair{pictures::kTextRoutePrefix, SchemeRoute::Kind::picture_text}})
    if (path.starts_with(prefix)) return {kind, std::string(path.substr(prefix.size()))};
  if (path.empty() || path == "/") path = "/index.html";
  return {SchemeRoute::Kind::resource, std::string(path)};
}

std::optional<std::string> percent_decode(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    // Two characters must follow the percent sign: "%4" fails here, while "%41" gives 4 * 16 + 1 =
    // 65, the letter A.
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

}  // namespace bx::fw
