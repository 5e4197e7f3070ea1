#pragma once
// The page bridge's protocol and its checks, independent of the web-view
// backend: which pages count as the app's own, how a call is framed, the
// invoke-key comparison, the permission tables and the opener's URL scope.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app_config.h"

namespace bx::fw {

inline constexpr std::string_view kAppScheme = "brindlex";
inline constexpr std::string_view kAppOrigin = "brindlex://localhost";
// Calls whose arguments are large arrive as a POST to this path of the app scheme.
inline constexpr std::string_view kIpcPath = "/__brindlex__/ipc";
// The script world that holds the invoke key and the message handler.
inline constexpr const char* kBridgeWorld = "brindlex-bridge";
inline constexpr const char* kMessageHandler = "brindlex";
// Answers longer than this go back by script evaluation instead of the reply.
inline constexpr size_t kLargeAnswer = 256 * 1024;

// The answer to a call from anything but an app page.
inline constexpr const char* kRefusedOrigin = "IPC call refused: the caller is not a page of the app";

// Headers of an IPC POST.
inline constexpr const char* kKeyHeader = "X-Brindlex-Key";
inline constexpr const char* kCallHeader = "X-Brindlex-Call";
inline constexpr const char* kCommandHeader = "X-Brindlex-Command";
inline constexpr const char* kLengthHeader = "X-Brindlex-Length";  // body size, a hint

// Window events the framework emits itself.
inline constexpr std::string_view kCloseRequestedEvent = "brindlex://close-requested";
inline constexpr std::string_view kMovedEvent = "brindlex://window-moved";
inline constexpr std::string_view kResizedEvent = "brindlex://window-resized";
// To every other window when a window is gone, however it went: {label}.
inline constexpr std::string_view kDestroyedEvent = "brindlex://window-destroyed";
// Files dragged from the system over a window: {type, paths, position}.
inline constexpr std::string_view kDragDropEvent = "brindlex://drag-drop";

// True for an address inside the app origin ("brindlex://localhost/..."):
// no other host, port or user part. The prefix includes the slash after the
// host, so "brindlex://localhost.x/", "brindlex://localhost:1/" and
// "brindlex://u@localhost/" all fail.
inline bool is_app_uri(std::string_view uri) { return uri.starts_with("brindlex://localhost/"); }

// Compares the presented key with the launch's key in constant time.
bool key_matches(std::string_view presented, std::string_view expected);

// A small call as the bridge posts it: a JSON header line ["key", id, "name"],
// a newline, then the argument object's JSON text.
struct CallEnvelope {
  std::string key;
  uint64_t id = 0;
  std::string name;
  std::string_view args;  // points into the message
};
std::optional<CallEnvelope> parse_envelope(std::string_view message);

// Deny by default: true only when a grant lists both the window and the command.
bool is_permitted(const PermissionTable& table, std::string_view window_label, std::string_view command);
std::string refusal_text(std::string_view command, std::string_view window_label);

// '*' matches any run of characters, everything else itself.
bool glob_match(std::string_view pattern, std::string_view text);
// The opener's scope: one of the globs matches and the address has no
// white space or control characters.
bool url_in_scope(const PermissionTable& table, std::string_view url);

// Event names: letters, digits, '-', '/', ':' and '_'.
bool valid_event_name(std::string_view name);

std::string not_found_text(std::string_view name);
// Error texts reach the page through C-string interfaces that end at a NUL, so
// each NUL in one is written as the escape \u0000: the page sees the whole text.
std::string page_error_text(std::string text);
inline bool is_plugin_command(std::string_view name) { return name.starts_with("plugin:"); }

// The two scripts injected at document start into app-origin top frames: the
// isolated-world part that holds the key and talks to the core, and the page
// part that defines globalThis.__BRINDLEX_IPC__ and the link opener's click rule.
std::string bridge_world_script(std::string_view invoke_key);
std::string bridge_page_script(std::string_view window_label, std::string_view os_name);

// Script that settles call `id` in the page with an already-encoded JSON value.
std::string answer_script(uint64_t id, std::string_view json_value);
// Script that hands an event to the page's listeners.
std::string event_script(std::string_view event, std::string_view payload_json);

}  // namespace bx::fw
