#pragma once
// Everything the command bodies need of the platform, behind one interface:
// web-view windows by label, native file dialogs, events to the pages and the
// link opener. The GTK backend installs its implementation while it runs;
// tests install a fake (tests/support/platform.h). With none installed the
// program behaves as without a window system: window and dialog calls fail,
// events go nowhere. Every member may be called from any thread.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app_config.h"
#include "framework/dialogs.h"
#include "framework/windows.h"

namespace bx::fw {

class Platform {
 public:
  virtual ~Platform() = default;

  // Windows; positions and sizes of queries in physical pixels.
  virtual void create_window(const WindowConfig& config) = 0;  // throws WindowError
  virtual bool window_exists(std::string_view label) = 0;
  virtual bool show_window(std::string_view label) = 0;
  virtual bool focus_window(std::string_view label) = 0;
  virtual bool request_close_window(std::string_view label) = 0;
  virtual bool destroy_window(std::string_view label) = 0;
  virtual std::optional<PhysicalPosition> window_outer_position(std::string_view label) = 0;
  virtual std::optional<PhysicalSize> window_inner_size(std::string_view label) = 0;
  virtual std::optional<PhysicalSize> window_outer_size(std::string_view label) = 0;
  virtual std::optional<double> window_scale_factor(std::string_view label) = 0;
  virtual std::optional<std::string> window_title(std::string_view label) = 0;

  // Blocks the calling worker until the user answers; nullopt is a cancel.
  // Throws DialogUnavailable when no panel can be shown.
  virtual std::optional<std::string> show_file_dialog(const FileDialogRequest& request) = 0;

  // target_label empty: every window.
  virtual void emit(std::string_view target_label, std::string_view event, std::string payload_json) = 0;

  // Hands an address to the user's default application; error text on failure.
  virtual std::optional<std::string> open_uri(const std::string& uri) = 0;
};

// nullptr goes back to no platform.
void install_platform(std::shared_ptr<Platform> platform);
// The installed platform, or the one without a window system.
std::shared_ptr<Platform> current_platform();

}  // namespace bx::fw
