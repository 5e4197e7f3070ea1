#pragma once
// The container commands: open a project file, report its header, seal and
// save a project document. The bodies read their arguments, call the project
// file operations and answer their results as JSON, a ContainerError as its
// text.
#include <optional>
#include <string>
#include <vector>

#include "common/command.h"
#include "zorv_crypto/container.h"
#include "zorv_crypto/project_file.h"

namespace bx::zorv {

// {"securityLevel":…,"isArchive":…}
std::string to_json(const ContainerInfo& info);

// The LoadedContainer record as JSON: {"jsonPayload","securityLevel","isArchive"},
// the document escaped into the answer as it is decompressed, or, given
// `texts`, put there as it is with {"$text": n} in its place. Throws
// ContainerError.
std::string run_zorv_load(const std::string& path, const std::optional<std::string>& password,
                          const std::optional<std::string>& owner_key, std::vector<std::string>* texts = nullptr);

// Command bodies for the router.
std::string load_zorv_file(const CommandCall& call);
std::string inspect_zorv_header(const CommandCall& call);
std::string save_zorv_file(const CommandCall& call);

}  // namespace bx::zorv
