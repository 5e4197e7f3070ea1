#pragma once
// The core's end of the private channel to our web-process extension, which
// carries the large arguments and answers past WebKit's string conversions
// and IPC copies. A Unix socket in a folder only this user may enter, made
// for this launch and removed at exit; it takes connections only from
// processes of this user started from this one (the web processes) that
// present this launch's token. Frames: framework/bulk_protocol.h.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/args.h"

namespace bx::fw::gtk {

class Recycler;

struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
};

// True when `pid` is `ancestor` or was started from it (a few generations, for
// the sandbox's launcher in between), as /proc tells.
bool descends_from(pid_t pid, pid_t ancestor);
// The channel's rule: this user, and a process started from this one.
bool peer_allowed(const PeerCredentials& peer);

class BulkChannel {
 public:
  class Connection;
  struct Call {
    uint64_t page = 0;
    uint64_t id = 0;
    bool bytes = false;  // the page asked for the answer's bytes
    std::string name;
    Payload args;
  };
  struct Stats {
    uint64_t calls = 0;    // calls taken
    uint64_t answers = 0;  // answers sent
    uint64_t refused = 0;  // connections turned away
  };
  // Runs on the connection's reader thread.
  using CallHandler = std::function<void(std::weak_ptr<Connection>, Call)>;
  using PeerCheck = std::function<bool(const PeerCredentials&)>;

  // Makes the folder and socket under $XDG_RUNTIME_DIR (or /tmp) and starts
  // listening; nothing, and why in `error`, when it cannot.
  static std::unique_ptr<BulkChannel> open(CallHandler on_call, std::string& error, PeerCheck check = peer_allowed);
  ~BulkChannel();
  BulkChannel(const BulkChannel&) = delete;
  BulkChannel& operator=(const BulkChannel&) = delete;

  const std::string& folder() const { return folder_; }
  const std::string& socket_path() const { return socket_path_; }
  const std::string& token() const { return token_; }
  Stats stats() const;

  // An empty string with room for `capacity` bytes, for a large answer: the
  // memory of one already sent when it is large enough (any thread).
  std::string answer_buffer(size_t capacity);

  // Queues the answer to call `id` of `page` on the connection that page
  // attached from, taking `text`; false (text untouched) when there is none.
  // `texts`, when given, go ahead of it as bytes frames (taken with `text`).
  bool answer_page(uint64_t page, uint64_t id, bool ok, std::string& text, std::vector<std::string>* texts = nullptr);
  // Whether `page` attached over a connection that is still open.
  bool has_page(uint64_t page);
  // Queues the answer on `connection`; false when it is gone.
  // `texts` go first, one bytes frame each, for the page to put in place.
  static bool answer(const std::weak_ptr<Connection>& connection, uint64_t page, uint64_t id, bool ok, std::string text,
                     std::vector<std::string> texts = {});

 private:
  BulkChannel() = default;
  void accept_loop();
  bool attach(uint64_t page, const std::shared_ptr<Connection>& connection);
  void detach(const Connection* connection);
  friend class Connection;

  CallHandler on_call_;
  PeerCheck check_;
  std::string folder_, socket_path_, token_;
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Connection>> connections_;
  std::map<uint64_t, std::weak_ptr<Connection>> pages_;
  std::shared_ptr<Recycler> recycler_;
  std::atomic<uint64_t> calls_{0}, answers_{0}, refused_{0};
};

}  // namespace bx::fw::gtk
