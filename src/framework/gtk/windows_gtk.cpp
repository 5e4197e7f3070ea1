// Windows by label: creation with their web view, navigation policy, close
// requests, geometry, and the thread-safe interface of windows.h.
#include <fmt/format.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/json.h"
#include "common/text.h"
#include "framework/bridge.h"
#include "framework/gtk/backend.h"
#include "framework/gtk/main_loop.h"
#include "framework/navigation.h"
#include "framework/windows.h"

namespace bx::fw::gtk {
namespace {

Window* find_toplevel(GtkWidget* toplevel) {
  if (!backend_running()) return nullptr;
  for (auto& w : backend().windows)
    if (w->window == toplevel) return w.get();
  return nullptr;
}

std::string physical_position_json(const PhysicalPosition& p) { return fmt::format("{{\"x\":{},\"y\":{}}}", p.x, p.y); }
std::string physical_size_json(const PhysicalSize& s) {
  return fmt::format("{{\"width\":{},\"height\":{}}}", s.width, s.height);
}

NavigationKind navigation_kind(WebKitNavigationAction* action) {
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return NavigationKind::reload;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return NavigationKind::history;
    default:
      return NavigationKind::load;
  }
}

// The window only ever shows the app's page: every other address is refused
// and nothing is handed to the link opener here (only a user's click on a
// link does that, through the page's click rule). A reload or a step back
// would drop unsaved work, so the product refuses those too. Pages never
// open further web views. A file the page built itself and links to is
// downloaded instead of shown.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const char* page = webkit_web_view_get_uri(view);
  if (navigation_allowed(raw ? raw : "", navigation_kind(action), test_allows_history()))
    webkit_policy_decision_use(decision);
  else if (raw && download_allowed(raw, page ? page : "", DownloadTrigger::page_navigation))
    download_instead(decision, raw);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_delete(GtkWidget* toplevel, GdkEvent*, gpointer) {
  Window* w = find_toplevel(toplevel);
  if (!w) return FALSE;
  Backend& b = backend();
  // A page that listens decides: it destroys the window unless it cancels.
  if (!b.events.has_listener(w->label, kCloseRequestedEvent)) return FALSE;
  b.deliver_event(w->label, kCloseRequestedEvent, "null");
  return TRUE;
}

gboolean on_configure(GtkWidget* toplevel, GdkEventConfigure*, gpointer) {
  Window* w = find_toplevel(toplevel);
  if (!w) return FALSE;
  Backend& b = backend();
  const std::string label = w->label;
  auto pos = b.outer_position(label);
  auto size = b.inner_size(label);
  if (pos && (pos->x != w->last_x || pos->y != w->last_y)) {
    w->last_x = pos->x;
    w->last_y = pos->y;
    b.deliver_event(label, kMovedEvent, physical_position_json(*pos));
  }
  if (size && (size->width != w->last_width || size->height != w->last_height)) {
    w->last_width = size->width;
    w->last_height = size->height;
    b.deliver_event(label, kResizedEvent, physical_size_json(*size));
  }
  return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED || !backend_running()) return;
  // A new page starts without listeners.
  if (Window* w = backend().find_view(view)) backend().events.clear_window(w->label);
}

// Drags from the system still reach the page as DOM drag events (WebKit's own
// handlers run after these); the page also gets the dropped files' paths,
// which DOM events do not carry.
void emit_drag(Window& w, const char* type) {
  std::string payload = "{\"type\":";
  json::append_quoted(payload, type);
  payload += ",\"paths\":[";
  for (size_t i = 0; i < w.drag.paths.size(); ++i) {
    if (i) payload += ',';
    json::append_quoted(payload, w.drag.paths[i]);
  }
  payload += fmt::format("],\"position\":{{\"x\":{},\"y\":{}}}}}", w.drag.x, w.drag.y);
  backend().deliver_event(w.label, kDragDropEvent, payload);
}

void drag_at(Window& w, int x, int y) {
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.view));
  w.drag.x = x * scale;
  w.drag.y = y * scale;
}

Window* drag_window(GtkWidget* widget) {
  return backend_running() ? backend().find_view(WEBKIT_WEB_VIEW(widget)) : nullptr;
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext*, gint x, gint y, guint, gpointer) {
  Window* w = drag_window(widget);
  if (!w) return FALSE;
  drag_at(*w, x, y);
  w->drag.leave_pending = false;
  bool entering = !w->drag.active;
  if (entering) w->drag.drop_waiting = false;
  w->drag.active = true;
  emit_drag(*w, entering ? "enter" : "over");
  return FALSE;
}

// Runs before WebKit's own handler, which would load a dropped address into
// the page (a javascript: one runs there, with no policy asked first): only
// file addresses are left for it, and the navigation policy refuses loading
// those. GTK owns and frees the received buffer after this signal, so the
// bytes are blanked where they lie: a refused line of a URI list becomes a
// comment line, a refused Netscape URL blank text (no address at all).
void keep_file_uris_only(GtkSelectionData* data) {
  int length = gtk_selection_data_get_length(data);
  auto* bytes = const_cast<guchar*>(gtk_selection_data_get_data(data));
  if (!bytes || length <= 0) return;
  gchar* target = gdk_atom_name(gtk_selection_data_get_target(data));
  std::string_view name = target ? target : "";
  auto* text = reinterpret_cast<char*>(bytes);
  if (name == "text/uri-list") {
    for (int start = 0; start < length;) {
      int end = start;
      while (end < length && text[end] != '\n') ++end;
      int first = start;
      while (first < end && g_ascii_isspace(text[first])) ++first;
      std::string_view line(text + first, static_cast<size_t>(end - first));
      if (!line.empty() && line.front() != '#' && !droppable_uri(line)) std::fill(text + first, text + end, '#');
      start = end + 1;
    }
  } else if (name == "_NETSCAPE_URL" || name == "text/x-moz-url") {
    if (!droppable_uri(std::string_view(text, static_cast<size_t>(length)))) std::fill(text, text + length, ' ');
  }
  g_free(target);
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                           gpointer) {
  if (!data) return;
  keep_file_uris_only(data);
  Window* w = drag_window(widget);
  if (!w) return;
  char** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  w->drag.paths.clear();
  for (char** u = uris; *u; ++u) {
    if (char* path = g_filename_from_uri(*u, nullptr, nullptr)) {
      // File names are bytes; the page gets them repaired as the asset scan does.
      w->drag.paths.push_back(lossy_utf8(path));
      g_free(path);
    }
  }
  g_strfreev(uris);
  if (w->drag.drop_waiting) {
    w->drag.drop_waiting = false;
    emit_drag(*w, "drop");
    w->drag.paths.clear();
  }
}

void on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer) {
  Window* w = drag_window(widget);
  if (!w) return;
  // GTK sends a leave just before a drop; only a leave without one counts.
  w->drag.leave_pending = true;
  post_to_main([label = w->label] {
    if (!backend_running()) return;
    Window* w = backend().find(label);
    if (!w || !w->drag.leave_pending) return;
    w->drag.leave_pending = false;
    w->drag.active = false;
    w->drag.paths.clear();
    emit_drag(*w, "leave");
  });
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext*, gint x, gint y, guint, gpointer) {
  Window* w = drag_window(widget);
  if (!w) return FALSE;
  drag_at(*w, x, y);
  w->drag.leave_pending = false;
  w->drag.active = false;
  if (w->drag.paths.empty()) {
    w->drag.drop_waiting = true;
  } else {
    emit_drag(*w, "drop");
    w->drag.paths.clear();
  }
  return FALSE;
}

void add_script(WebKitUserContentManager* content, const std::string& source, const char* world) {
  static const char* const allow[] = {"brindlex://localhost/*", nullptr};
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allow, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// Window changes requested from inside a page's own call run after the call
// returns, never while WebKit is still delivering it.
void later_by_label(std::string label, void (*action)(GtkWidget*)) {
  post_to_main([label = std::move(label), action] {
    if (!backend_running()) return;
    if (Window* w = backend().find(label)) action(w->window);
  });
}

}  // namespace

Window* Backend::find(std::string_view label) {
  for (auto& w : windows)
    if (w->label == label) return w.get();
  return nullptr;
}

Window* Backend::find_view(WebKitWebView* view) {
  for (auto& w : windows)
    if (w->view == view) return w.get();
  return nullptr;
}

Window* Backend::find_content(WebKitUserContentManager* content) {
  for (auto& w : windows)
    if (w->content == content) return w.get();
  return nullptr;
}

Window* Backend::open_window(const WindowConfig& wc, std::string& error) {
  if (wc.label.empty() || find(wc.label)) {
    error = fmt::format("a window labelled `{}` already exists", wc.label);
    return nullptr;
  }
  auto w = std::make_unique<Window>();
  w->label = wc.label;
  w->owner = wc.owner;
  GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(toplevel);
  gtk_window_set_title(win, wc.title.c_str());
  gtk_window_set_default_size(win, wc.width, wc.height);
  if (wc.min_width > 0 || wc.min_height > 0) {
    GdkGeometry geo{};
    geo.min_width = wc.min_width;
    geo.min_height = wc.min_height;
    gtk_window_set_geometry_hints(win, nullptr, &geo, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(win, wc.resizable);
  gtk_window_set_decorated(win, wc.decorations);
  if (wc.x && wc.y) gtk_window_move(win, *wc.x, *wc.y);

  w->content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(w->content, kMessageHandler, kBridgeWorld);
  g_signal_connect(w->content, "script-message-with-reply-received::brindlex", G_CALLBACK(handle_script_message),
                   nullptr);
  add_script(w->content, bridge_world_script(options.invoke_key), kBridgeWorld);
  add_script(w->content, bridge_page_script(wc.label, options.os_name), nullptr);

  WebKitSettings* settings = webkit_settings_new();
  test_configure_settings(settings);
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         w->content, "settings", settings, "is-controlled-by-automation",
                                         automation_started ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(w->view, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                   nullptr);
  g_signal_connect(w->view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  // The page shows its own menus; the engine's (Back, Reload, …) never appears.
  g_signal_connect(w->view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                  gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  // The view itself asks to go (WebDriver closing it, or the page's window.close()).
  g_signal_connect(w->view, "close", G_CALLBACK(+[](WebKitWebView* view, gpointer) {
                     if (!backend_running()) return;
                     if (Window* w = backend().find_view(view)) backend().destroy(w->label);
                   }),
                   nullptr);
  g_signal_connect(w->view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(w->view, "drag-data-received", G_CALLBACK(on_drag_data_received), nullptr);
  g_signal_connect(w->view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
  g_signal_connect(w->view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  gtk_container_add(GTK_CONTAINER(toplevel), GTK_WIDGET(w->view));

  g_signal_connect(toplevel, "delete-event", G_CALLBACK(on_delete), nullptr);
  g_signal_connect(toplevel, "configure-event", G_CALLBACK(on_configure), nullptr);
  g_signal_connect(toplevel, "destroy", G_CALLBACK(+[](GtkWidget* t, gpointer) {
                     if (backend_running()) backend().forget(t);
                   }),
                   nullptr);
  w->window = toplevel;

  std::string page = wc.url;
  while (!page.empty() && page.front() == '/') page.erase(0, 1);
  webkit_web_view_load_uri(w->view, (std::string(kAppOrigin) + "/" + page).c_str());

  Window* raw = w.get();
  windows.push_back(std::move(w));
  if (wc.visible) {
    gtk_widget_show_all(toplevel);
    if (wc.focus) gtk_window_present(win);
  }
  return raw;
}

void Backend::forget(GtkWidget* toplevel) {
  auto it = std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w->window == toplevel; });
  if (it == windows.end()) return;
  const std::string label = (*it)->label;
  events.clear_window(label);
  g_object_unref((*it)->content);
  windows.erase(it);
  if (!on_main_thread()) return;  // the run has ended: every window goes anyway
  std::vector<std::string> owned;
  for (const auto& w : windows)
    if (w->owner == label) owned.push_back(w->label);
  // Each of these comes back through here and leaves the list.
  for (const auto& l : owned)
    if (Window* w = find(l)) gtk_widget_destroy(w->window);
  deliver_event({}, kDestroyedEvent, fmt::format("{{\"label\":{}}}", json::quoted(label)));
  // The application ends with its last window.
  if (windows.empty()) gtk_main_quit();
}

bool Backend::has_window(std::string_view label) { return find(label) != nullptr; }

std::optional<double> Backend::scale_factor(std::string_view label) {
  Window* w = find(label);
  if (!w) return std::nullopt;
  return static_cast<double>(gtk_widget_get_scale_factor(w->window));
}

std::optional<PhysicalPosition> Backend::outer_position(std::string_view label) {
  Window* w = find(label);
  if (!w) return std::nullopt;
  int scale = gtk_widget_get_scale_factor(w->window);
  int x = 0, y = 0;
  if (GdkWindow* gw = gtk_widget_get_window(w->window)) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gw, &frame);
    x = frame.x;
    y = frame.y;
  } else {
    gtk_window_get_position(GTK_WINDOW(w->window), &x, &y);
  }
  return PhysicalPosition{x * scale, y * scale};
}

std::optional<PhysicalSize> Backend::inner_size(std::string_view label) {
  Window* w = find(label);
  if (!w) return std::nullopt;
  int scale = gtk_widget_get_scale_factor(w->window);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
  return PhysicalSize{width * scale, height * scale};
}

std::optional<PhysicalSize> Backend::outer_size(std::string_view label) {
  Window* w = find(label);
  if (!w) return std::nullopt;
  int scale = gtk_widget_get_scale_factor(w->window);
  if (GdkWindow* gw = gtk_widget_get_window(w->window)) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gw, &frame);
    return PhysicalSize{frame.width * scale, frame.height * scale};
  }
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
  return PhysicalSize{width * scale, height * scale};
}

std::optional<std::string> Backend::title(std::string_view label) {
  Window* w = find(label);
  if (!w) return std::nullopt;
  const char* t = gtk_window_get_title(GTK_WINDOW(w->window));
  return std::string(t ? t : "");
}

bool Backend::request_close(std::string_view label) {
  if (!find(label)) return false;
  later_by_label(std::string(label), [](GtkWidget* t) { gtk_window_close(GTK_WINDOW(t)); });
  return true;
}

bool Backend::destroy(std::string_view label) {
  if (!find(label)) return false;
  later_by_label(std::string(label), [](GtkWidget* t) { gtk_widget_destroy(t); });
  return true;
}

}  // namespace bx::fw::gtk
