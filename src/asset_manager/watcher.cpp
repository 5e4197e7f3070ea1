/*
 * Watches a folder tree through inotify and reports image changes to a sink after a quiet period.
 * A delivery thread owned by FolderWatcher turns kernel events into messages on an EventChannel; a
 * second, detached thread running asset_watch_loop drains that channel, merges events per path and
 * looks at the file itself before reporting. A StopSignal shared with the second thread ends it
 * and guards the sink. The state object holds at most one running watcher: starting one stops the
 * one before, and the stop signal is raised before the delivery thread is joined.
 */
#include "asset_manager/watcher.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "asset_manager/paths.h"
#include "asset_manager/thumbnail.h"
#include "asset_manager/walk.h"
#include "common/text.h"

namespace bx::assets {

// ---------------------------------------------------------------- channel

void EventChannel::send(WatchMessage m) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(m));
}

std::vector<WatchMessage> EventChannel::drain() {
  std::lock_guard lock(mutex_);
  return std::exchange(queue_, {});
}

// ---------------------------------------------------------------- inotify

namespace {

constexpr uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

std::string watch_error_text(int err) {
  if (err == ENOSPC) return "OS file watch limit reached";
  return std::strerror(err);
}

// Whole components only: "/a/b" is under "/a", "/ab" is not. A dir ending in "/", such as the file
// system root, already includes the separator. dir must not be empty.
bool under(const std::string& path, const std::string& dir) {
  return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                         (dir.back() == '/' || path[dir.size()] == '/'));
}

}  // namespace

struct FolderWatcher::Impl {
  int ifd = -1;
  int wake = -1;
  std::shared_ptr<EventChannel> channel;
  std::unordered_map<int, std::string> wd_paths;  // the delivery thread's alone once it runs
  std::atomic<bool> cancel{false};
  std::thread thread;

  ~Impl() {
    if (ifd >= 0) ::close(ifd);
    if (wake >= 0) ::close(wake);
  }

  // False for a folder already watched: a second path to it is not walked.
  bool add_dir(const std::string& path, bool starting) {
    // inotify gives the same descriptor for a folder it already watches, so the emplace below
    // fails and the first path is kept.
    const int wd = inotify_add_watch(ifd, path.c_str(), kWatchMask);
    if (wd < 0) {
      // Running out of watches at the start means the folder cannot be
      // watched as a whole; an unreadable or vanished subfolder is skipped.
      if (starting && (errno == ENOSPC || errno == ENOMEM)) throw WatchFailure(watch_error_text(errno));
      return false;
    }
    return wd_paths.emplace(wd, path).second;
  }

  // A folder that appeared: watch it and everything in it first, then
  // report the images already there, which inotify saw nothing of.
  void add_new_tree(const std::string& path) {
    // on_dir sets the watch before the walk reads the folder, so a file made in between is caught
    // by one or both; note_event merges the double. A folder that cannot be watched is skipped
    // rather than thrown for, since starting is false.
    WalkOptions o;
    o.cancel = &cancel;
    o.on_dir = [&](const std::string& p) { return add_dir(p, false); };
    o.want_file = [](std::string_view name) { return is_supported_image(name); };
    o.on_file = [&](const std::string& p, const struct stat& st) {
      if (S_ISREG(st.st_mode)) channel->send(WatchEvent{WatchKind::create, {p}});
    };
    walk_tree(path, o);
  }

  // Watches stay with a folder when it is moved and would go on reporting under the old path. If
  // it moved within the tree, its IN_MOVED_TO adds it again under the new one.
  void remove_tree(const std::string& path) {
    for (auto it = wd_paths.begin(); it != wd_paths.end();) {
      if (under(it->second, path)) {
        inotify_rm_watch(ifd, it->first);
        it = wd_paths.erase(it);
      } else {
        ++it;
      }
    }
  }

  void handle(int wd, uint32_t mask, std::string_view name) {
    if (mask & IN_Q_OVERFLOW) {
      channel->send(WatchError{"the event queue overflowed"});
      return;
    }
    // The kernel has dropped this watch, because the folder went away or remove_tree asked for it;
    // in the second case the entry is already erased.
    if (mask & IN_IGNORED) {
      wd_paths.erase(wd);
      return;
    }
    const auto it = wd_paths.find(wd);
    // Events still queued for a watch that remove_tree erased no longer have a valid path.
    if (it == wd_paths.end()) return;
    const std::string path = name.empty() ? it->second : join_path(it->second, name);
    const bool dir = (mask & IN_ISDIR) != 0;
    WatchKind kind = WatchKind::other;
    if (mask & IN_CREATE)
      kind = WatchKind::create;
    else if (mask & (IN_DELETE | IN_DELETE_SELF))
      kind = WatchKind::remove;
    else if (mask & (IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF))
      kind = WatchKind::rename;
    else if (mask & IN_MODIFY)
      kind = WatchKind::modify_data;
    else if (mask & IN_ATTRIB)
      kind = WatchKind::modify_metadata;
    // A folder that arrives, or a link to one, is watched from now on.
    if (!name.empty() && (mask & (IN_CREATE | IN_MOVED_TO)) && (dir || is_directory(path))) add_new_tree(path);
    if (!name.empty() && (mask & IN_MOVED_FROM) && dir) remove_tree(path);
    channel->send(WatchEvent{kind, {path}});
  }

  void run() {
    try {
      std::vector<char> buf(256 * 1024);
      pollfd fds[2] = {{ifd, POLLIN, 0}, {wake, POLLIN, 0}};
      while (!cancel.load()) {
        const int r = ::poll(fds, 2, -1);
        if (r < 0) {
          if (errno == EINTR) continue;
          channel->send(WatchError{std::strerror(errno)});
          return;
        }
        // The wake descriptor is looked at first: on shutdown, queued events are left unread.
        if (fds[1].revents) return;
        for (;;) {
          const ssize_t n = ::read(ifd, buf.data(), buf.size());
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          for (ssize_t off = 0; off < n && !cancel.load();) {
            inotify_event ev;
            std::memcpy(&ev, buf.data() + off, sizeof ev);
            // The name follows the fixed part, NUL-padded to its length.
            const char* name = buf.data() + off + sizeof(inotify_event);
            // len counts the padding: "a.png" padded to 16 bytes after the 16-byte fixed part
            // advances off by 32, while strnlen gives a name of 5.
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev.len);
            handle(ev.wd, ev.mask, std::string_view(name, strnlen(name, ev.len)));
          }
        }
      }
    } catch (...) {
      // The delivery thread must never take the process down.
    }
  }
};

FolderWatcher::FolderWatcher(const std::string& root, std::shared_ptr<EventChannel> channel)
    : impl_(std::make_unique<Impl>()) {
  impl_->channel = std::move(channel);
  impl_->ifd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (impl_->ifd < 0) throw WatchFailure(watch_error_text(errno));
  impl_->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (impl_->wake < 0) throw WatchFailure(watch_error_text(errno));
  const int wd = inotify_add_watch(impl_->ifd, root.c_str(), kWatchMask | IN_ONLYDIR);
  if (wd < 0) throw WatchFailure(watch_error_text(errno));
  impl_->wd_paths.emplace(wd, root);
  WalkOptions o;
  bool root_seen = false;  // the walk offers the root first; it is watched already
  // Passing the root to add_dir would return false, as it is already in wd_paths, and the walk
  // would end there.
  o.on_dir = [&](const std::string& p) {
    if (!root_seen) {
      root_seen = true;
      return true;
    }
    return impl_->add_dir(p, true);
  };
  o.want_file = [](std::string_view) { return false; };
  walk_tree(root, o);
  // Started last, because wd_paths is filled without a lock up to this point. The raw pointer
  // stays valid because the destructor joins the thread before impl_ goes.
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

FolderWatcher::~FolderWatcher() {
  if (!impl_) return;
  // run() may be blocked in a poll without a timeout, so the flag alone would not be noticed; the
  // write wakes it. The join must come before Impl closes the descriptors.
  impl_->cancel.store(true);
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t w = ::write(impl_->wake, &one, sizeof one);
  if (impl_->thread.joinable()) impl_->thread.join();
}

// ---------------------------------------------------------------- debounce

std::optional<std::string_view> kind_text(WatchKind kind) {
  switch (kind) {
    case WatchKind::create:
      return "created";
    case WatchKind::remove:
      return "removed";
    // Both halves of a rename count as "created" and change_with settles them: after a.png becomes
    // b.png, a.png is gone and reported as "removed", b.png exists and is reported as "created".
    case WatchKind::rename:
      return "created";
    case WatchKind::modify_data:
    case WatchKind::modify_metadata:
    case WatchKind::modify_other:
      return "modified";
    case WatchKind::access:
    case WatchKind::other:
      return std::nullopt;
  }
  return std::nullopt;
}

void note_event(PendingMap& pending, const WatchEvent& event, WatchClock::time_point now) {
  const auto text = kind_text(event.kind);
  if (!text) return;
  for (const std::string& path : event.paths) {
    if (!is_supported_image(path)) continue;
    auto [it, inserted] = pending.try_emplace(path, PendingChange{std::string(*text), now});
    // Apart from the case below the latest kind wins: created then removed becomes "removed". An
    // event that leaves the kind as it was still restarts the quiet period.
    if (!inserted) {
      // More writes to a file just created are still its creation.
      if (!(it->second.kind == "created" && *text == "modified")) it->second.kind = *text;
      it->second.last = now;
    }
  }
}

std::vector<std::pair<std::string, std::string>> take_due(PendingMap& pending, WatchClock::time_point now) {
  std::vector<std::pair<std::string, std::string>> due;
  for (auto it = pending.begin(); it != pending.end();) {
    // A path is due once no event has touched it for WATCH_DEBOUNCE_MS: with events at 0 and 100
    // ms, the period is counted from 100.
    if (now - it->second.last >= std::chrono::milliseconds(WATCH_DEBOUNCE_MS)) {
      due.emplace_back(it->first, std::move(it->second.kind));
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
  return due;
}

namespace {

std::optional<AssetChange> change_with(const ThumbCache& cache, const std::string& root, const std::string& path,
                                       const std::string& stored_kind) {
  auto rel = relative_asset_path(root, path);
  if (!rel) return std::nullopt;
  // Assumes the file is gone; the stat below corrects this, so the report follows what is on disk
  // now and not the order of events.
  AssetChange change{"removed", std::move(*rel), lossy_utf8(path), 0, std::nullopt};
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    change.kind = stored_kind == "removed" ? "created" : stored_kind;
    change.mtime_ms = mtime_millis(st.st_mtim);
    // A failed thumbnail leaves the field empty and the change is still reported, whereas the scan
    // drops such a file.
    try {
      change.thumb_data_url = thumbnail_data_url(cache, path, change.mtime_ms);
    } catch (...) {
      change.thumb_data_url.reset();
    }
  }
  return change;
}

}  // namespace

std::optional<AssetChange> asset_change(const std::string& root, const std::string& path,
                                        const std::string& stored_kind) {
  return change_with(ThumbCache::open(), root, path, stored_kind);
}

// ---------------------------------------------------------------- thread

StopSignal::StopSignal() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (fd_ < 0) throw WatchFailure(std::strerror(errno));
}

StopSignal::~StopSignal() { ::close(fd_); }

// deliver_unless_stopped holds the same mutex while it calls the sink, so when stop() returns no
// call is running and none will start.
void StopSignal::stop() {
  {
    std::lock_guard lock(emit_mutex_);
    stopped_ = true;
  }
  // The descriptor is never read, so it stays readable and every later wait() returns at once.
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t w = ::write(fd_, &one, sizeof one);
}

bool StopSignal::stopped() const {
  std::lock_guard lock(emit_mutex_);
  return stopped_;
}

// The sink runs under the mutex: it must not call stop() or stopped() on this object, which would
// deadlock.
bool StopSignal::deliver_unless_stopped(const ChangeSink& sink, const AssetChange& change) {
  std::lock_guard lock(emit_mutex_);
  if (stopped_) return false;
  sink(change);
  return true;
}

bool StopSignal::wait(int ms) const {
  pollfd p{fd_, POLLIN, 0};
  for (;;) {
    const int r = ::poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0 || stopped();
  }
}

void asset_watch_loop(std::string root, std::shared_ptr<EventChannel> events, std::shared_ptr<StopSignal> stop,
                      ChangeSink sink) {
  try {
    PendingMap pending;
    for (;;) {
      if (stop->stopped()) return;
      const auto drained_at = WatchClock::now();
      for (const WatchMessage& m : events->drain())
        if (const auto* e = std::get_if<WatchEvent>(&m)) note_event(pending, *e, drained_at);
      auto due = take_due(pending, WatchClock::now());
      if (!due.empty()) {
        // One cache handle serves the batch; opening it anew for the next batch also recreates a
        // folder deleted meanwhile.
        const ThumbCache cache = ThumbCache::open();
        for (const auto& [path, kind] : due) {
          if (stop->stopped()) return;
          std::optional<AssetChange> change;
          try {
            change = change_with(cache, root, path, kind);
          } catch (...) {
            continue;
          }
          if (change && !stop->deliver_unless_stopped(sink, *change)) return;
        }
      }
      if (stop->wait(WATCH_POLL_INTERVAL_MS)) return;
    }
  } catch (...) {
    // Out of memory or the like: the watcher ends quietly rather than the process.
  }
}

// ---------------------------------------------------------------- state

void AssetWatcherState::Running::halt() {
  // Silences the sink before joining the delivery thread. The detached loop is not waited for; it
  // holds its own references to the signal and the channel, so both outlive these resets.
  if (stop) stop->stop();
  watcher.reset();
  stop.reset();
}

AssetWatcherState::~AssetWatcherState() {
  if (slot_) slot_->halt();
}

AssetWatcherState& asset_watcher_state() {
  static AssetWatcherState state;
  return state;
}

void stop_running_watcher(AssetWatcherState& state) {
  std::optional<AssetWatcherState::Running> taken;
  state.with_slot([&](std::optional<AssetWatcherState::Running>& slot) {
    taken = std::exchange(slot, std::nullopt);
    if (taken && taken->stop) taken->stop->stop();
  });
  // Ending the notifications joins the delivery thread: done outside the lock.
  if (taken) taken->halt();
}

void start_asset_watcher(AssetWatcherState& state, const std::string& root_dir, ChangeSink sink) {
  if (!is_directory(root_dir)) throw AssetError("Asset root directory does not exist");
  // The old watcher ends before the new one is tried, so a failure below leaves none running.
  stop_running_watcher(state);

  AssetWatcherState::Running run;
  auto channel = std::make_shared<EventChannel>();
  try {
    run.stop = std::make_shared<StopSignal>();
    run.watcher = std::make_unique<FolderWatcher>(root_dir, channel);
  } catch (const WatchFailure& e) {
    throw AssetError(fmt::format("Failed watching directory: {}", e.what()));
  }
  // Nothing joins this thread, so it gets its own copies and shared references; it ends once
  // run.stop is raised.
  std::thread(asset_watch_loop, root_dir, channel, run.stop, std::move(sink)).detach();

  std::optional<AssetWatcherState::Running> replaced;
  const bool ok = state.with_slot([&](std::optional<AssetWatcherState::Running>& slot) {
    // Another start may have filled the slot since stop_running_watcher; the later one wins, and
    // the displaced watcher is halted outside the lock.
    replaced = std::exchange(slot, std::move(run));
    if (replaced && replaced->stop) replaced->stop->stop();
  });
  if (replaced) replaced->halt();
  if (!ok) {
    run.halt();
    throw AssetError("Watcher lock poisoned");
  }
}

// ---------------------------------------------------------------- folders

std::optional<std::string> resolve_asset_folder_path(const std::string& raw_path) {
  if (is_directory(raw_path)) return lossy_utf8(raw_path);
  if (!is_regular_file(raw_path) || !is_supported_image(raw_path)) return std::nullopt;
  // The path without its last component (and the "/" before it).
  std::string p = raw_path;
  auto trim_slashes = [&] {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
  };
  trim_slashes();
  while (p.size() >= 2 && p.compare(p.size() - 2, 2, "/.") == 0) {
    p.resize(p.size() - 2);
    trim_slashes();
  }
  // "/pics//a.png" gives "/pics", "/a.png" keeps "/", and a bare "a.png" gives an empty string,
  // which is a different answer from nullopt.
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return std::string();
  p.resize(slash == 0 ? 1 : slash);
  trim_slashes();
  return lossy_utf8(p);
}

}  // namespace bx::assets
