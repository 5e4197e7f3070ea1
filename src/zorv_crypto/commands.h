#pragma once
// The container commands: open a project file, report its header, seal and
// save a project document. The run_zorv_* bodies do the file work around the
// format operations and throw ContainerError with the answer's text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/command.h"
#include "zorv_crypto/container.h"

namespace bx::zorv {

// The LoadedContainer record as JSON: {"jsonPayload","securityLevel","isArchive"}.
std::string run_zorv_load(const std::string& path, const std::optional<std::string>& password,
                          const std::optional<std::string>& owner_key);

// The ContainerInfo record as JSON; nothing is derived or decrypted.
std::string run_zorv_inspect(const std::string& path);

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

// Command bodies for the router.
std::string load_zorv_file(const CommandCall& call);
std::string inspect_zorv_header(const CommandCall& call);
std::string save_zorv_file(const CommandCall& call);

}  // namespace bx::zorv
