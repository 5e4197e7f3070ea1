#pragma once
// The framework's own commands ("plugin:<group>|<command>"): checked against
// the permission table for the calling window, then answered here. They run
// on the main thread; the backend supplies the window system through
// PluginHost.
#include <optional>
#include <string>
#include <string_view>

#include "common/args.h"
#include "framework/app_config.h"
#include "framework/event_registry.h"
#include "framework/windows.h"

namespace bx::fw {

class PluginHost {
 public:
  virtual ~PluginHost() = default;
  virtual bool has_window(std::string_view label) = 0;
  virtual std::optional<PhysicalPosition> outer_position(std::string_view label) = 0;
  virtual std::optional<PhysicalSize> inner_size(std::string_view label) = 0;
  virtual std::optional<PhysicalSize> outer_size(std::string_view label) = 0;
  virtual std::optional<double> scale_factor(std::string_view label) = 0;
  virtual std::optional<std::string> title(std::string_view label) = 0;
  virtual bool request_close(std::string_view label) = 0;
  virtual bool destroy(std::string_view label) = 0;
  // target empty: every window that listens.
  virtual void emit(std::string_view target, std::string_view event, std::string payload_json) = 0;
  // Hands an address that passed the scope check to the system; error text on failure.
  virtual std::optional<std::string> open_uri(const std::string& uri) = 0;
};

struct PluginAnswer {
  bool ok = false;
  std::string text;  // JSON value when ok, error text otherwise
};

PluginAnswer call_plugin(const PermissionTable& permissions, EventRegistry& events, PluginHost& host,
                         std::string_view window_label, const std::string& name, Payload payload);

}  // namespace bx::fw
