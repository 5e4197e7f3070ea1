#pragma once
// Command bodies of the export writers, the conflict check and the export
// folder picker, and the JSON of what the writers answer.
#include <string>

#include "common/command.h"
#include "exporter/export_path.h"

namespace bx {

std::string check_export_conflicts(const CommandCall& call);
std::string export_pdf_from_images(const CommandCall& call);
std::string export_webtoon_slices(const CommandCall& call);
std::string write_exported_image(const CommandCall& call);
std::string pick_export_folder(const CommandCall& call);
// A page's RGBA pixels encoded and kept in the core: {"staged": handle, "size": bytes}.
std::string encode_export_page(const CommandCall& call);
// Lets a failed run's staged pages go: {"released": how many were there}.
std::string release_staged_bytes(const CommandCall& call);

namespace exporter {

// {"path": …, "skipped": …}
std::string export_result_json(const ExportResult& result);

}  // namespace exporter
}  // namespace bx
