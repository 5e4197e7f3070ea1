#pragma once
// Bytes a command made and kept in the core for a later command to take, so
// that they need not travel to the page and back (an export's encoded pages).
// The page holds only the handle; a writer takes the bytes by {"$staged": n}.
// Thread-safe: commands run on the pool at once.
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace bx {

struct StagedBytesError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class StagedBytes {
 public:
  // Every export's pages together; more would mean pages nobody takes.
  static constexpr uint64_t kDefaultCap = 2ull << 30;

  explicit StagedBytes(uint64_t cap = kDefaultCap) : cap_(cap) {}

  // Keeps the bytes and answers their handle (never 0). Throws StagedBytesError
  // when they would take the total past the cap.
  uint64_t put(std::vector<uint8_t> bytes);
  // The bytes of a handle, out of the store: a handle is taken once.
  std::optional<std::vector<uint8_t>> take(uint64_t handle);
  // Lets the handles' bytes go; answers how many were there.
  size_t release(std::span<const uint64_t> handles);

  uint64_t total() const;
  uint64_t cap() const { return cap_; }

 private:
  const uint64_t cap_;
  mutable std::mutex mutex_;
  std::unordered_map<uint64_t, std::vector<uint8_t>> held_;
  uint64_t total_ = 0;
  uint64_t next_ = 1;
};

// The process's store, the one the commands and Args use.
StagedBytes& staged_bytes();

}  // namespace bx
