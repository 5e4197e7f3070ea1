#pragma once

namespace bx {

// The whole life of the native core: configures the framework, builds the
// application context and runs the event loop. Returns the process status.
int run_app();

}  // namespace bx
