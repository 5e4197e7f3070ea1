#pragma once
// The asset folder watcher: a recursive inotify watch whose events a
// thread of its own debounces per path and hands on as changes, and the one
// state that holds the running watcher.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace bx::assets {

inline constexpr int WATCH_DEBOUNCE_MS = 380;
inline constexpr int WATCH_POLL_INTERVAL_MS = 90;

enum class WatchKind { create, remove, rename, modify_data, modify_metadata, modify_other, access, other };

struct WatchEvent {
  WatchKind kind;
  std::vector<std::string> paths;
};
struct WatchError {
  std::string text;
};
using WatchMessage = std::variant<WatchEvent, WatchError>;

// Unbounded; the file-system watcher sends, the watcher thread drains.
class EventChannel {
 public:
  void send(WatchMessage m);
  std::vector<WatchMessage> drain();

 private:
  std::mutex mutex_;
  std::vector<WatchMessage> queue_;
};

struct WatchFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Watches a folder and everything below it, including folders that appear
// later (the images already inside one are sent as created). Each folder is
// watched once, under the first path that reached it, so links back into
// the tree do not repeat it.
class FolderWatcher {
 public:
  // Throws WatchFailure with the system's text.
  FolderWatcher(const std::string& root, std::shared_ptr<EventChannel> channel);
  // Ends the notifications; returns once its delivery thread has ended.
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// --- The debounce, as plain functions over the pending map.
using WatchClock = std::chrono::steady_clock;
struct PendingChange {
  std::string kind;  // "created", "removed" or "modified"
  WatchClock::time_point last;
};
using PendingMap = std::map<std::string, PendingChange>;

// "created", "removed", "modified", or none for events that are ignored.
std::optional<std::string_view> kind_text(WatchKind kind);
void note_event(PendingMap& pending, const WatchEvent& event, WatchClock::time_point now);
// Takes out the paths quiet for at least WATCH_DEBOUNCE_MS.
std::vector<std::pair<std::string, std::string>> take_due(PendingMap& pending, WatchClock::time_point now);
// What is reported of a path once it is due.
struct AssetChange {
  std::string kind;  // as the disk has it now: a path no longer there is "removed"
  std::string rel_path;
  std::string abs_path;  // invalid UTF-8 replaced
  uint64_t mtime_ms = 0;
  std::optional<std::string> thumb_data_url;  // none once removed or not decodable
};
using ChangeSink = std::function<void(const AssetChange&)>;

// The change for a due path, or none when it lies outside the root.
std::optional<AssetChange> asset_change(const std::string& root, const std::string& path,
                                        const std::string& stored_kind);

// The stop message of one watcher thread. Once `stop` returns, that thread
// delivers nothing more, so no late change reaches a folder bound afterwards.
class StopSignal {
 public:
  StopSignal();  // throws WatchFailure
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  void stop();
  bool stopped() const;
  // Hands the change to the sink unless stopped; false when stopped.
  bool deliver_unless_stopped(const ChangeSink& sink, const AssetChange& change);
  // Waits up to `ms`; true when the stop message came.
  bool wait(int ms) const;

 private:
  int fd_ = -1;
  mutable std::mutex emit_mutex_;
  bool stopped_ = false;
};

void asset_watch_loop(std::string root, std::shared_ptr<EventChannel> events, std::shared_ptr<StopSignal> stop,
                      ChangeSink sink);

// The only native state shared between commands: the running watcher, if any.
class AssetWatcherState {
 public:
  struct Running {
    std::unique_ptr<FolderWatcher> watcher;
    std::shared_ptr<StopSignal> stop;
    // Sends the stop message, then ends the notifications.
    void halt();
  };

  // Runs f(slot) under the lock. A section that fails leaves the state
  // poisoned, like a lock whose holder failed: later calls answer false.
  template <class F>
  bool with_slot(F&& f) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return false;
    try {
      f(slot_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
    return true;
  }
  ~AssetWatcherState();

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  std::optional<Running> slot_;
};

AssetWatcherState& asset_watcher_state();

// Watches the folder, each due change handed to `sink` on the watcher's
// thread. Throws AssetError: "Asset root directory does not exist",
// "Failed watching directory: {}", "Watcher lock poisoned".
void start_asset_watcher(AssetWatcherState& state, const std::string& root_dir, ChangeSink sink);
void stop_running_watcher(AssetWatcherState& state);

// A dropped folder itself, a dropped image's folder, or none.
std::optional<std::string> resolve_asset_folder_path(const std::string& raw_path);

}  // namespace bx::assets
