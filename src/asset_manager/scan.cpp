/*
 * Lists the supported images under a folder in two phases. A single-threaded walk first collects
 * the path, time and size of each file; then several threads fill in the thumbnails, each working
 * on its own entry of a vector that no longer grows. Entries whose thumbnail fails are dropped and
 * the rest sorted by relative path.
 */
#include "asset_manager/scan.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "asset_manager/paths.h"
#include "asset_manager/thumbnail.h"
#include "asset_manager/walk.h"
#include "common/text.h"

namespace bx::assets {
namespace {

// Runs body(k) once for each k below count; a shared counter hands out the indices, so a slow item
// does not hold up the others. The calling thread works too: count 3 with workers 8 gives 3
// workers and 2 new threads. An exception leaving body on a new thread would end the process.
template <class F>
void run_parallel(size_t count, unsigned workers, F&& body) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t k; (k = next.fetch_add(1)) < count;) body(k);
  };
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  workers = static_cast<unsigned>(std::min<size_t>(workers, count));
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < workers; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads; the work still gets done
    }
  }
  work();
  for (auto& t : threads) t.join();
}

}  // namespace

std::vector<AssetEntry> run_asset_scan(const std::string& root_dir, unsigned workers) {
  if (!is_directory(root_dir)) throw AssetError("Selected path is not a directory");

  std::vector<AssetEntry> found;
  WalkOptions walk;
  walk.want_file = [](std::string_view name) { return is_supported_image(name); };
  walk.on_file = [&](const std::string& path, const struct stat& st) {
    if (!S_ISREG(st.st_mode) || !is_supported_image(path)) return;
    auto rel = relative_asset_path(root_dir, path);
    if (!rel) return;
    AssetEntry e;
    const auto base = file_name(path);
    e.name = base && valid_utf8(*base) ? nfc(*base) : std::string("image");
    // "a/b/c.png" gives the folder "a/b" and "c.png" an empty one; this must come before rel is
    // moved from.
    const size_t slash = rel->rfind('/');
    e.folder = slash == std::string::npos ? std::string() : rel->substr(0, slash);
    e.rel_path = std::move(*rel);
    e.mtime_ms = mtime_millis(st.st_mtim);
    e.abs_path = path;  // raw until the thumbnail is made; the key is taken from its text
    e.size_bytes = static_cast<uint64_t>(st.st_size);
    found.push_back(std::move(e));
  };
  walk_tree(root_dir, walk);

  const ThumbCache cache = ThumbCache::open();
  // char, not bool: vector<bool> packs its flags into shared words, which threads could not set
  // independently.
  std::vector<char> ok(found.size(), 0);
  run_parallel(found.size(), workers, [&](size_t k) {
    AssetEntry& e = found[k];
    try {
      e.thumb_data_url = thumbnail_data_url(cache, e.abs_path, e.mtime_ms);
      ok[k] = 1;
    } catch (...) {
      // Undecodable or unreadable images are simply not listed.
    }
    e.abs_path = lossy_utf8(e.abs_path);
  });

  std::vector<AssetEntry> out;
  out.reserve(found.size());
  for (size_t k = 0; k < found.size(); ++k)
    if (ok[k]) out.push_back(std::move(found[k]));
  std::stable_sort(out.begin(), out.end(),
                   [](const AssetEntry& a, const AssetEntry& b) { return a.rel_path < b.rel_path; });
  return out;
}

}  // namespace bx::assets
