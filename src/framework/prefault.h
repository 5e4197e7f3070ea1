#pragma once
// Has the kernel map the fresh pages of a buffer ahead of a reader that
// fills it in order, on helper threads: taking a fresh page (zeroed and
// mapped by the kernel) costs more here than the bytes put in it, and
// several threads take them at once. The buffer's content is left alone.
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace bx::fw::bulk {

class Prefault {
 public:
  static constexpr size_t kStep = size_t{8} << 20;

  // Maps [begin, begin + length) at most `ahead` bytes beyond what
  // progress() reported; nothing for buffers too small to gain.
  Prefault(void* begin, size_t length, size_t ahead = SIZE_MAX)
      : begin_(static_cast<char*>(begin)), length_(length), ahead_(ahead) {
    if (!begin_ || length_ < 4 * kStep) return;
    for (auto& t : helpers_) t = std::thread([this] { run(); });
  }
  ~Prefault() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : helpers_)
      if (t.joinable()) t.join();
  }
  Prefault(const Prefault&) = delete;
  Prefault& operator=(const Prefault&) = delete;

  void progress(size_t done) {
    if (!helpers_[0].joinable()) return;
    {
      std::lock_guard lock(mutex_);
      done_ = done;
    }
    wake_.notify_all();
  }

 private:
  void run() {
    for (;;) {
      size_t at = next_.fetch_add(kStep);
      if (at >= length_) return;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || at < done_ + std::min(ahead_, length_); });
        if (stop_) return;
      }
      auto first = reinterpret_cast<uintptr_t>(begin_ + at) & ~uintptr_t{4095};
      auto last = reinterpret_cast<uintptr_t>(begin_ + std::min(length_, at + kStep));
      // Kernels before 5.14 know no MADV_POPULATE_WRITE: the reader then takes the pages itself.
      if (madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) != 0) return;
    }
  }

  char* begin_;
  size_t length_, ahead_;
  std::atomic<size_t> next_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  size_t done_ = 0;
  bool stop_ = false;
  std::thread helpers_[3];
};

}  // namespace bx::fw::bulk
