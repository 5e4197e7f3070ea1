#pragma once
// Maps in the fresh pages of a large buffer on a helper thread while the
// caller does other work, so filling the buffer later does not stall on page
// faults (on some machines these cost as much as the work itself). It only
// populates memory and never writes to it, so the caller may fill the same
// range meanwhile.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <thread>

namespace bx::zorv {

class Prefault {
 public:
  Prefault() = default;
  Prefault(const Prefault&) = delete;
  Prefault& operator=(const Prefault&) = delete;
  ~Prefault() { wait(); }

  // Small ranges are not worth a thread.
  void start(void* begin, size_t length) {
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(begin) + length) & ~(page - 1);
    if (thread_.joinable() || last <= first || last - first < (size_t{8} << 20)) return;
    thread_ = std::thread([first, last] {
      // Kernels without MADV_POPULATE_WRITE refuse it; the pages then fault in as usual.
      (void)::madvise(reinterpret_cast<void*>(first), last - first, kPopulateWrite);
    });
  }
  // Must be called before the buffer is freed or moved.
  void wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
#ifdef MADV_POPULATE_WRITE
  static constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
  static constexpr int kPopulateWrite = 23;
#endif
  std::thread thread_;
};

}  // namespace bx::zorv
