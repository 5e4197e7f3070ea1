#pragma once
// The folder scan: every image under the root with its thumbnail.
#include <cstdint>
#include <string>
#include <vector>

namespace bx::assets {

struct AssetEntry {
  std::string rel_path;
  std::string abs_path;
  std::string name;
  std::string folder;
  uint64_t mtime_ms = 0;
  uint64_t size_bytes = 0;
  std::string thumb_data_url;
};

// Sorted by relPath as bytes. Throws AssetError("Selected path is not a directory").
// Thumbnails are made on `workers` threads (0: one per core).
std::vector<AssetEntry> run_asset_scan(const std::string& root_dir, unsigned workers = 0);

}  // namespace bx::assets
