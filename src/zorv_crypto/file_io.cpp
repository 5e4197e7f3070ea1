#include "zorv_crypto/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "zorv_crypto/prefault.h"

namespace bx::zorv {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail_errno(int err) { throw FileError(std::strerror(err)); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closing can report a delayed write error.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

void write_all(int fd, std::string_view bytes) {
  constexpr size_t kStep = size_t{1} << 30;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), kStep));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_errno(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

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

namespace {

std::string resolved_target(const std::string& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec);
  if (ec) return path;
  fs::path real = fs::weakly_canonical(abs, ec);
  return ec ? abs.string() : real.string();
}

void fsync_dir(const fs::path& dir) {
  Fd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The rename has happened; a folder that cannot be synced does not undo it.
  if (fd.get() >= 0) ::fsync(fd.get());
}

std::atomic<uint64_t> g_temp_counter{0};

}  // namespace

void replace_file(const std::string& path, std::string_view bytes) {
  const fs::path target = resolved_target(path);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) fail_errno(EISDIR);
    // Replacing a read-only file by rename would succeed; keep refusing it as
    // writing into it would.
    if (::access(target.c_str(), W_OK) != 0) fail_errno(errno);
    if (!S_ISREG(st.st_mode)) {
      // Devices and pipes cannot be replaced by a file: write into them.
      Fd fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
      if (fd.get() < 0) fail_errno(errno);
      write_all(fd.get(), bytes);
      if (fd.close() != 0) fail_errno(errno);
      return;
    }
  }

  const fs::path dir = target.parent_path();
  std::string stem = target.filename().string().substr(0, 96);
  fs::path temp;
  int raw = -1;
  for (int attempt = 0; raw < 0; ++attempt) {
    temp = dir / fmt::format(".{}.{}-{}.tmp", stem, ::getpid(), g_temp_counter.fetch_add(1));
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
    if (raw < 0 && (errno != EEXIST || attempt > 100)) fail_errno(errno);
  }
  Fd fd(raw);
  try {
    if (exists) {
      // Owner first: changing it may clear set-id bits that fchmod restores.
      if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) (void)::fchown(fd.get(), st.st_uid, st.st_gid);
      if (::fchmod(fd.get(), st.st_mode & 07777) != 0) fail_errno(errno);
    }
    write_all(fd.get(), bytes);
    if (::fsync(fd.get()) != 0) fail_errno(errno);
    if (fd.close() != 0) fail_errno(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) fail_errno(errno);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  fsync_dir(dir);
}

namespace {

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
