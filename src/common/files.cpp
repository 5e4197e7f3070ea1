#include "common/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace bx {

namespace fs = std::filesystem;

FileWriteError::FileWriteError(int err) : std::runtime_error(std::strerror(err)), code(err) {}

namespace {

[[noreturn]] void fail(int err) { throw FileWriteError(err); }

// The pieces one after another, as few calls as the kernel allows.
void write_all(int fd, std::span<const std::string_view> pieces) {
  constexpr size_t kBatch = 512;
  std::vector<iovec> iov;
  for (std::string_view piece : pieces)
    if (!piece.empty()) iov.push_back({const_cast<char*>(piece.data()), piece.size()});
  size_t at = 0;
  while (at < iov.size()) {
    const ssize_t n = ::writev(fd, iov.data() + at, static_cast<int>(std::min(iov.size() - at, kBatch)));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    // Past what was written: whole pieces, then into the next one.
    auto left = static_cast<size_t>(n);
    while (at < iov.size() && left >= iov[at].iov_len) left -= iov[at++].iov_len;
    if (left > 0) {
      iov[at].iov_base = static_cast<char*>(iov[at].iov_base) + left;
      iov[at].iov_len -= left;
    }
  }
}

// As many links as the kernel follows in one path before it gives up.
constexpr int kMaxLinks = 40;

// The file a write to `path` lands in: links followed one by one, so that a
// dangling link names the file to create instead of being replaced itself.
fs::path final_target(fs::path p) {
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
      // A new file; a missing folder on the way is reported by the create.
      if (errno == ENOENT) return p;
      fail(errno);
    }
    if (!S_ISLNK(st.st_mode)) return p;
    std::error_code ec;
    fs::path to = fs::read_symlink(p, ec);
    if (ec) fail(ec.value());
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  fail(ELOOP);
}

// The part of a temporary name that ties it to its target. Names too long to
// carry a marker and suffix within the 255-byte limit are cut and tagged with
// a hash of the whole name, so two long names still differ.
std::string temp_stem(const std::string& name) {
  constexpr size_t kMaxStem = 200;
  if (name.size() <= kMaxStem) return name;
  uint64_t h = 0xcbf29ce484222325u;  // FNV-1a: the same in every run
  for (unsigned char c : name) h = (h ^ c) * 0x100000001b3u;
  return fmt::format("{}~{:016x}", name.substr(0, kMaxStem - 17), h);
}

constexpr size_t kSuffixLength = 12;
constexpr std::string_view kSuffixAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string random_suffix() {
  unsigned char raw[kSuffixLength];
  size_t got = 0;
  while (got < sizeof raw) {
    const ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    got += static_cast<size_t>(n);
  }
  std::string s(kSuffixLength, 'A');
  for (size_t i = 0; i < kSuffixLength; ++i) s[i] = kSuffixAlphabet[raw[i] % kSuffixAlphabet.size()];
  return s;
}

bool is_temp_of(std::string_view entry, std::string_view prefix) {
  if (entry.size() != prefix.size() + kSuffixLength || !entry.starts_with(prefix)) return false;
  entry.remove_prefix(prefix.size());
  return entry.find_first_not_of(kSuffixAlphabet) == std::string_view::npos;
}

// A save holds an exclusive lock on its temporary file until it is renamed, so
// a file that can be locked here belongs to a save that died.
void remove_leftovers(const fs::path& dir, std::string_view prefix) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
  if (!d) return;  // an unreadable folder keeps its leftovers; the save goes on
  const int dfd = ::dirfd(d.get());
  while (const dirent* e = ::readdir(d.get())) {
    if (!is_temp_of(e->d_name, prefix)) continue;
    Fd fd(::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat held {};
    struct stat named {};
    if (fd.get() < 0 || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Renamed into place meanwhile, or replaced by another file of that name.
    if (::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino)
      continue;
    ::unlinkat(dfd, e->d_name, 0);
  }
}

// A temporary file that is removed again unless it was renamed into place.
struct Temp {
  fs::path path;
  Fd fd;
  bool renamed = false;
  Temp() = default;
  Temp(const Temp&) = delete;
  Temp& operator=(const Temp&) = delete;
  ~Temp() {
    if (!path.empty() && !renamed) ::unlink(path.c_str());
  }
};

// Creates and locks a fresh temporary file in `out`. Answers 0, or the
// create's errno rather than throwing, so that a refusing folder can be told
// apart from other failures.
int create_temp(const fs::path& dir, const std::string& prefix, mode_t mode, Temp& out) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = dir / (prefix + random_suffix());
    Fd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    // Another save's clean-up may have taken the file before this lock did:
    // it removes it, and another name is tried. Where the file system has no
    // locks, neither side locks and clean-up never removes anything.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd.get(), &held) != 0 || ::lstat(candidate.c_str(), &named) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino)
      continue;
    out.path = std::move(candidate);
    out.fd.reset(fd.release());
    return 0;
  }
  return EEXIST;
}

void write_in_place(const fs::path& target, std::span<const std::string_view> bytes, bool sync) {
  Fd fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) fail(errno);
  write_all(fd.get(), bytes);
  if (sync && ::fsync(fd.get()) != 0) fail(errno);
  if (fd.close() != 0) fail(errno);
}

void fsync_dir(const fs::path& dir) {
  Fd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The rename has happened; a folder that cannot be synced does not undo it.
  if (fd.get() >= 0) ::fsync(fd.get());
}

// The folder will not take a new entry, or not let it replace the old one
// (a sticky folder and another owner's file).
bool folder_refuses(int err) { return err == EACCES || err == EPERM; }

}  // namespace

void write_file_atomic(const fs::path& path, std::string_view bytes) {
  write_file_atomic(path, std::span<const std::string_view>(&bytes, 1));
}

void write_file_atomic(const fs::path& path, std::span<const std::string_view> bytes) {
  const fs::path target = final_target(path);
  const std::string name = target.filename().string();
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) fail(EISDIR);
    // Renaming over a read-only file would succeed; refuse it as writing into
    // it would.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) fail(errno);
    // Devices and pipes cannot be replaced by a file: write into them.
    if (!S_ISREG(st.st_mode)) return write_in_place(target, bytes, false);
  } else if (name.empty()) {
    fail(EISDIR);  // "folder/": what creating it would answer
  }

  const fs::path dir = target.parent_path();
  const std::string prefix = "." + temp_stem(name) + std::string(kTempMarker);
  remove_leftovers(dir, prefix);
  Temp temp;
  if (const int err = create_temp(dir, prefix, exists ? 0600 : 0666, temp)) {
    if (exists && folder_refuses(err)) return write_in_place(target, bytes, true);
    fail(err);
  }
  if (exists) {
    // Owner first: changing it may clear set-id bits that fchmod restores.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) (void)::fchown(temp.fd.get(), st.st_uid, st.st_gid);
    if (::fchmod(temp.fd.get(), st.st_mode & 07777) != 0) fail(errno);
  }
  write_all(temp.fd.get(), bytes);
  if (::fsync(temp.fd.get()) != 0) fail(errno);
  // The lock must outlast the close that reports delayed errors, or another
  // save could take the finished file for a leftover before it is renamed.
  const Fd lock(::dup(temp.fd.get()));
  if (lock.get() < 0) fail(errno);
  if (temp.fd.close() != 0) fail(errno);
  if (::rename(temp.path.c_str(), target.c_str()) != 0) {
    const int err = errno;
    if (!exists || !folder_refuses(err)) fail(err);
    return write_in_place(target, bytes, true);
  }
  temp.renamed = true;
  fsync_dir(dir);
}

}  // namespace bx
