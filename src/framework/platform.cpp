#include "framework/platform.h"

#include <mutex>

#include "framework/events.h"

namespace bx::fw {
namespace {

constexpr const char* kNoWindowSystem = "no window system is running";

// What the program meets without a window system (tests, or before the
// backend runs).
class NoPlatform final : public Platform {
 public:
  void create_window(const WindowConfig&) override { throw WindowError(kNoWindowSystem); }
  bool window_exists(std::string_view) override { return false; }
  bool show_window(std::string_view) override { return false; }
  bool focus_window(std::string_view) override { return false; }
  bool request_close_window(std::string_view) override { return false; }
  bool destroy_window(std::string_view) override { return false; }
  std::optional<PhysicalPosition> window_outer_position(std::string_view) override { return std::nullopt; }
  std::optional<PhysicalSize> window_inner_size(std::string_view) override { return std::nullopt; }
  std::optional<PhysicalSize> window_outer_size(std::string_view) override { return std::nullopt; }
  std::optional<double> window_scale_factor(std::string_view) override { return std::nullopt; }
  std::optional<std::string> window_title(std::string_view) override { return std::nullopt; }
  std::optional<std::string> show_file_dialog(const FileDialogRequest&) override {
    throw DialogUnavailable("no window system is available for file dialogs");
  }
  void emit(std::string_view, std::string_view, std::string) override {}
  std::optional<std::string> open_uri(const std::string&) override { return kNoWindowSystem; }
};

std::mutex g_mutex;
std::shared_ptr<Platform> g_platform;

}  // namespace

void install_platform(std::shared_ptr<Platform> platform) {
  std::lock_guard lock(g_mutex);
  g_platform = std::move(platform);
}

std::shared_ptr<Platform> current_platform() {
  static const std::shared_ptr<Platform> none = std::make_shared<NoPlatform>();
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

std::optional<std::string> show_file_dialog(const FileDialogRequest& request) {
  return current_platform()->show_file_dialog(request);
}

void emit_all(std::string_view event, std::string payload_json) {
  current_platform()->emit({}, event, std::move(payload_json));
}
void emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  current_platform()->emit(label, event, std::move(payload_json));
}

}  // namespace bx::fw
