/*
 * Keeps byte buffers under numeric handles until they are taken or released, with a cap on their
 * total size. Each change to the map updates total_ under the same lock, so the two agree.
 */
#include "common/staged_bytes.h"

#include <fmt/format.h>

namespace bx {

uint64_t StagedBytes::put(std::vector<uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  // total_ never passes cap_, so this difference cannot wrap, as a sum with a huge size could.
  // Filling the cap exactly is allowed.
  if (bytes.size() > cap_ - total_)
    throw StagedBytesError(
        fmt::format("The core holds {} MiB of encoded pages not yet written, and {} MiB more would pass its limit of "
                    "{} MiB: export fewer pages at once or at a smaller scale",
                    total_ >> 20, bytes.size() >> 20, cap_ >> 20));
  // Handles count up and are not reused, so an old one cannot reach later bytes.
  const uint64_t handle = next_++;
  total_ += bytes.size();
  held_.emplace(handle, std::move(bytes));
  return handle;
}

std::optional<std::vector<uint8_t>> StagedBytes::take(uint64_t handle) {
  std::lock_guard lock(mutex_);
  auto it = held_.find(handle);
  if (it == held_.end()) return std::nullopt;
  std::vector<uint8_t> bytes = std::move(it->second);
  held_.erase(it);
  total_ -= bytes.size();
  return bytes;
}

size_t StagedBytes::release(std::span<const uint64_t> handles) {
  std::vector<std::vector<uint8_t>> gone;  // freed outside the lock
  {
    std::lock_guard lock(mutex_);
    for (uint64_t h : handles) {
      auto it = held_.find(h);
      // Unknown and repeated handles are skipped and not counted.
      if (it == held_.end()) continue;
      total_ -= it->second.size();
      gone.push_back(std::move(it->second));
      held_.erase(it);
    }
  }
  return gone.size();
}

uint64_t StagedBytes::total() const {
  std::lock_guard lock(mutex_);
  return total_;
}

StagedBytes& staged_bytes() {
  static StagedBytes store;
  return store;
}

}  // namespace bx
