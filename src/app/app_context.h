#pragma once
// The compiled-in description of the application: package information, the
// main window, the default icon, the permission tables and the embedded
// interface resources. Built once at start-up, read-only afterwards.
#include "framework/app_config.h"

namespace bx {

fw::AppConfig app_context();

// The embedded resources alone (for tests and the scheme handler).
std::span<const fw::Resource> embedded_resources();

}  // namespace bx
