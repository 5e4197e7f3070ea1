/*
 * Builds the list of framework commands that pages may call and the URL patterns for the link
 * opener. Each group of names is turned into full command strings in one vector, which then moves
 * into a single grant shared by both windows.
 */
#include "app/permissions.h"

#include <initializer_list>
#include <string>

namespace bx {
namespace {

// Appends to what is already there, so group "app" with "version" adds "plugin:app|version". The
// names are not checked here, so a misspelled one is added like the rest.
void add_group(std::vector<std::string>& out, const char* group, std::initializer_list<const char*> cmds) {
  for (const char* c : cmds) out.push_back(std::string("plugin:") + group + "|" + c);
}

}  // namespace

fw::PermissionTable permission_tables() {
  std::vector<std::string> cmds;
  add_group(cmds, "app",
            {"version", "name", "identifier", "bundle_type", "supports_multiple_windows", "framework_version",
             "register_listener", "remove_listener"});
  add_group(cmds, "event", {"emit", "emit_to", "listen", "unlisten"});
  add_group(cmds, "image", {"from_bytes", "from_path", "new", "rgba", "size"});
  add_group(cmds, "menu",
            {"new",
             "append",
             "prepend",
             "insert",
             "remove",
             "remove_at",
             "items",
             "get",
             "popup",
             "create_default",
             "set_as_app_menu",
             "set_as_window_menu",
             "set_as_help_menu_for_nsapp",
             "text",
             "set_text",
             "is_enabled",
             "set_enabled",
             "set_accelerator",
             "is_checked",
             "set_checked",
             "set_icon",
             "set_as_windows_menu_for_nsapp"});
  add_group(cmds, "opener", {"open_url", "reveal_item_in_dir"});
  add_group(cmds, "path",
            {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"});
  add_group(cmds, "resources", {"close"});
  // Names such as "new" and "set_icon" also occur in other groups. The group prefix keeps them
  // apart, so granting one in menu does not grant it in tray.
  add_group(cmds, "tray",
            {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
             "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click", "set_icon_with_as_template"});
  add_group(cmds, "webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"});
  add_group(cmds, "window",
            {"inner_position",
             "outer_position",
             "inner_size",
             "outer_size",
             "scale_factor",
             "current_monitor",
             "primary_monitor",
             "available_monitors",
             "monitor_from_point",
             "cursor_position",
             "title",
             "theme",
             "is_focused",
             "is_visible",
             "is_maximized",
             "is_minimized",
             "is_fullscreen",
             "is_decorated",
             "is_resizable",
             "is_enabled",
             "is_always_on_top",
             "is_closable",
             "is_maximizable",
             "is_minimizable",
             "get_all_windows",
             "internal_toggle_maximize",
             "close",
             "destroy",
             "platform_window_id",
             "platform_display_id"});

  fw::PermissionTable table;
  // Must stay after the last add_group, because the move hands the strings over. Both labels get
  // the same list, so a command added for the editor is open to the preview as well. "main" has to
  // match the window label set in app_context().
  table.grants.push_back({{"main", "live-preview"}, std::move(cmds)});
  // Granting open_url is a separate step from this list, which limits the addresses by scheme. A
  // file: URL, for example, fits none of the four patterns.
  table.opener_url_scope = {"mailto:*", "tel:*", "http://*", "https://*"};
  return table;
}

}  // namespace bx
