#pragma once
// Whole-file reading and replacing for project files, and the per-path order
// in which saves land.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace bx::zorv {

// Carries the operating system's description of the failure.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A byte buffer that is not zero-filled before being read into.
class Bytes {
 public:
  std::span<uint8_t> span() { return {data_.get(), size_}; }
  std::span<const uint8_t> span() const { return {data_.get(), size_}; }
  size_t size() const { return size_; }
  void release() {
    data_.reset();
    size_ = capacity_ = 0;
  }

 private:
  friend Bytes read_whole_file(const std::string& path);
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

Bytes read_whole_file(const std::string& path);

// Creates the folder that holds `path` and every missing ancestor (new
// folders get the default permissions). Nothing to do without a parent.
void create_parent_dirs(const std::string& path);

// Replaces the file at `path` with `bytes` as write_file_atomic does (a
// temporary file renamed over the target, links followed); throws FileError.
void replace_file(const std::string& path, std::string_view bytes);

// Runs `write` for a save to `path` that arrived as number `arrival`, under
// that path's lock, unless a save that arrived later has already landed on
// the same file; then it returns false and writes nothing. Arrival 0 means
// "no order known": it always writes. A write that throws has not landed.
bool land_in_arrival_order(const std::string& path, uint64_t arrival, const std::function<void()>& write);

}  // namespace bx::zorv
