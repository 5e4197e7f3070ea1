#pragma once
// Pieces of start-up, separate so the tests can drive them.
#include <functional>
#include <memory>
#include <string>

#include "framework/app_config.h"

namespace bx {

[[noreturn]] void panic(const std::string& message);
void reopen_closed_std_streams();
// 16 bytes from the system entropy source, in Z85 (20 characters).
std::string fresh_invoke_key();
// Builds the application context on a thread with an 8 MiB stack and waits.
std::unique_ptr<fw::AppConfig> build_context_on_thread(std::function<fw::AppConfig()> builder);

}  // namespace bx
