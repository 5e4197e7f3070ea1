#pragma once
// Native events to the pages. Safe to call from any thread.
#include <memory>
#include <string>
#include <string_view>

namespace bx::fw {

// Through the installed platform (platform.h); nowhere without one.
void emit_all(std::string_view event, std::string payload_json);
void emit_to(std::string_view label, std::string_view event, std::string payload_json);

}  // namespace bx::fw
