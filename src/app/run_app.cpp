/*
 * Takes the program from start to exit in a fixed order: standard streams, signal handling,
 * command router, context, event loop, then a wait for tasks still running.
 */
#include "app/run_app.h"

#include <csignal>
#include <memory>
#include <string>

#include "app/app_context.h"
#include "app/router.h"
#include "app/startup.h"
#include "framework/runtime.h"

namespace bx {

int run_app() {
  // Comes first, before other code can open a file that would land on descriptor 0, 1 or 2.
  reopen_closed_std_streams();
  // Writing to a closed pipe now fails with EPIPE instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);

  fw::RunOptions options;
  options.invoke_key = fresh_invoke_key();
  options.os_name = BX_TARGET_OS;

  Router router(command_table());
  fw::CommandHandler handler = [&router](fw::Invocation& inv) { return router.dispatch_command(inv); };

  std::unique_ptr<fw::AppConfig> context = build_context_on_thread(app_context);

  if (auto err = fw::run_application(*context, handler, options)) panic("error while running the application: " + *err);
  router.drain();
  return 0;
}

}  // namespace bx
