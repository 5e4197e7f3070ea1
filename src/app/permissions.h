#pragma once
#include "framework/app_config.h"

namespace bx {

// The grant of framework commands to the app's windows, and the link opener's
// URL scope. Anything not listed is refused for every window.
fw::PermissionTable permission_tables();

}  // namespace bx
