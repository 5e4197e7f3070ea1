// The program's command table: every command the pages may call, its class
// and the module that owns its body. Names match byte for byte.
#include "app/app_info.h"
#include "app/router.h"
#include "exporter/commands.h"

namespace bx {

namespace {
using enum CommandClass;

const CommandSpec kTable[] = {
    {"get_app_info", inline_call, "", get_app_info},
    {"keyring_get_secret", inline_call, "", keyring_get_secret},
    {"keyring_store_secret", inline_call, "", keyring_store_secret},
    {"keyring_delete_secret", inline_call, "", keyring_delete_secret},
    {"check_export_conflicts", task, "Conflict check", check_export_conflicts},
    {"export_pdf_from_images", task, "PDF export", export_pdf_from_images},
    {"write_exported_image", task, "Write", write_exported_image},
    {"pick_export_folder", task, "Dialog", pick_export_folder},
};
}  // namespace

std::span<const CommandSpec> command_table() { return kTable; }

}  // namespace bx
