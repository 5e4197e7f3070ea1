#pragma once
// Everything the command bodies need of the platform, behind one interface:
// web-view windows by label, native file dialogs, events to the pages, the
// user's credential store and the link opener. The GTK backend installs its
// implementation while it runs; tests install a fake (tests/support/platform.h).
// With none installed the program behaves as without a window system: window
// and dialog calls fail, events go nowhere, the credential store is not there.
// Every member may be called from any thread.
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app_config.h"
#include "framework/dialogs.h"
#include "framework/windows.h"

namespace bx::fw {

// The most bytes an account or a secret may have. Both travel over the session
// bus, which closes the connection of a client that sends a message above its
// size limit, and with it the connection the whole process shares.
inline constexpr size_t kSecretTextLimit = 64 * 1024;

struct SecretStoreError : std::runtime_error {
  enum class Kind { init, access };
  SecretStoreError(Kind k, const std::string& what) : std::runtime_error(what), kind(k) {}
  Kind kind;
};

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
  virtual std::vector<MonitorArea> monitor_work_areas() = 0;  // logical pixels

  // Blocks the calling worker until the user answers; nullopt is a cancel.
  // Throws DialogUnavailable when no panel can be shown.
  virtual std::optional<std::string> show_file_dialog(const FileDialogRequest& request) = 0;

  // target_label empty: every window.
  virtual void emit(std::string_view target_label, std::string_view event, std::string payload_json) = 0;

  // The credential store: generic password items by service and account.
  // Each throws SecretStoreError (init: no store to reach; access: it failed).
  virtual std::optional<std::string> secret_get(std::string_view service, std::string_view account) = 0;
  virtual void secret_set(std::string_view service, std::string_view account, std::string_view secret) = 0;
  virtual bool secret_remove(std::string_view service, std::string_view account) = 0;  // false: none there

  // Hands an address to the user's default application; error text on failure.
  virtual std::optional<std::string> open_uri(const std::string& uri) = 0;
};

// What the program meets without a window system (tests, or before the
// backend runs); a base for fakes that stand in for part of the platform.
class HeadlessPlatform : public Platform {
 public:
  void create_window(const WindowConfig& config) override;
  bool window_exists(std::string_view label) override;
  bool show_window(std::string_view label) override;
  bool focus_window(std::string_view label) override;
  bool request_close_window(std::string_view label) override;
  bool destroy_window(std::string_view label) override;
  std::optional<PhysicalPosition> window_outer_position(std::string_view label) override;
  std::optional<PhysicalSize> window_inner_size(std::string_view label) override;
  std::optional<PhysicalSize> window_outer_size(std::string_view label) override;
  std::optional<double> window_scale_factor(std::string_view label) override;
  std::optional<std::string> window_title(std::string_view label) override;
  std::vector<MonitorArea> monitor_work_areas() override;
  std::optional<std::string> show_file_dialog(const FileDialogRequest& request) override;
  void emit(std::string_view target_label, std::string_view event, std::string payload_json) override;
  std::optional<std::string> secret_get(std::string_view service, std::string_view account) override;
  void secret_set(std::string_view service, std::string_view account, std::string_view secret) override;
  bool secret_remove(std::string_view service, std::string_view account) override;
  std::optional<std::string> open_uri(const std::string& uri) override;
};

// nullptr goes back to the headless platform.
void install_platform(std::shared_ptr<Platform> platform);
// The installed platform, or the headless one.
std::shared_ptr<Platform> current_platform();

}  // namespace bx::fw
