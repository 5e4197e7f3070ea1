#pragma once
// Where an export writer puts a file when a file of that name may already
// exist, and the small file helpers the writers share.
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_input.h"
#include "common/text.h"

namespace bx::exporter {

// A failure of an export whose text is the whole answer.
struct ExportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What a writer of one file did: where the file went, or, when it was
// skipped, the target that already existed.
struct ExportResult {
  std::filesystem::path path;
  bool skipped = false;
};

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

// The names whose path under dir exists, in the given order.
std::vector<std::string_view> existing_names(std::string_view dir, const std::vector<std::string_view>& filenames);

// Path as text, invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& p);

// Creates the folder and its missing parents; throws ExportError("Create dir failed: …").
void create_export_dir(std::string_view dir);

// Where a writer of one file to `filename` in `dir` puts it: the folder made
// first, then the conflict strategy applied. Throws ExportError ("Too many
// colliding filenames", or the folder's failure).
Resolution prepare_export(std::string_view dir, std::string_view filename, ConflictStrategy strategy);

// A file's bytes as a command got them: the bytes themselves, or its Base64
// decoded into `decoded`. Throws ExportError("Base64 decode failed: …").
std::span<const uint8_t> input_bytes(const ByteInput& in, std::vector<uint8_t>& decoded);

// Replaces the file's contents as write_file_atomic does; throws ExportError(prefix + system text).
void write_whole_file(const std::filesystem::path& p, std::span<const uint8_t> bytes, std::string_view prefix);
void write_whole_file(const std::filesystem::path& p, std::span<const std::string_view> pieces,
                      std::string_view prefix);

}  // namespace bx::exporter
