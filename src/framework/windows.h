#pragma once
// Web-view windows by label, for command bodies. Every function may be called
// from any thread: the work runs on the main loop and the caller waits for it.
// Positions and sizes of queries are in physical pixels (logical pixels times
// the scale factor), as the pages see them.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app_config.h"

namespace bx::fw {

struct WindowError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct PhysicalPosition {
  int x = 0;
  int y = 0;
};

struct PhysicalSize {
  int width = 0;
  int height = 0;
};

// The part of a monitor that windows may use (without panels and docks), in
// logical pixels of the desktop.
struct MonitorArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Creates a window holding a web view of `config.url` inside the app origin
// (size, minimum size and position in logical pixels). Throws WindowError
// when the label is taken or no window system runs.
void create_window(const WindowConfig& config);

bool window_exists(std::string_view label);
// Each returns false when there is no such window.
bool show_window(std::string_view label);
bool focus_window(std::string_view label);
// The same request as the window's close button: the page may cancel it.
bool request_close_window(std::string_view label);
// Destroys the window without asking the page.
bool destroy_window(std::string_view label);

std::optional<PhysicalPosition> window_outer_position(std::string_view label);
std::optional<PhysicalSize> window_inner_size(std::string_view label);
std::optional<PhysicalSize> window_outer_size(std::string_view label);
std::optional<double> window_scale_factor(std::string_view label);
std::optional<std::string> window_title(std::string_view label);

// The monitors present, the primary one first; none without a window system.
std::vector<MonitorArea> monitor_work_areas();

}  // namespace bx::fw
