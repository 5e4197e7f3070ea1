#pragma once
// Depth-first directory walk that follows symbolic links (the root too),
// has no depth limit, keeps at most `max_open` directory handles open and
// skips what it cannot read, including link loops.
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <string>

namespace bx::assets {

struct WalkOptions {
  size_t max_open = 10;
  // Called for every entry that is not a folder; the stat is of the link's
  // target. When `want_file` is set and answers false for the name, the
  // entry is passed over without a stat.
  std::function<bool(std::string_view name)> want_file;
  std::function<void(const std::string& path, const struct stat& st)> on_file;
  // Called for every folder before it is read, the root included; false
  // passes the folder over.
  std::function<bool(const std::string& path)> on_dir;
  const std::atomic<bool>* cancel = nullptr;
};

// The root must be a folder (following links); otherwise nothing is walked.
void walk_tree(const std::string& root, const WalkOptions& options);

}  // namespace bx::assets
