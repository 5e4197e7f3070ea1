#pragma once
// The auto-recovery record and the protected-project marker, kept as files of
// the app's data folder: the web view's local storage refuses a record of any
// real project (its quota is 5 MiB of text per origin).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/router.h"

namespace bx {

enum class RecoveryFile { snapshot, protected_marker };

class RecoveryStore {
 public:
  // The folder is asked for at each call: it follows the environment it names.
  explicit RecoveryStore(std::function<std::filesystem::path()> dir) : dir_(std::move(dir)) {}

  // Replaces the file whole (temp file, fsync, rename; mode 0600), making the
  // folder when it is missing. Calls are applied in the order they arrived:
  // one that arrives before the last applied is dropped (false), so a write
  // overtaken by a clear cannot bring the record back. Throws CommandError.
  bool write(RecoveryFile which, std::string_view text, uint64_t arrival);
  // The file's text; nothing when it is missing, unreadable or not JSON text.
  std::optional<std::string> read(RecoveryFile which) const;
  // Removes both files (a missing one is no failure). Throws CommandError.
  bool clear(uint64_t arrival);

  std::filesystem::path path_of(RecoveryFile which) const;

 private:
  bool supersedes(uint64_t arrival);

  std::function<std::filesystem::path()> dir_;
  std::mutex mutex_;
  uint64_t last_arrival_ = 0;
};

// The app's data folder: the one its web view keeps local storage in
// (the user data folder, as GLib finds it, and the app's identifier).
std::filesystem::path app_data_dir();

std::string write_recovery_snapshot(const CommandCall& call);
std::string read_recovery_snapshot(const CommandCall& call);
std::string write_recovery_marker(const CommandCall& call);
std::string read_recovery_marker(const CommandCall& call);
std::string clear_recovery_snapshot(const CommandCall& call);

}  // namespace bx
