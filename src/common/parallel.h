#pragma once
// Runs independent jobs on a few short-lived threads. Export bodies already
// run on a pool worker; the decode and image work inside one export is what
// spreads out here.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace bx {

inline unsigned worker_count(size_t jobs) {
  unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<size_t>({jobs, hw, 16}));
}

// Calls fn(i) for i in [0, n); jobs are taken in increasing order. fn must
// not throw (jobs record their own failures).
template <typename Fn>
void parallel_for(size_t n, Fn&& fn, unsigned threads = 0) {
  if (n == 0) return;
  if (threads == 0) threads = worker_count(n);
  if (threads <= 1) {
    for (size_t i = 0; i < n; ++i) fn(i);
    return;
  }
  std::atomic<size_t> next{0};
  auto run = [&] {
    for (size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) fn(i);
  };
  std::vector<std::jthread> pool;
  pool.reserve(threads - 1);
  try {
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(run);
  } catch (const std::system_error&) {
    // Fewer helpers than hoped: the calling thread still finishes every job.
  }
  run();
}

}  // namespace bx
