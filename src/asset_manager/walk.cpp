/*
 * Walks a tree with an explicit stack of folders instead of recursion, so depth is bounded by
 * memory and not by the call stack. Each turn takes one entry from the top frame: a folder becomes
 * a new frame, another entry goes to on_file, and an exhausted frame is popped. The callbacks
 * decide what is entered or reported.
 */
#include "asset_manager/walk.h"

#include <dirent.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "asset_manager/paths.h"

namespace bx::assets {
namespace {

// One folder on the stack, owning its handle; dev and ino identify it whatever path led there.
// Moving empties the source's handle, so growth of the vector does not close it twice.
struct Frame {
  std::string path;
  dev_t dev;
  ino_t ino;
  DIR* dir = nullptr;  // open handle, or null once its names were read ahead
  std::vector<std::pair<std::string, unsigned char>> rest;
  size_t next = 0;
  ~Frame() {
    if (dir) closedir(dir);
  }
  Frame(std::string p, dev_t d, ino_t i, DIR* h) : path(std::move(p)), dev(d), ino(i), dir(h) {}
  Frame(Frame&& o) noexcept
      : path(std::move(o.path)),
        dev(o.dev),
        ino(o.ino),
        dir(std::exchange(o.dir, nullptr)),
        rest(std::move(o.rest)),
        next(o.next) {}
  Frame(const Frame&) = delete;

  // Reads what is left so the handle can be closed.
  void read_ahead() {
    if (!dir) return;
    while (dirent* e = readdir(dir)) rest.emplace_back(e->d_name, e->d_type);
    closedir(dir);
    dir = nullptr;
  }
  bool next_entry(std::string& name, unsigned char& type) {
    if (dir) {
      dirent* e = readdir(dir);
      if (!e) return false;
      name = e->d_name;
      type = e->d_type;
      return true;
    }
    if (next >= rest.size()) return false;
    name = std::move(rest[next].first);
    type = rest[next].second;
    ++next;
    return true;
  }
};

}  // namespace

void walk_tree(const std::string& root, const WalkOptions& o) {
  struct stat st;
  if (root.empty() || ::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (o.on_dir && !o.on_dir(root)) return;
  DIR* d = opendir(root.c_str());
  if (!d) return;
  std::vector<Frame> stack;
  stack.emplace_back(root, st.st_dev, st.st_ino, d);
  size_t open_handles = 1;

  std::string name;
  unsigned char type = DT_UNKNOWN;
  while (!stack.empty()) {
    if (o.cancel && o.cancel->load(std::memory_order_relaxed)) return;
    Frame& top = stack.back();
    if (!top.next_entry(name, type)) {
      // A frame that was read ahead gave up its handle then and has already been subtracted.
      if (top.dir) --open_handles;
      stack.pop_back();
      continue;
    }
    if (name == "." || name == "..") continue;
    // A plain file whose name is of no interest needs no stat.
    if (type == DT_REG && o.want_file && !o.want_file(name)) continue;
    if (type != DT_REG && type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) continue;
    std::string path = join_path(top.path, name);
    if (::stat(path.c_str(), &st) != 0) continue;  // broken link, vanished, no permission
    if (S_ISDIR(st.st_mode)) {
      bool loop = false;
      // Only the folders on the current path are compared, which is enough to stop loops; a folder
      // reached by two separate links is walked twice unless on_dir refuses it.
      for (const Frame& f : stack) loop = loop || (f.dev == st.st_dev && f.ino == st.st_ino);
      if (loop) continue;
      if (o.on_dir && !o.on_dir(path)) continue;
      if (open_handles >= o.max_open) {
        // The lowest open frame is needed last, so its remaining names are read into memory. With
        // max_open 10, entering an eleventh level closes the root's handle.
        for (Frame& f : stack)
          if (f.dir) {
            f.read_ahead();
            --open_handles;
            break;
          }
      }
      DIR* sub = opendir(path.c_str());
      if (!sub) continue;
      ++open_handles;
      // The stack can reallocate here, so top must not be used afterwards.
      stack.emplace_back(std::move(path), st.st_dev, st.st_ino, sub);
    } else {
      if (o.want_file && type != DT_REG && !o.want_file(name)) continue;
      if (o.on_file) o.on_file(path, st);
    }
  }
}

}  // namespace bx::assets
