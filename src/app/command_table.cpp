// The program's command table: every command the pages may call, its class
// and the module that owns its body. Names match byte for byte.
#include "app/app_info.h"
#include "app/preview_window.h"
#include "app/recovery_store.h"
#include "app/router.h"
#include "asset_manager/commands.h"
#include "exporter/commands.h"
#include "zorv_crypto/commands.h"

namespace bx {

namespace {
using enum CommandClass;

// Each row joins the name a page calls, its class, a text and the function that does the work. The
// compiler checks the function but not the name, so a misspelled name still builds. The text is
// empty for every inline_call and synchronous row and for some task rows. The using enum above
// allows the bare class names. To add a command, declare its function in one of the included
// headers and add a row; the array takes its size from the rows, so no count needs changing.
const CommandSpec kTable[] = {
    {"get_app_info", inline_call, "", get_app_info},
    {"keyring_get_secret", inline_call, "", keyring_get_secret},
    {"keyring_store_secret", inline_call, "", keyring_store_secret},
    {"keyring_delete_secret", inline_call, "", keyring_delete_secret},
    {"load_zorv_file", task, "Load", zorv::load_zorv_file},
    {"inspect_zorv_header", task, "Inspect", zorv::inspect_zorv_header},
    {"save_zorv_file", task, "Save", zorv::save_zorv_file},
    {"pick_open_zorv_path", task, "", assets::pick_open_zorv_path},
    {"pick_save_zorv_path", task, "", assets::pick_save_zorv_path},
    {"scan_asset_folder", task, "Asset scan", scan_asset_folder},
    {"read_asset_full", task, "Asset read", read_asset_full},
    {"start_asset_watcher", synchronous, "", start_asset_watcher},
    {"stop_asset_watcher", synchronous, "", stop_asset_watcher},
    {"resolve_asset_folder_path", synchronous, "", resolve_asset_folder_path},
    {"pick_asset_folder", task, "", pick_asset_folder},
    {"check_export_conflicts", task, "Conflict check", check_export_conflicts},
    {"export_pdf_from_images", task, "PDF export", export_pdf_from_images},
    {"export_webtoon_slices", task, "Webtoon export", export_webtoon_slices},
    {"write_exported_image", task, "Write", write_exported_image},
    {"pick_export_folder", task, "Dialog", pick_export_folder},
    {"encode_export_page", task, "Encode", encode_export_page},
    {"release_staged_bytes", task, "", release_staged_bytes},
    {"open_live_preview_window", task, "", open_live_preview_window},
    {"close_live_preview_window", task, "", close_live_preview_window},
    {"write_recovery_snapshot", task, "", write_recovery_snapshot},
    {"read_recovery_snapshot", task, "", read_recovery_snapshot},
    {"write_recovery_marker", task, "", write_recovery_marker},
    {"read_recovery_marker", task, "", read_recovery_marker},
    {"clear_recovery_snapshot", task, "", clear_recovery_snapshot},
};
}  // namespace

// The span copies nothing. It points at an array that lives as long as the program, so callers may
// keep it, and its length follows the table.
std::span<const CommandSpec> command_table() { return kTable; }

}  // namespace bx
