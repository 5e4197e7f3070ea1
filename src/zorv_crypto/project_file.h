#pragma once
// Project files on disk: read whole, their header reported, a document sealed
// and saved in the order the saves arrived. Failures throw ContainerError with
// the answer's text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zorv_crypto/container.h"
#include "zorv_crypto/file_io.h"

namespace bx::zorv {

// The whole file; throws ContainerError("Failed reading .zorv file: …").
Bytes read_zorv_file(const std::string& path);

// The header of the file at `path`; nothing is derived or decrypted.
ContainerInfo run_zorv_inspect(const std::string& path);

struct SaveRequest {
  std::string_view path;
  std::string_view json_payload;
  std::string_view security_level;
  bool is_archive = false;
  const std::optional<std::string>& password;
  const std::optional<std::string>& owner_key;
  // The call's arrival number; a save that arrived later and has already
  // landed on the same file wins over this one (0: no order known).
  uint64_t arrival = 0;
};

// Returns false when a later save to the same file had already landed and
// this one was therefore not written.
bool run_zorv_save(const SaveRequest& request, const RandomFill& random = secure_random);

}  // namespace bx::zorv
