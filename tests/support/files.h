#pragma once
// Scratch folders and whole-file reads and writes for the native tests.
#include <grp.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bx::test {

namespace fs = std::filesystem;

// A fresh folder under the temporary directory, removed with everything in it
// at the end.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "bx-test") {
    std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    // Folders a test made unreadable must be opened again to be removed.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
      if (!it->is_symlink() && it->is_directory()) ::chmod(it->path().c_str(), 0755);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  fs::path operator/(std::string_view rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

// Writes the whole file, making missing parent folders.
inline void write_file(const fs::path& p, std::string_view bytes) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

inline void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
  write_file(p, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The whole file as text; empty when it cannot be read.
inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The whole file as bytes; empty when it cannot be read.
inline std::vector<uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in a folder, sorted.
inline std::vector<std::string> entry_names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct ChildEnd {
  std::string out;  // what the child's function returned
  int status = 0;   // as waitpid reports it
};

// Runs fn in a forked child and answers what it returned, with how the child
// ended. The child has only the calling thread: call command bodies, not the
// router. With `as_ordinary_user`, a child of root first becomes user and
// group 65534 (nobody), so that folder permissions bind it as they bind any
// user; other users stay themselves.
inline ChildEnd run_in_child(const std::function<std::string()>& fn, bool as_ordinary_user = false) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    if (as_ordinary_user && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
         ::setresuid(65534, 65534, 65534) != 0)) {
      out = std::string("cannot become nobody: ") + std::strerror(errno);
    } else {
      try {
        out = fn();
      } catch (const std::exception& e) {
        out = e.what();
      }
    }
    for (size_t done = 0; done < out.size();) {
      const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildEnd end;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    end.out.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  while (::waitpid(pid, &end.status, 0) < 0 && errno == EINTR) {
  }
  return end;
}

// Runs fn with writes past `limit` bytes of one file refused ("File too
// large") instead of ending the process.
template <typename Fn>
auto with_file_size_limit(rlim_t limit, Fn&& fn) {
  struct rlimit old_limit {};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = limit;
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto result = fn();
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  return result;
}

// Runs fn in a child that the kernel kills once it has written `limit` bytes
// of one file (without a core dump).
inline ChildEnd run_killed_mid_write(const std::function<void()>& fn, rlim_t limit = 64 * 1024) {
  return run_in_child([&] {
    struct rlimit core {
      0, 0
    };
    ::setrlimit(RLIMIT_CORE, &core);
    struct rlimit size {
      limit, limit
    };
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::signal(SIGXFSZ, SIG_DFL);
    fn();
    return std::string("finished");
  });
}

// One way a folder can refuse the temporary file of a save, for an ordinary
// user (see run_in_child). As root the folder and its file are root's, the
// folder 0755 (or 01777, sticky: the user may add entries but not replace
// root's); as any other user the folder is the user's own at 0555.
struct RefusingFolderCase {
  const char* label;
  bool sticky;    // only as root
  int file_mode;  // the file already there; -1: none
  bool lands;     // the save writes the file in place; otherwise "Permission denied"
};

inline const std::vector<RefusingFolderCase>& refusing_folder_cases() {
  static const std::vector<RefusingFolderCase> cases = {
      {"writable_file", false, 0666, true},
      {"read_only_file", false, 0444, false},
      {"no_file", false, -1, false},
      {"sticky_folder_and_another_owners_file", true, 0666, true},
  };
  return cases;
}

// Makes `folder` (inside `root`) as the case says, with `file` in it holding
// `old`. False when the case cannot be set up by this user.
inline bool set_up_refusing_folder(const TempDir& root, const fs::path& folder, const fs::path& file,
                                   const RefusingFolderCase& c, std::string_view old) {
  const bool as_root = ::geteuid() == 0;
  if (c.sticky && !as_root) return false;
  ::chmod(root.path().c_str(), 0755);  // the ordinary user must reach the folder
  fs::create_directories(folder);
  if (c.file_mode >= 0) {
    write_file(file, old);
    ::chmod(file.c_str(), static_cast<mode_t>(c.file_mode));
  }
  ::chmod(folder.c_str(), c.sticky ? 01777 : as_root ? 0755 : 0555);
  return true;
}

}  // namespace bx::test
