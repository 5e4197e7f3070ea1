#pragma once
// Entry into the platform backend: opens the configured windows, serves the
// embedded resources, carries page calls to the command handler and runs the
// native event loop until the application quits.
#include <optional>
#include <string>

#include "framework/app_config.h"
#include "framework/invocation.h"

namespace bx::fw {

struct RunOptions {
  std::string invoke_key;  // Z85 text the bridge script presents with every call
  std::string os_name;     // reported to the pages
};

// Returns nullopt after a normal quit, or the reason running failed.
std::optional<std::string> run_application(const AppConfig& config, CommandHandler handler, const RunOptions& options);

}  // namespace bx::fw
