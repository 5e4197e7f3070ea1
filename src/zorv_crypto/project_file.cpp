/*
 * Reads, inspects and saves project files, turning each FileError into a ContainerError whose text
 * names the step that failed.
 */
#include "zorv_crypto/project_file.h"

#include <fmt/format.h>

namespace bx::zorv {

Bytes read_zorv_file(const std::string& path) {
  try {
    return read_whole_file(path);
  } catch (const FileError& e) {
    throw ContainerError(fmt::format("Failed reading .zorv file: {}", e.what()));
  }
}

ContainerInfo run_zorv_inspect(const std::string& path) { return parse_container_header(read_zorv_file(path).span()); }

bool run_zorv_save(const SaveRequest& request, const RandomFill& random) {
  // Sealing comes first: a bad level, secret or document touches nothing on disk.
  const std::string bytes = seal_container(
      {request.json_payload, request.security_level, request.is_archive, request.password, request.owner_key}, random);
  const std::string path(request.path);
  // Folders are created inside the callback, under the path's lock, so a save that loses to a
  // later arrival leaves no folders behind. The two try blocks are separate so that the answer
  // tells a folder failure from a write failure.
  return land_in_arrival_order(path, request.arrival, [&] {
    try {
      create_parent_dirs(path);
    } catch (const FileError& e) {
      throw ContainerError(fmt::format("Failed creating parent dir: {}", e.what()));
    }
    try {
      replace_file(path, bytes);
    } catch (const FileError& e) {
      throw ContainerError(fmt::format("Failed writing .zorv file: {}", e.what()));
    }
  });
}

}  // namespace bx::zorv
