// The program's command table: every command the pages may call, its class
// and the module that owns its body. Names match byte for byte.
#include "app/app_info.h"
#include "app/router.h"
#include "asset_manager/project_pickers.h"
#include "zorv_crypto/commands.h"

namespace bx {

namespace {
using enum CommandClass;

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
};
}  // namespace

std::span<const CommandSpec> command_table() { return kTable; }

}  // namespace bx
