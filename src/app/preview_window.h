#pragma once
// The live-preview window: a second window on the same page with
// `?mode=preview`, opened and closed by the page through two commands.
#include <optional>
#include <span>
#include <string>

#include "app/router.h"
#include "framework/app_config.h"
#include "framework/windows.h"

namespace bx {

inline constexpr const char* kPreviewLabel = "live-preview";
inline constexpr int kPreviewDefaultWidth = 960;
inline constexpr int kPreviewDefaultHeight = 760;
inline constexpr int kPreviewMinWidth = 480;
inline constexpr int kPreviewMinHeight = 360;

// The arguments of open_live_preview_window, logical pixels: the outer
// frame's top-left corner and the content size, each optional.
struct PreviewBounds {
  std::optional<double> x, y, width, height;
};

// The window to create for `bounds` on the monitors present: missing sizes
// take the defaults, the position is kept only when both coordinates are
// given, and a window that would not lie wholly on one monitor is moved (and
// shrunk when it must be) onto the monitor it overlaps most, or the nearest.
fw::WindowConfig preview_window_config(const PreviewBounds& bounds, std::span<const fw::MonitorArea> monitors);

std::string open_live_preview_window(const CommandCall& call);
std::string close_live_preview_window(const CommandCall& call);

}  // namespace bx
