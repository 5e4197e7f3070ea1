#pragma once
// What a web view may navigate to. The window only ever shows the app's own
// page; every other address is refused, in any frame, whatever asked for it
// (a script, a link, a drop, a refresh). The engine does not tell the top
// frame's navigations from a subframe's, so the rule has to hold for both.
#include <optional>
#include <string>
#include <string_view>

namespace bx::fw {

enum class NavigationKind { load, reload, history };

// True for the app's page ("/" or "/index.html", with any query or fragment).
bool is_app_page_uri(std::string_view uri);

// `allow_history` is for the test build, whose driver reloads and goes back.
bool navigation_allowed(std::string_view uri, NavigationKind kind, bool allow_history);

// Downloads. The page saves a file it built itself by offering it as a
// download: a link with a download attribute to an object address
// ("blob:brindlex://localhost/<id>"). That is the only download there is;
// any other address, or a response the engine would rather save than show,
// never reaches the disk.
enum class DownloadTrigger {
  page_navigation,  // the page navigated to the address (a link, a script)
  response,         // anything else: a response, or a download the engine began itself
};

// True for an object address made by a page of the app's origin.
bool is_app_blob_uri(std::string_view uri);

// `page_uri` is the address of the page whose web view asks for it.
bool download_allowed(std::string_view uri, std::string_view page_uri, DownloadTrigger trigger);

// The name the save panel proposes for a download: the page's suggestion cut
// to a plain file name (its last path part, no leading dots or white space, no
// control characters, valid UTF-8, at most a file name's 255 bytes), or
// "download" when nothing is left of it.
std::string download_file_name(std::string_view suggested);

// Dropped addresses that may reach the web view's own drop handling: file
// addresses only. Any other address would be loaded into the page by the
// engine itself (a javascript: address runs there without a policy check).
bool droppable_uri(std::string_view uri);

}  // namespace bx::fw

namespace bx::fw {

// How the app's scheme answers a request: the IPC path takes POSTs; the
// resources are served to GET and HEAD; everything else, another host or
// an empty one included, is not found.
struct SchemeRoute {
  enum class Kind { ipc, resource, picture, picture_text, not_found } kind = Kind::not_found;
  std::string path;  // the resource path, "/" read as "/index.html"; a picture's key
};
SchemeRoute route_scheme_request(std::string_view host, std::string_view method, std::string_view path);

// Percent-decoding of a URI component, NUL bytes included (GLib's decoder
// refuses them). Nothing when an escape is malformed.
std::optional<std::string> percent_decode(std::string_view s);

}  // namespace bx::fw
