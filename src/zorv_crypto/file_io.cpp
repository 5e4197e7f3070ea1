#include "zorv_crypto/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>

#include "common/files.h"
#include "zorv_crypto/prefault.h"

namespace bx::zorv {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail_errno(int err) { throw FileError(std::strerror(err)); }

}  // namespace

Bytes read_whole_file(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) fail_errno(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail_errno(errno);
  Bytes out;
  auto grow = [&](size_t capacity) {
    std::unique_ptr<uint8_t[]> bigger;
    try {
      bigger = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    } catch (const std::bad_alloc&) {
      fail_errno(ENOMEM);
    }
    if (out.size_) std::memcpy(bigger.get(), out.data_.get(), out.size_);
    out.data_ = std::move(bigger);
    out.capacity_ = capacity;
  };
  // One spare byte shows the end of a regular file without a second buffer.
  grow(S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : 65536);
  // The reads fill the first half; a helper maps in the second meanwhile.
  Prefault prefault;
  prefault.start(out.data_.get() + out.capacity_ / 2, out.capacity_ - out.capacity_ / 2);
  for (;;) {
    if (out.size_ == out.capacity_) {
      prefault.wait();
      grow(out.capacity_ * 2);
    }
    const ssize_t n = ::read(fd.get(), out.data_.get() + out.size_, out.capacity_ - out.size_);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_errno(errno);
    }
    if (n == 0) break;
    out.size_ += static_cast<size_t>(n);
  }
  return out;
}

void create_parent_dirs(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  if (parent.empty()) return;
  // Walk down from the top so each error is the system's own for that folder.
  fs::path current;
  for (const auto& part : parent) {
    current /= part;
    if (part == current.root_path() || part.empty()) continue;
    if (::mkdir(current.c_str(), 0777) == 0) continue;
    const int err = errno;
    // Folders that exist already are fine, also ones we may not write into.
    struct stat st {};
    if (::stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    fail_errno(err);
  }
}

void replace_file(const std::string& path, std::string_view bytes) {
  try {
    write_file_atomic(path, bytes);
  } catch (const FileWriteError& e) {
    throw FileError(e.what());
  }
}

namespace {

std::string resolved_target(const std::string& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec);
  if (ec) return path;
  fs::path real = fs::weakly_canonical(abs, ec);
  return ec ? abs.string() : real.string();
}

// Saves are ordered per file; the slots live as long as the process, one
// small entry per distinct file saved.
struct Slot {
  std::mutex write;
  uint64_t landed = 0;
};

std::mutex g_slots_mutex;
std::map<std::string, std::shared_ptr<Slot>, std::less<>> g_slots;

std::shared_ptr<Slot> slot_for(const std::string& key) {
  std::lock_guard lock(g_slots_mutex);
  auto& slot = g_slots[key];
  if (!slot) slot = std::make_shared<Slot>();
  return slot;
}

}  // namespace

bool land_in_arrival_order(const std::string& path, uint64_t arrival, const std::function<void()>& write) {
  const std::shared_ptr<Slot> slot = slot_for(resolved_target(path));
  std::lock_guard lock(slot->write);
  if (arrival != 0 && arrival < slot->landed) return false;
  write();
  slot->landed = std::max(slot->landed, arrival);
  return true;
}

}  // namespace bx::zorv
