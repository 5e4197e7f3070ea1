// The platform of the command bodies while the GTK backend runs: each call is
// carried to the main loop, and the calling thread waits for it (events do
// not wait).
#include <gtk/gtk.h>

#include "framework/gtk/backend.h"
#include "framework/gtk/main_loop.h"
#include "framework/gtk/secret_store.h"
#include "framework/platform.h"

namespace bx::fw::gtk {
namespace {

// Lets command bodies use windows, dialogs, events and secrets from their own threads. Window
// calls go through on_backend, which blocks until the main loop has run the lambda and then
// returns its result by value. Once the backend has stopped, those calls throw WindowError, except
// open_uri, which returns the error text, while emit drops its event. Dialog requests go straight
// to the shared dialogs object, and each secret call opens a fresh SecretEntry.
constexpr const char* kNoWindowSystem = "no window system is running";

// Runs `fn` against the backend on the main loop and waits.
template <typename Fn>
auto on_backend(Fn fn) -> decltype(fn(backend())) {
  // Value-initialised first, so the result type must be default-constructible and assignable. The
  // lambda below writes to these locals by reference, which holds only because the caller waits.
  decltype(fn(backend())) result{};
  bool running = false;
  bool ran = run_on_main([&] {
    // Asked on the main loop, right before use: the backend may have ended between the call and
    // its turn.
    running = backend_running();
    if (running) result = fn(backend());
  });
  if (!ran || !running) throw WindowError(kNoWindowSystem);
  return result;
}

class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(std::shared_ptr<FileDialogs> dialogs) : dialogs_(std::move(dialogs)) {}

  void create_window(const WindowConfig& config) override {
    std::string error;
    // The Window pointer is reduced to a bool inside the lambda, since the window belongs to the
    // backend and may be gone once the loop moves on.
    bool ok = on_backend([&](Backend& b) { return b.open_window(config, error) != nullptr; });
    if (!ok) throw WindowError(error);
  }
  bool window_exists(std::string_view label) override {
    return on_backend([&](Backend& b) { return b.has_window(label); });
  }
  bool show_window(std::string_view label) override {
    return on_backend([&](Backend& b) {
      Window* w = b.find(label);
      if (w) gtk_widget_show_all(w->window);
      return w != nullptr;
    });
  }
  bool focus_window(std::string_view label) override {
    return on_backend([&](Backend& b) {
      Window* w = b.find(label);
      if (w) gtk_window_present(GTK_WINDOW(w->window));
      return w != nullptr;
    });
  }
  bool request_close_window(std::string_view label) override {
    // True means the close was queued, not that the window is gone: a page listening for the
    // request may still cancel it.
    return on_backend([&](Backend& b) { return b.request_close(label); });
  }
  bool destroy_window(std::string_view label) override {
    return on_backend([&](Backend& b) { return b.destroy(label); });
  }
  std::optional<PhysicalPosition> window_outer_position(std::string_view label) override {
    return on_backend([&](Backend& b) { return b.outer_position(label); });
  }
  std::optional<PhysicalSize> window_inner_size(std::string_view label) override {
    return on_backend([&](Backend& b) { return b.inner_size(label); });
  }
  std::optional<PhysicalSize> window_outer_size(std::string_view label) override {
    return on_backend([&](Backend& b) { return b.outer_size(label); });
  }
  std::optional<double> window_scale_factor(std::string_view label) override {
    return on_backend([&](Backend& b) { return b.scale_factor(label); });
  }
  std::optional<std::string> window_title(std::string_view label) override {
    return on_backend([&](Backend& b) { return b.title(label); });
  }
  std::vector<MonitorArea> monitor_work_areas() override {
    return on_backend([](Backend&) {
      std::vector<MonitorArea> out;
      GdkDisplay* display = gdk_display_get_default();
      if (!display) return out;
      // May be null, and then no monitor matches and GDK's order stays. With monitors A, B and C
      // and B primary, the list becomes B, A, C.
      GdkMonitor* primary = gdk_display_get_primary_monitor(display);
      for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkMonitor* m = gdk_display_get_monitor(display, i);
        GdkRectangle r{};
        gdk_monitor_get_workarea(m, &r);
        MonitorArea area{r.x, r.y, r.width, r.height};
        if (m == primary)
          out.insert(out.begin(), area);
        else
          out.push_back(area);
      }
      return out;
    });
  }

  std::optional<std::string> show_file_dialog(const FileDialogRequest& request) override {
    return dialogs_->show(request);
  }

  void emit(std::string_view target, std::string_view event, std::string payload_json) override {
    // The views are copied because the lambda can run after the caller's strings are gone.
    run_on_main_soon([t = std::string(target), e = std::string(event), p = std::move(payload_json)] {
      if (backend_running()) backend().deliver_event(t, e, p);
    });
  }

  // The Secret Service needs no main loop: calls run on the caller's thread.
  std::optional<std::string> secret_get(std::string_view service, std::string_view account) override {
    // Connecting and looking up each have their own five-second default timeout, so one call can
    // wait about ten seconds.
    return SecretEntry(std::string(service), std::string(account)).get();
  }
  void secret_set(std::string_view service, std::string_view account, std::string_view secret) override {
    SecretEntry(std::string(service), std::string(account)).set(secret);
  }
  bool secret_remove(std::string_view service, std::string_view account) override {
    return SecretEntry(std::string(service), std::string(account)).remove();
  }

  std::optional<std::string> open_uri(const std::string& uri) override {
    try {
      return on_backend([&](Backend& b) { return b.open_uri(uri); });
    } catch (const WindowError& e) {
      return std::string(e.what());
    }
  }

 private:
  std::shared_ptr<FileDialogs> dialogs_;
};

}  // namespace

std::shared_ptr<Platform> make_gtk_platform(std::shared_ptr<FileDialogs> dialogs) {
  return std::make_shared<GtkPlatform>(std::move(dialogs));
}

}  // namespace bx::fw::gtk
