#pragma once
// Where an export writer puts a file when a file of that name may already
// exist, and the small file helpers the writers share.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/text.h"

namespace bx::exporter {

enum class ConflictStrategy { overwrite, skip, auto_number };

// Exact, case-sensitive; every unknown text means overwrite.
ConflictStrategy parse_conflict_strategy(std::string_view text);

inline constexpr uint32_t kAutoNumberLimit = 9999;

struct Resolution {
  enum class Kind { write, skip, too_many } kind = Kind::write;
  std::filesystem::path path;  // write: where to write; skip: the requested target
};

// Metadata query following links; any failure (dangling link, no access) is absent.
bool path_exists(const std::filesystem::path& p);

std::filesystem::path join_path(std::string_view dir, std::string_view name);

Resolution resolve_export_path(std::string_view dir, std::string_view filename, ConflictStrategy strategy);

// Path as text, invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& p);


// {"path": …, "skipped": …}
std::string export_result_json(const std::filesystem::path& p, bool skipped);

// Creates the folder and its missing parents; throws CommandError("Create dir failed: …").
void create_export_dir(std::string_view dir);

// Replaces the file's contents as write_file_atomic does; throws CommandError(prefix + system text).
void write_whole_file(const std::filesystem::path& p, std::span<const uint8_t> bytes, std::string_view prefix);

}  // namespace bx::exporter
