/*
 * Settles which path an export is written to, and wraps folder creation, Base64 decoding and file
 * writing so that their expected failures surface as ExportError. A writer calls prepare_export
 * first, which makes the folder and then resolves the name; it stops on a skip result, and
 * otherwise passes the resolved path to write_whole_file. Nothing is remembered between calls:
 * what is taken is read from the disk each time.
 */
#include "exporter/export_path.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <new>
#include <optional>
#include <system_error>

#include "common/base64.h"
#include "common/files.h"

namespace bx::exporter {

namespace fs = std::filesystem;

ConflictStrategy parse_conflict_strategy(std::string_view text) {
  if (text == "skip") return ConflictStrategy::skip;
  if (text == "autoNumber") return ConflictStrategy::auto_number;
  return ConflictStrategy::overwrite;
}

bool path_exists(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

fs::path join_path(std::string_view dir, std::string_view name) { return fs::path(dir) / fs::path(name); }

namespace {

// The last named component of a path, the way a path's components read it:
// trailing separators and "." are not names, and ".." or a root has none.
std::optional<std::string> final_name(const std::string& path) {
  std::string_view rest = path;
  // Each round drops trailing slashes and then one "." component: "out/a/./" becomes "out/a/.",
  // then "out/a", and yields "a".
  while (true) {
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (rest.empty()) return std::nullopt;
    size_t slash = rest.rfind('/');
    std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (last == ".") {
      // "a/." names a; a lone "." (or "./") has no name.
      if (slash == std::string_view::npos) return std::nullopt;
      rest = rest.substr(0, slash);
      continue;
    }
    if (last == "..") return std::nullopt;
    return std::string(last);
  }
}

}  // namespace

Resolution resolve_export_path(std::string_view dir, std::string_view filename, ConflictStrategy strategy) {
  fs::path target = join_path(dir, filename);
  if (!path_exists(target)) return {Resolution::Kind::write, target};
  if (strategy == ConflictStrategy::skip) return {Resolution::Kind::skip, target};
  // Overwrite also answers write, with the existing target as the path; the file is replaced only
  // when the writer writes it.
  if (strategy != ConflictStrategy::auto_number) return {Resolution::Kind::write, target};

  // Kept when the target has no final name, as with "..", so the candidates become export_1,
  // export_2 and so on.
  std::string stem = "export";
  std::string ext;
  if (auto name = final_name(target.native())) {
    size_t dot = name->rfind('.');
    // A leading dot belongs to the name: ".cover" becomes ".cover_1". Otherwise the last dot
    // splits, so "page.tar.gz" becomes "page.tar_1.gz".
    if (dot == std::string::npos || dot == 0) {
      stem = *name;
    } else {
      stem = name->substr(0, dot);
      ext = name->substr(dot + 1);
    }
  }
  // The lowest free number wins, so gaps are filled: with page_1.png and page_3.png present,
  // page.png goes to page_2.png.
  for (uint32_t n = 1; n <= kAutoNumberLimit; ++n) {
    std::string candidate = ext.empty() ? fmt::format("{}_{}", stem, n) : fmt::format("{}_{}.{}", stem, n, ext);
    fs::path p = fs::path(dir) / candidate;
    if (!path_exists(p)) return {Resolution::Kind::write, p};
  }
  return {Resolution::Kind::too_many, target};
}

std::string path_text(const fs::path& p) { return lossy_utf8(p.native()); }

std::vector<std::string_view> existing_names(std::string_view dir, const std::vector<std::string_view>& filenames) {
  std::vector<std::string_view> out;
  for (std::string_view name : filenames)
    if (path_exists(join_path(dir, name))) out.push_back(name);
  return out;
}

void create_export_dir(std::string_view dir) {
  if (dir.empty()) return;  // nothing to create: names resolve against the working folder
  std::error_code ec;
  // The error_code overload keeps a failure from leaving as a filesystem_error; a folder that
  // already exists is no error.
  fs::create_directories(fs::path(dir), ec);
  if (ec) throw ExportError(fmt::format("Create dir failed: {}", ec.message()));
}

Resolution prepare_export(std::string_view dir, std::string_view filename, ConflictStrategy strategy) {
  create_export_dir(dir);
  Resolution r = resolve_export_path(dir, filename, strategy);
  if (r.kind == Resolution::Kind::too_many) throw ExportError("Too many colliding filenames");
  return r;
}

void write_whole_file(const fs::path& p, std::span<const uint8_t> bytes, std::string_view prefix) {
  const std::string_view whole(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  write_whole_file(p, std::span<const std::string_view>(&whole, 1), prefix);
}

void write_whole_file(const fs::path& p, std::span<const std::string_view> pieces, std::string_view prefix) {
  try {
    write_file_atomic(p, pieces);
  } catch (const FileWriteError& e) {
    throw ExportError(fmt::format("{}{}", prefix, e.what()));
  }
}

std::span<const uint8_t> input_bytes(const ByteInput& in, std::vector<uint8_t>& decoded) {
  // The result borrows from the input here and from decoded below, so the caller keeps both alive
  // while using it. Raw input leaves decoded untouched.
  if (in.raw) return in.bytes;
  try {
    decoded = decode_base64(in.text);
  } catch (const Base64Error& e) {
    throw ExportError(fmt::format("Base64 decode failed: {}", e.what()));
  } catch (const std::bad_alloc&) {
    throw ExportError("Base64 decode failed: out of memory");
  }
  return decoded;
}

}  // namespace bx::exporter
