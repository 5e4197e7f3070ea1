/*
 * Holds the one Platform in use and forwards the free functions to it. install_platform swaps it
 * under a mutex, and each free function asks current_platform() anew, so a swap takes effect from
 * the next call and two calls in a row may reach different platforms. While none is installed,
 * calls land on a HeadlessPlatform, which answers by exception, false, nullopt, an error text or
 * silence, depending on the member.
 */
#include "framework/platform.h"

#include <mutex>

#include "framework/events.h"

namespace bx::fw {
namespace {

constexpr const char* kNoWindowSystem = "no window system is running";

// The noreturn mark lets secret_get and secret_remove, which have a result type, end in this call
// without a return statement. Kind init tells callers that there is no store to reach, rather than
// one that failed.
[[noreturn]] void no_store() {
  throw SecretStoreError(SecretStoreError::Kind::init, "no credential store is available");
}

std::mutex g_mutex;
// Guarded by g_mutex; null means the headless platform stands in.
std::shared_ptr<Platform> g_platform;

}  // namespace

void HeadlessPlatform::create_window(const WindowConfig&) { throw WindowError(kNoWindowSystem); }
// No label names a window here, so the members that take one report that by value, with false or
// nullopt; of the window members only create_window throws.
bool HeadlessPlatform::window_exists(std::string_view) { return false; }
bool HeadlessPlatform::show_window(std::string_view) { return false; }
bool HeadlessPlatform::focus_window(std::string_view) { return false; }
bool HeadlessPlatform::request_close_window(std::string_view) { return false; }
bool HeadlessPlatform::destroy_window(std::string_view) { return false; }
std::optional<PhysicalPosition> HeadlessPlatform::window_outer_position(std::string_view) { return std::nullopt; }
std::optional<PhysicalSize> HeadlessPlatform::window_inner_size(std::string_view) { return std::nullopt; }
std::optional<PhysicalSize> HeadlessPlatform::window_outer_size(std::string_view) { return std::nullopt; }
std::optional<double> HeadlessPlatform::window_scale_factor(std::string_view) { return std::nullopt; }
std::optional<std::string> HeadlessPlatform::window_title(std::string_view) { return std::nullopt; }
std::vector<MonitorArea> HeadlessPlatform::monitor_work_areas() { return {}; }
std::optional<std::string> HeadlessPlatform::show_file_dialog(const FileDialogRequest&) {
  throw DialogUnavailable("no window system is available for file dialogs");
}
void HeadlessPlatform::emit(std::string_view, std::string_view, std::string) {}
std::optional<std::string> HeadlessPlatform::secret_get(std::string_view, std::string_view) { no_store(); }
void HeadlessPlatform::secret_set(std::string_view, std::string_view, std::string_view) { no_store(); }
bool HeadlessPlatform::secret_remove(std::string_view, std::string_view) { no_store(); }
// The returned string is the error text; nullopt would tell the caller that the address was handed
// over.
std::optional<std::string> HeadlessPlatform::open_uri(const std::string&) { return kNoWindowSystem; }

void install_platform(std::shared_ptr<Platform> platform) {
  std::lock_guard lock(g_mutex);
  g_platform = std::move(platform);
}

std::shared_ptr<Platform> current_platform() {
  // Built on the first call and kept for later ones. C++ makes the initialisation of a local
  // static thread-safe, so it can stand before the lock.
  static const std::shared_ptr<Platform> none = std::make_shared<HeadlessPlatform>();
  // The lock covers copying the pointer, not the call made through it, so a file dialog that
  // blocks one worker does not hold up the others. The copy also keeps the platform alive until
  // that call ends, even if another thread installs a different one meanwhile.
  std::lock_guard lock(g_mutex);
  return g_platform ? g_platform : none;
}

// The free functions command bodies call.
void create_window(const WindowConfig& config) { current_platform()->create_window(config); }
bool window_exists(std::string_view label) { return current_platform()->window_exists(label); }
bool show_window(std::string_view label) { return current_platform()->show_window(label); }
bool focus_window(std::string_view label) { return current_platform()->focus_window(label); }
bool request_close_window(std::string_view label) { return current_platform()->request_close_window(label); }
bool destroy_window(std::string_view label) { return current_platform()->destroy_window(label); }
std::optional<PhysicalPosition> window_outer_position(std::string_view label) {
  return current_platform()->window_outer_position(label);
}
std::optional<PhysicalSize> window_inner_size(std::string_view label) {
  return current_platform()->window_inner_size(label);
}
std::optional<PhysicalSize> window_outer_size(std::string_view label) {
  return current_platform()->window_outer_size(label);
}
std::optional<double> window_scale_factor(std::string_view label) {
  return current_platform()->window_scale_factor(label);
}
std::optional<std::string> window_title(std::string_view label) { return current_platform()->window_title(label); }
std::vector<MonitorArea> monitor_work_areas() { return current_platform()->monitor_work_areas(); }

std::optional<std::string> show_file_dialog(const FileDialogRequest& request) {
  return current_platform()->show_file_dialog(request);
}

// The empty label stands for every window, so emit_to with an empty label does the same as this.
void emit_all(std::string_view event, std::string payload_json) {
  current_platform()->emit({}, event, std::move(payload_json));
}
void emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  current_platform()->emit(label, event, std::move(payload_json));
}

}  // namespace bx::fw
