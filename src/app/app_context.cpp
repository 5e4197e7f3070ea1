/*
 * Assembles the start-up configuration from the app_info.h constants, the permission tables and
 * the generated resource data.
 */
#include "app/app_context.h"

#include "app/app_info.h"
#include "app/permissions.h"

namespace bx::generated {
extern const bx::fw::Resource resources[];
extern const std::size_t resource_count;
extern const std::span<const uint8_t> window_icon_rgba;
}  // namespace bx::generated

namespace bx {

// The array is declared without a size, so its count has to come from the generated code too.
std::span<const fw::Resource> embedded_resources() { return {generated::resources, generated::resource_count}; }

fw::AppConfig app_context() {
  fw::AppConfig cfg;
  cfg.package = {kProductName, kProductVersion, "Brindlex — Minimalist Manga & Comic Page Layout Studio",
                 kAppIdentifier, "The Brindlex developers"};

  fw::WindowConfig main;
  // permission_tables() grants commands to this label and the preview names it as owner, so all
  // three must change together.
  main.label = "main";
  main.url = "index.html";
  main.title = "Brindlex";
  main.width = 1440;
  main.height = 900;
  main.min_width = 1024;
  main.min_height = 680;
  cfg.windows.push_back(std::move(main));

  cfg.default_icon = {32, 32, generated::window_icon_rgba};
  cfg.permissions = permission_tables();
  cfg.resources = embedded_resources();
  return cfg;
}

}  // namespace bx
