#include "app/preview_window.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/app_info.h"
#include "common/json.h"

namespace bx {
namespace {

// Stored bounds come from the page's local storage, which anyone may edit:
// every number is brought into what the window system can take.
constexpr double kMaxCoordinate = 32767;

int to_pixels(double v, double lo, double hi) { return static_cast<int>(std::lround(std::clamp(v, lo, hi))); }

int64_t overlap(int a, int a_len, int b, int b_len) {
  return std::max<int64_t>(0, int64_t{std::min(a + a_len, b + b_len)} - std::max(a, b));
}

bool contains(const fw::MonitorArea& m, int x, int y, int w, int h) {
  return x >= m.x && y >= m.y && int64_t{x} + w <= int64_t{m.x} + m.width && int64_t{y} + h <= int64_t{m.y} + m.height;
}

// The monitor sharing the most area with the window, or the one whose centre
// is nearest to the window's centre when it is on none of them.
const fw::MonitorArea& best_monitor(std::span<const fw::MonitorArea> monitors, int x, int y, int w, int h) {
  const fw::MonitorArea* best = &monitors.front();
  int64_t best_area = -1;
  double best_distance = std::numeric_limits<double>::infinity();
  for (const auto& m : monitors) {
    int64_t area = overlap(x, w, m.x, m.width) * overlap(y, h, m.y, m.height);
    double dx = (x + w / 2.0) - (m.x + m.width / 2.0);
    double dy = (y + h / 2.0) - (m.y + m.height / 2.0);
    double distance = std::hypot(dx, dy);
    if (area > best_area || (area == 0 && best_area == 0 && distance < best_distance)) {
      best = &m;
      best_area = area;
      best_distance = distance;
    }
  }
  return *best;
}

int fit_length(int length, int minimum, int room) { return std::max(minimum, std::min(length, room)); }

int fit_start(int start, int length, int room_start, int room) {
  if (length >= room) return room_start;
  return std::clamp(start, room_start, room_start + room - length);
}

}  // namespace

fw::WindowConfig preview_window_config(const PreviewBounds& bounds, std::span<const fw::MonitorArea> monitors) {
  fw::WindowConfig wc;
  wc.label = kPreviewLabel;
  wc.url = "index.html?mode=preview";
  wc.title = fmt::format("{} \u2014 Live Preview", kProductName);
  wc.min_width = kPreviewMinWidth;
  wc.min_height = kPreviewMinHeight;
  wc.width = bounds.width ? to_pixels(*bounds.width, kPreviewMinWidth, kMaxCoordinate) : kPreviewDefaultWidth;
  wc.height = bounds.height ? to_pixels(*bounds.height, kPreviewMinHeight, kMaxCoordinate) : kPreviewDefaultHeight;
  // Without it, the preview would outlive the editor it mirrors.
  wc.owner = "main";

  std::vector<fw::MonitorArea> usable;
  for (const auto& m : monitors)
    if (m.width > 0 && m.height > 0) usable.push_back(m);

  if (!bounds.x || !bounds.y) {
    // The window system places it, most likely on the primary monitor.
    if (!usable.empty()) {
      wc.width = fit_length(wc.width, kPreviewMinWidth, usable.front().width);
      wc.height = fit_length(wc.height, kPreviewMinHeight, usable.front().height);
    }
    return wc;
  }
  int x = to_pixels(*bounds.x, -kMaxCoordinate, kMaxCoordinate);
  int y = to_pixels(*bounds.y, -kMaxCoordinate, kMaxCoordinate);
  const bool on_one =
      std::any_of(usable.begin(), usable.end(), [&](const auto& m) { return contains(m, x, y, wc.width, wc.height); });
  if (!usable.empty() && !on_one) {
    const fw::MonitorArea& m = best_monitor(usable, x, y, wc.width, wc.height);
    wc.width = fit_length(wc.width, kPreviewMinWidth, m.width);
    wc.height = fit_length(wc.height, kPreviewMinHeight, m.height);
    x = fit_start(x, wc.width, m.x, m.width);
    y = fit_start(y, wc.height, m.y, m.height);
  }
  wc.x = x;
  wc.y = y;
  return wc;
}

std::string open_live_preview_window(const CommandCall& call) {
  PreviewBounds bounds;
  bounds.x = call.args.opt_f64("x");
  bounds.y = call.args.opt_f64("y");
  bounds.width = call.args.opt_f64("width");
  bounds.height = call.args.opt_f64("height");

  // An open preview only comes forward; it keeps its place and size. The
  // window system may refuse to show or focus it, which changes nothing here.
  const auto bring_forward = [] {
    try {
      if (!fw::window_exists(kPreviewLabel)) return false;
    } catch (const fw::WindowError&) {
      return false;  // creating it then fails with the reason
    }
    try {
      fw::show_window(kPreviewLabel);
    } catch (const fw::WindowError&) {
    }
    try {
      fw::focus_window(kPreviewLabel);
    } catch (const fw::WindowError&) {
    }
    return true;
  };
  if (bring_forward()) return std::string(json::null_text);
  try {
    fw::create_window(preview_window_config(bounds, fw::monitor_work_areas()));
  } catch (const fw::WindowError& e) {
    // Another call may have opened it in the meantime.
    if (bring_forward()) return std::string(json::null_text);
    throw CommandError(fmt::format("Failed creating preview window: {}", e.what()));
  }
  return std::string(json::null_text);
}

std::string close_live_preview_window(const CommandCall&) {
  // The same request as the window's own close button; no window, nothing to do.
  try {
    fw::request_close_window(kPreviewLabel);
  } catch (const fw::WindowError& e) {
    throw CommandError(fmt::format("Failed closing preview window: {}", e.what()));
  }
  return std::string(json::null_text);
}

}  // namespace bx
