#pragma once
// Command bodies of the export writers, the conflict check and the export
// folder picker.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command.h"
#include "exporter/export_path.h"

namespace bx {

std::string check_export_conflicts(const CommandCall& call);
std::string export_pdf_from_images(const CommandCall& call);
std::string export_webtoon_slices(const CommandCall& call);
std::string write_exported_image(const CommandCall& call);
std::string pick_export_folder(const CommandCall& call);

namespace exporter {

// JSON array of the names whose path under dir exists, in the given order.
std::string check_conflicts(std::string_view dir, const std::vector<std::string_view>& filenames);

std::string run_image_export(std::string_view dir, std::string_view filename, std::string_view data_base64,
                             ConflictStrategy strategy);

// The chosen folder, or nullopt when the panel was cancelled.
std::optional<std::string> run_folder_pick(const std::optional<std::string>& initial_dir);

}  // namespace exporter
}  // namespace bx
