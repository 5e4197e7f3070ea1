#pragma once
// The bridge's page scripts (src/framework/scripts/*.js), compiled in by the
// resource embedder.
#include <string_view>

namespace bx::fw::scripts {

extern const std::string_view bridge_world;
extern const std::string_view bridge_page;

}  // namespace bx::fw::scripts
