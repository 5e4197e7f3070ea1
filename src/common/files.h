#pragma once
// The one way the program replaces a file's contents: never a damaged or
// missing file, even when the process dies part-way.
#include <unistd.h>

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace bx {

// An owned file descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(-1); }
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int release() { return std::exchange(fd_, -1); }
  // Closing can report a delayed write error.
  int close() { return ::close(release()); }

 private:
  int fd_;
};

// A file operation the system refused; what() is the system's text for code.
struct FileWriteError : std::runtime_error {
  explicit FileWriteError(int err);
  int code;
};

// Temporary files of a save to `name` are called ".<name>.brindlex-tmp-<12
// letters or digits>" (a long name is shortened and tagged with its hash).
inline constexpr std::string_view kTempMarker = ".brindlex-tmp-";

// Writes `bytes` as the whole contents of the file at `path`.
//
// The bytes go to a temporary file in the target's folder, which is flushed to
// disk and renamed over the target. A symbolic link is followed to its final
// target and stays a link (a dangling one gets its target created). An
// existing target keeps its permissions and, where allowed, its owner; a
// read-only one is refused as writing into it would be. Devices and pipes are
// written into. When the folder refuses the temporary file but the existing
// target is writable, the target is truncated and written in place instead.
// Temporary files that a killed save left for the same target are removed
// first; those of other targets, and any still being written, are left alone.
// Throws FileWriteError.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes);
// The same with the contents given as pieces, one after another (nothing joins them in memory).
void write_file_atomic(const std::filesystem::path& path, std::span<const std::string_view> pieces);

}  // namespace bx
