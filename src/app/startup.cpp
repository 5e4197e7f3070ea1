/*
 * Supplies the steps run_app needs around the event loop: usable standard streams, a random key
 * and a context built on its own thread. Failures here are not returned to the caller; they print
 * a message and end the process with status 101.
 */
#include "app/startup.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/z85.h"

namespace bx {

[[noreturn]] void panic(const std::string& message) {
  std::fprintf(stderr, "thread 'main' panicked: %s\n", message.c_str());
  std::fflush(stderr);
  // Skips destructors and exit handlers, which is why stderr is flushed by hand.
  std::_Exit(101);
}

void reopen_closed_std_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // open returns the lowest free number, so with 0 open and 1 closed it yields 1 itself, and
    // there is nothing to duplicate or close.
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
    // May deliver fewer bytes than asked, so each round fills on from got.
    ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      panic(std::string("failed to read the system entropy source: ") + std::strerror(errno));
    }
    got += static_cast<size_t>(n);
  }
  // Z85 takes input in groups of 4 bytes, which 16 satisfies.
  return *z85_encode(bytes);
}

namespace {

struct ContextSlot {
  std::function<fw::AppConfig()> builder;
  std::unique_ptr<fw::AppConfig> context;
};

void* build_app_context(void* arg) {
  auto* slot = static_cast<ContextSlot*>(arg);
  try {
    slot->context = std::make_unique<fw::AppConfig>(slot->builder());
  } catch (...) {
    // An exception must not leave a thread's start function, so it ends the process here.
    std::fputs("the generated application context panicked during creation\n", stderr);
    std::fflush(stderr);
    std::_Exit(101);
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<fw::AppConfig> build_context_on_thread(std::function<fw::AppConfig()> builder) {
  ContextSlot slot{std::move(builder), nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, &build_app_context, &slot);
  pthread_attr_destroy(&attr);
  if (rc != 0) panic("unable to create thread with 8MiB stack");
  // The thread works on slot, which lives on this stack, so it must be joined before returning.
  rc = pthread_join(thread, nullptr);
  if (rc != 0) panic(std::string("failed to join thread: ") + std::strerror(rc));
  return std::move(slot.context);
}

}  // namespace bx
