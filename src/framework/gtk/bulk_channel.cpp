/*
 * Runs the server end of a private Unix socket by which child processes send calls with large
 * arguments and receive the answers. An acceptor thread checks who connects; a connection then has
 * a reader thread that proves the token, gathers a call's frames under its page and call id, and
 * hands the whole to the call handler, and a writer thread that sends queued answers. Pages are
 * mapped to connections by attach frames, so an answer can be sent by page alone. The channel's
 * mutex guards the two lists, a connection's mutex its queue, and the code never holds both. Big
 * buffers pass through a shared recycler.
 */
#include "framework/gtk/bulk_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <simdjson.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <new>

#include "framework/bridge.h"
#include "framework/bulk_socket.h"
#include "framework/prefault.h"

namespace bx::fw::gtk {

// Walks up the parent links in /proc, testing `pid` itself first. With ancestor 100 and the chain
// 300, 200, 100 the third round returns true; six rounds reach at most five generations up. A pid
// of 0 or 1, or a process that has already gone, gives false.
bool descends_from(pid_t pid, pid_t ancestor) {
  // The web process, or bubblewrap's launcher and then the web process.
  for (int generation = 0; generation < 6 && pid > 1; ++generation) {
    if (pid == ancestor) return true;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "pid (name) state ppid ...": the name may hold anything, parentheses too.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2) return false;
    pid = parent;
  }
  return false;
}

bool peer_allowed(const PeerCredentials& peer) {
  // The own pid is excluded by hand because descends_from counts a process as its own descendant.
  return peer.uid == geteuid() && peer.pid != getpid() && descends_from(peer.pid, getpid());
}

namespace {

constexpr auto kHelloTimeout = std::chrono::seconds(5);
// What one web process may have under way at once: calls still arriving, and pages.
constexpr size_t kMaxPending = 64;
constexpr size_t kMaxPages = 1024;

// 32 random bytes become 64 hex digits, the byte 0xa7 giving "a7". getrandom may return fewer
// bytes than asked or be interrupted, hence the loop; any other error gives an empty string, which
// open() treats as failure.
std::string fresh_token() {
  unsigned char bytes[32];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    got += static_cast<size_t>(n);
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

}  // namespace

// Room for one call's argument text, reserved at the size the extension
// announced (an upper bound: the text is encoded while it is sent); only the
// part written ever takes memory.
class ArgBuffer {
 public:
  // The padding comes on top of the room because simdjson may read past the end of the text; it
  // also keeps the mapping's length above zero when the room is 0. When the mapping fails data()
  // is null, and the frame reader tests for that before it writes.
  explicit ArgBuffer(size_t room) : capacity_(room + simdjson::SIMDJSON_PADDING) {
    void* p = mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
  }
  ~ArgBuffer() {
    if (data_) munmap(data_, capacity_);
  }
  ArgBuffer(const ArgBuffer&) = delete;
  ArgBuffer& operator=(const ArgBuffer&) = delete;

  char* data() const { return data_; }
  size_t room() const { return capacity_ - simdjson::SIMDJSON_PADDING; }

 private:
  size_t capacity_;
  char* data_;
};

// The buffer and parser of one large call, and the string of one large
// answer, kept for the next: here fresh pages cost more than the bytes moved
// into them (the kernel zeroes and maps each one, and unmapping them stalls
// every thread that faults meanwhile). One of each is kept, and let go after
// a while without large calls.
class Recycler {
 public:
  // 1 MiB. Smaller buffers and answers are neither taken from here nor kept.
  static constexpr size_t kSmallest = size_t{1} << 20;
  static constexpr auto kKeep = std::chrono::seconds(20);

  struct Set {
    std::unique_ptr<ArgBuffer> buffer;
    std::shared_ptr<simdjson::dom::parser> parser;
  };

  // A buffer with `room` (the kept one when it is large enough) and the kept parser, if any.
  Set take(size_t room) {
    // The parser is handed out even when the kept buffer is too small, since it is of use with any
    // buffer. A kept buffer that is too small stays for a later call, and new memory is made after
    // the lock is released.
    Set out;
    {
      std::lock_guard lock(mutex_);
      if (kept_.buffer && kept_.buffer->room() >= room) out.buffer = std::move(kept_.buffer);
      out.parser = std::move(kept_.parser);
    }
    if (!out.buffer) out.buffer = std::make_unique<ArgBuffer>(room);
    if (!out.parser) out.parser = std::make_shared<simdjson::dom::parser>();
    return out;
  }

  void give(Set set) {
    if (!set.buffer || set.buffer->room() < kSmallest) return;
    // Declared before the lock so that it is destroyed after the unlock: unmapping a large buffer
    // must not hold up the other threads. give_answer() and let_go_if_idle() rely on the same
    // order.
    Set dropped;
    std::lock_guard lock(mutex_);
    // The larger buffer wins: with 4 MiB kept, a returned 2 MiB one is unmapped, while a returned
    // 8 MiB one takes its place.
    if (!kept_.buffer || kept_.buffer->room() <= set.buffer->room()) {
      dropped.buffer = std::move(kept_.buffer);
      kept_.buffer = std::move(set.buffer);
    }
    if (!kept_.parser) kept_.parser = std::move(set.parser);
    last_ = std::chrono::steady_clock::now();
  }

  std::string take_answer(size_t capacity) {
    std::string out;
    {
      std::lock_guard lock(mutex_);
      // Swapped out only when large enough; otherwise the kept string stays and a new one is
      // allocated outside the lock. clear() leaves the capacity in place, which is the point of
      // keeping it.
      if (answer_.capacity() >= capacity) out.swap(answer_);
    }
    out.clear();
    out.reserve(capacity);
    return out;
  }

  // On success the caller's string is left empty, its memory now being kept here. A string that is
  // too small, or smaller than the kept one, is left as it was.
  void give_answer(std::string& text) {
    if (text.capacity() < kSmallest) return;
    std::string dropped;
    std::lock_guard lock(mutex_);
    if (answer_.capacity() > text.capacity()) return;
    dropped.swap(answer_);
    answer_.swap(text);
    last_ = std::chrono::steady_clock::now();
  }

  // Called from the accept loop, which wakes at least every 5 seconds, so kept memory goes roughly
  // 20 to 25 seconds after the last large buffer or answer came back.
  void let_go_if_idle() {
    Set dropped;
    std::string dropped_answer;
    std::lock_guard lock(mutex_);
    if (std::chrono::steady_clock::now() - last_ < kKeep) return;
    dropped = std::move(kept_);
    dropped_answer.swap(answer_);
  }

 private:
  std::mutex mutex_;
  Set kept_;
  std::string answer_;
  std::chrono::steady_clock::time_point last_{};
};

namespace {

// A call between its call frame and its end frame. `filled` never exceeds the buffer's room, and
// `attached` never exceeds bulk::kMaxBody; the frame checks subtract on the strength of that.
struct PendingCall {
  BulkChannel::Call call;
  Recycler::Set memory;
  size_t filled = 0;
  std::vector<std::unique_ptr<ArgBuffer>> attachments;  // each exactly its size
  std::vector<size_t> attachment_sizes;
  uint64_t attached = 0;  // their bytes together
  // The room announced is an upper bound: pages are mapped only a little ahead.
  std::unique_ptr<bulk::Prefault> prefault;
};

// The arguments as the command sees them; their memory goes back to the
// recycler when the last holder lets go.
Payload payload_over(PendingCall& call, std::weak_ptr<Recycler> recycler) {
  Recycler::Set& memory = call.memory;
  const size_t size = call.filled;
  // A recycled buffer still holds an earlier call's bytes, so the padding is cleared right behind
  // the text, wherever that ends. It fits because `filled` is at most the room.
  std::memset(memory.buffer->data() + size, 0, simdjson::SIMDJSON_PADDING);
  struct Owned {
    Recycler::Set memory;
    std::vector<std::unique_ptr<ArgBuffer>> attachments;
    std::weak_ptr<Recycler> recycler;
    PayloadText payload;
    ~Owned() {
      // The recycler is held weakly, so a payload that outlives the channel simply unmaps its
      // memory.
      if (auto r = recycler.lock()) r->give(std::move(memory));
    }
  };
  auto owned = std::make_shared<Owned>();
  owned->payload.text = simdjson::padded_string_view(memory.buffer->data(), size, size + simdjson::SIMDJSON_PADDING);
  owned->payload.parser = memory.parser;
  for (size_t i = 0; i < call.attachments.size(); ++i)
    owned->payload.attachments.emplace_back(reinterpret_cast<const uint8_t*>(call.attachments[i]->data()),
                                            call.attachment_sizes[i]);
  // Moved only after the views above were taken, since those lines still read through `call` and
  // `memory`. The views stay valid: moving a unique_ptr does not move the mapping it owns.
  owned->attachments = std::move(call.attachments);
  owned->memory = std::move(memory);
  owned->recycler = std::move(recycler);
  // The result points at the inner payload but shares ownership of the whole Owned, so buffer,
  // attachments and parser live as long as any holder.
  return Payload(owned, &owned->payload);
}

}  // namespace

// One web process: a reader thread takes its frames, a writer thread sends
// the answers queued for it.
class BulkChannel::Connection : public std::enable_shared_from_this<Connection> {
 public:
  struct Outgoing {
    bulk::Header header;
    std::string body;
  };

  Connection(BulkChannel* channel, int fd) : channel_(channel), fd_(fd) {}
  ~Connection() { ::close(fd_); }

  // The channel keeps the connection until both threads are joined in stop().
  void start() {
    reader_ = std::thread([this] { read_loop(); });
    writer_ = std::thread([this] { write_loop(); });
  }

  // Ends both threads: the reader's read fails, the writer wakes.
  void stop() {
    ::shutdown(fd_, SHUT_RDWR);
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    wake_.notify_all();
    if (reader_.joinable()) reader_.join();
    if (writer_.joinable()) writer_.join();
  }

  bool finished() const { return done_.load(); }

  // Takes `body`, and `texts` to go ahead of it as bytes frames, only when
  // the connection is still open.
  bool send(bulk::Header h, std::string& body, std::vector<std::string>* texts = nullptr) {
    {
      // The closed check and the queueing are one step, so true means the frames were queued, not
      // that they were sent. Texts and answer go in under the same lock, so no other call's frame
      // can come between them; on false the caller keeps both.
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      if (texts) {
        for (auto& t : *texts) {
          bulk::Header b;
          b.kind = bulk::Kind::bytes;
          b.page = h.page;
          b.call = h.call;
          b.length = t.size();
          queue_.push_back({b, std::move(t)});
        }
        texts->clear();
      }
      h.length = body.size();
      queue_.push_back({h, std::move(body)});
    }
    wake_.notify_one();
    return true;
  }

  bool send_answer(uint64_t page, uint64_t id, bool ok, std::string& text, std::vector<std::string>* texts = nullptr) {
    bulk::Header h;
    h.kind = bulk::Kind::answer;
    h.flags = ok ? bulk::kFlagOk : 0;
    h.page = page;
    h.call = id;
    return send(h, text, texts);
  }

 private:
  void read_loop() {
    if (hello()) {
      while (frame()) {
      }
    } else {
      ++channel_->refused_;
    }
    ::shutdown(fd_, SHUT_RDWR);
    // Detached before `closed_` is set, so answer_page() stops finding these pages first. detach()
    // takes the channel's mutex, which is why nobody may join this thread while holding it.
    channel_->detach(this);
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    wake_.notify_all();
    // Set last: once finished() is true the reader needs nothing more from the channel, and the
    // acceptor may join it.
    done_ = true;
  }

  // The first frame must be this launch's token, soon.
  bool hello() {
    timeval timeout{static_cast<time_t>(kHelloTimeout.count()), 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    auto h = bulk::read_header(fd_);
    // The version travels in the header's `call` field. Comparing the length first means that no
    // more than a token's worth is allocated or read for a peer that has proved nothing yet.
    if (!h || h->kind != bulk::Kind::hello || h->call != bulk::kProtocolVersion || h->length != channel_->token_.size())
      return false;
    std::string token(h->length, '\0');
    if (!bulk::read_exact(fd_, token.data(), token.size()) || !key_matches(token, channel_->token_)) return false;
    // A zero timeout means wait without limit. An accepted connection may stay quiet for long, and
    // with the old limit still set its next read would fail and end it.
    timeval none{0, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
    bulk::Header welcome;
    welcome.kind = bulk::Kind::welcome;
    std::string none_body;
    return send(welcome, none_body);
  }

  // False ends the connection: the stream ended or broke the protocol.
  bool frame() {
    auto h = bulk::read_header(fd_);
    if (!h) return false;
    auto key = std::make_pair(h->page, h->call);
    switch (h->kind) {
      case bulk::Kind::attach:
        return channel_->attach(h->page, shared_from_this());
      case bulk::Kind::call: {
        // A key already under way or a 65th open call breaks the protocol and ends the connection,
        // and with it the calls still arriving on it. The key is free again after its end frame.
        if (pending_.count(key) || pending_.size() >= kMaxPending) return false;
        PendingCall p;
        p.call.page = h->page;
        p.call.id = h->call;
        p.call.bytes = (h->flags & bulk::kFlagBytes) != 0;
        p.call.name.resize(h->name_length);
        if (!bulk::read_exact(fd_, p.call.name.data(), p.call.name.size())) return false;
        if (h->length >= Recycler::kSmallest)
          p.memory = channel_->recycler_->take(h->length);
        else
          p.memory.buffer = std::make_unique<ArgBuffer>(h->length);
        if (!p.memory.buffer->data()) return false;
        p.prefault = std::make_unique<bulk::Prefault>(p.memory.buffer->data(), h->length, size_t{64} << 20);
        pending_.emplace(key, std::move(p));
        return true;
      }
      case bulk::Kind::data: {
        auto it = pending_.find(key);
        // With a room of 100 and 60 filled, 40 more bytes are accepted and 41 end the connection.
        if (it == pending_.end() || h->length > it->second.memory.buffer->room() - it->second.filled) return false;
        if (!bulk::read_exact(fd_, it->second.memory.buffer->data() + it->second.filled, h->length)) return false;
        it->second.filled += h->length;
        it->second.prefault->progress(it->second.filled);
        return true;
      }
      case bulk::Kind::bytes: {
        auto it = pending_.find(key);
        if (it == pending_.end()) return false;
        PendingCall& p = it->second;
        if (p.attachments.size() >= bulk::kMaxAttachments || h->length > bulk::kMaxBody - p.attached) return false;
        auto buffer = std::make_unique<ArgBuffer>(h->length);
        if (!buffer->data()) return false;
        {
          // The inner scope ends the prefaulting before the buffer is moved into the call.
          bulk::Prefault ahead(buffer->data(), h->length);
          if (!bulk::read_exact(fd_, buffer->data(), h->length)) return false;
        }
        p.attached += h->length;
        p.attachment_sizes.push_back(h->length);
        p.attachments.push_back(std::move(buffer));
        return true;
      }
      case bulk::Kind::end: {
        auto it = pending_.find(key);
        if (it == pending_.end()) return false;
        PendingCall p = std::move(it->second);
        pending_.erase(it);
        // Prefaulting must be over before the buffer is handed on, since the command may finish
        // with it and give it to another call.
        p.prefault.reset();
        if (h->flags & bulk::kFlagAbort) return true;
        p.call.args = payload_over(p, channel_->recycler_);
        ++channel_->calls_;
        // Runs on the reader thread, so the handler must pass the work on rather than do it here:
        // no further frame is read until it returns. It gets a weak reference, so a slow command
        // does not keep a dead connection open.
        channel_->on_call_(weak_from_this(), std::move(p.call));
        return true;
      }
      default:
        return false;
    }
  }

  void write_loop() {
    for (;;) {
      Outgoing next;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return closed_ || !queue_.empty(); });
        // The queue is empty here only when the connection is closed, as the wait ends for no
        // other reason.
        if (queue_.empty()) return;
        next = std::move(queue_.front());
        queue_.pop_front();
      }
      if (!bulk::write_frame(fd_, next.header, next.body.data(), next.body.size())) {
        ::shutdown(fd_, SHUT_RDWR);
        return;
      }
      if (next.header.kind == bulk::Kind::answer) ++channel_->answers_;
      channel_->recycler_->give_answer(next.body);
    }
  }

  BulkChannel* channel_;
  int fd_;
  std::thread reader_, writer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Outgoing> queue_;
  bool closed_ = false;
  std::atomic<bool> done_{false};
  std::map<std::pair<uint64_t, uint64_t>, PendingCall> pending_;  // reader thread only
};

// Builds the channel step by step; on failure it sets `error` and returns null, and the destructor
// undoes the steps already taken. The acceptor thread starts last, when everything it reads is in
// place.
std::unique_ptr<BulkChannel> BulkChannel::open(CallHandler on_call, std::string& error, PeerCheck check) {
  std::unique_ptr<BulkChannel> c(new BulkChannel());
  c->recycler_ = std::make_shared<Recycler>();
  c->on_call_ = std::move(on_call);
  c->check_ = std::move(check);
  c->token_ = fresh_token();
  if (c->token_.empty()) {
    error = "no random bytes for the channel's token";
    return nullptr;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string base = runtime && runtime[0] == '/' ? runtime : "/tmp";
  std::string tmpl = base + "/brindlex-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    error = "cannot make the channel's folder in " + base + ": " + std::strerror(errno);
    return nullptr;
  }
  c->folder_ = tmpl;
  struct stat st {};
  if (lstat(c->folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 0777) != 0700) {
    error = "the channel's folder is not private";
    return nullptr;  // the destructor removes what was made
  }
  c->socket_path_ = c->folder_ + "/channel";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The terminating zero must fit too: where sun_path has 108 bytes, the longest path is 107
  // characters.
  if (c->socket_path_.size() >= sizeof addr.sun_path) {
    error = "the channel's socket path is too long: " + c->socket_path_;
    return nullptr;
  }
  std::memcpy(addr.sun_path, c->socket_path_.c_str(), c->socket_path_.size() + 1);
  c->listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  c->stop_fd_ = eventfd(0, EFD_CLOEXEC);
  if (c->listen_fd_ < 0 || c->stop_fd_ < 0 ||
      bind(c->listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      chmod(c->socket_path_.c_str(), 0600) != 0 || listen(c->listen_fd_, 16) != 0) {
    error = std::string("cannot listen on the channel's socket: ") + std::strerror(errno);
    return nullptr;
  }
  c->acceptor_ = std::thread([raw = c.get()] { raw->accept_loop(); });
  return c;
}

// The order matters. The acceptor is joined first so that no connection can be added afterwards,
// the connections are stopped without the mutex because their readers take it in detach(), and the
// socket is unlinked before rmdir, which removes only an empty folder.
BulkChannel::~BulkChannel() {
  if (stop_fd_ >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(stop_fd_, &one, sizeof one);
  }
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::shared_ptr<Connection>> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& c : connections) c->stop();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (stop_fd_ >= 0) ::close(stop_fd_);
  if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
  if (!folder_.empty()) ::rmdir(folder_.c_str());
}

void BulkChannel::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    // The timeout is there for the recycler, which has no timer of its own.
    int ready = poll(fds, 2, 5000);
    if (ready < 0 && errno != EINTR) return;
    recycler_->let_go_if_idle();
    if (ready <= 0) continue;
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ucred cred{};
    socklen_t len = sizeof cred;
    // The kernel supplies these credentials, so the peer cannot state its own. A peer refused here
    // and one that fails the hello are counted together.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || !check_({cred.pid, cred.uid})) {
      ++refused_;
      ::close(fd);
      continue;
    }
    auto connection = std::make_shared<Connection>(this, fd);
    std::vector<std::shared_ptr<Connection>> ended;
    {
      std::lock_guard lock(mutex_);
      // Web processes come and go; the threads of those gone are joined here.
      for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->finished()) {
          ended.push_back(*it);
          it = connections_.erase(it);
        } else {
          ++it;
        }
      }
      connections_.push_back(connection);
    }
    // Joined after the lock is released, so that answers looking up their page do not wait for
    // threads to end.
    for (auto& e : ended) e->stop();
    connection->start();
  }
}

bool BulkChannel::attach(uint64_t page, const std::shared_ptr<Connection>& connection) {
  std::lock_guard lock(mutex_);
  // The limit counts the pages of all connections together. A page already known is always
  // accepted, and the newest connection to attach it gets its answers.
  if (pages_.size() >= kMaxPages && !pages_.count(page)) return false;
  pages_[page] = connection;
  return true;
}

void BulkChannel::detach(const Connection* connection) {
  std::lock_guard lock(mutex_);
  for (auto it = pages_.begin(); it != pages_.end();) {
    auto held = it->second.lock();
    // Removes this connection's pages and those whose connection is gone. A page that has since
    // been attached by another live connection keeps its entry.
    if (!held || held.get() == connection)
      it = pages_.erase(it);
    else
      ++it;
  }
}

std::string BulkChannel::answer_buffer(size_t capacity) { return recycler_->take_answer(capacity); }

BulkChannel::Stats BulkChannel::stats() const { return {calls_.load(), answers_.load(), refused_.load()}; }

// For a call whose connection is known. The strings are taken by value, so when the connection has
// gone and false comes back, they are lost.
bool BulkChannel::answer(const std::weak_ptr<Connection>& connection, uint64_t page, uint64_t id, bool ok,
                         std::string text, std::vector<std::string> texts) {
  auto c = connection.lock();
  return c && c->send_answer(page, id, ok, text, &texts);
}

// Finds the connection by page and leaves `text` and `texts` untouched on false, so the caller can
// still send them another way. The channel's mutex is released before the connection's is taken.
bool BulkChannel::answer_page(uint64_t page, uint64_t id, bool ok, std::string& text, std::vector<std::string>* texts) {
  std::weak_ptr<Connection> connection;
  {
    std::lock_guard lock(mutex_);
    auto it = pages_.find(page);
    if (it == pages_.end()) return false;
    connection = it->second;
  }
  auto c = connection.lock();
  return c && c->send_answer(page, id, ok, text, texts);
}

// True only for this moment: the connection may close before the answer is sent, so the result of
// answer_page() still has to be checked.
bool BulkChannel::has_page(uint64_t page) {
  std::lock_guard lock(mutex_);
  auto it = pages_.find(page);
  return it != pages_.end() && !it->second.expired();
}

}  // namespace bx::fw::gtk
