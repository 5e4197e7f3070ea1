#include "app/run_app.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "app/app_context.h"
#include "app/router.h"
#include "app/startup.h"
#include "common/z85.h"
#include "framework/runtime.h"

namespace bx {

[[noreturn]] void panic(const std::string& message) {
  std::fprintf(stderr, "thread 'main' panicked: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

void reopen_closed_std_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
}

std::string fresh_invoke_key() {
  std::array<uint8_t, 16> bytes{};
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      panic(std::string("failed to read the system entropy source: ") + std::strerror(errno));
    }
    got += static_cast<size_t>(n);
  }
  return *z85_encode(bytes);
}

namespace {

struct ContextSlot {
  std::unique_ptr<fw::AppConfig> context;
};

void* build_app_context(void* arg) {
  auto* slot = static_cast<ContextSlot*>(arg);
  try {
    slot->context = std::make_unique<fw::AppConfig>(app_context());
  } catch (...) {
    std::fputs("the generated application context panicked during creation\n", stderr);
    std::fflush(stderr);
    std::_Exit(101);
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<fw::AppConfig> build_context_on_thread() {
  ContextSlot slot;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, &build_app_context, &slot);
  pthread_attr_destroy(&attr);
  if (rc != 0) panic("unable to create thread with 8MiB stack");
  rc = pthread_join(thread, nullptr);
  if (rc != 0) panic(std::string("failed to join thread: ") + std::strerror(rc));
  return std::move(slot.context);
}

int run_app() {
  reopen_closed_std_streams();
  std::signal(SIGPIPE, SIG_IGN);

  fw::RunOptions options;
  options.invoke_key = fresh_invoke_key();
  options.os_name = BX_TARGET_OS;

  Router router(command_table());
  fw::CommandHandler handler = [&router](fw::Invocation& inv) { return router.dispatch_command(inv); };

  std::unique_ptr<fw::AppConfig> context = build_context_on_thread();

  if (auto err = fw::run_application(*context, handler, options))
    panic("error while running the application: " + *err);
  router.drain();
  return 0;
}

}  // namespace bx
