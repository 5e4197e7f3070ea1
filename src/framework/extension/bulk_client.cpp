/*
 * Carries calls over a Unix socket: call() and attach() queue jobs under mutex_, the writer
 * connects, greets and sends them one at a time, and the reader passes answers to the hooks. A
 * call enters awaiting_ just before its end frame and leaves when its answer's header comes. Once
 * both loops run, the one that ends shuts the socket down, which ends the other too, and fail_all
 * reports the calls left over. The channel does not reconnect.
 */
#include "framework/extension/bulk_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "framework/bulk_socket.h"
#include "framework/extension/utf16_encoder.h"
#include "framework/prefault.h"

namespace bx::fw::bulk {

BulkClient::BulkClient(std::string socket_path, std::string token, Hooks hooks)
    : path_(std::move(socket_path)), token_(std::move(token)), hooks_(std::move(hooks)) {
  writer_ = std::thread([this] { write_loop(); });
}

BulkClient::~BulkClient() {
  int fd;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    fd = fd_;
  }
  wake_.notify_all();
  // Shutdown wakes a thread blocked on the socket, while the descriptor number stays taken until
  // both threads are joined.
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
  if (writer_.joinable()) writer_.join();
  // The writer may have connected meanwhile; it started the reader after that.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  // Joined after the writer, because the writer is the thread that assigns reader_.
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) ::close(fd_);
}

bool BulkClient::usable() const {
  std::lock_guard lock(mutex_);
  return !broken_;
}

void BulkClient::attach(uint64_t page) {
  Job job;
  job.attach = true;
  job.page = page;
  {
    std::lock_guard lock(mutex_);
    if (broken_) return;
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

bool BulkClient::call(uint64_t page, uint64_t id, bool bytes, std::string name, Pieces pieces,
                      Attachments attachments) {
  Job job;
  job.page = page;
  job.id = id;
  job.bytes = bytes;
  job.name = std::move(name);
  job.pieces = std::move(pieces);
  job.attachments = std::move(attachments);
  uint64_t attached = 0;
  for (const auto& a : job.attachments) attached += a->bytes().size();
  {
    std::lock_guard lock(mutex_);
    // broken_ is checked under the lock that fail_all sets it with, so no job can slip into queue_
    // after fail_all emptied it.
    if (broken_ || job.name.size() > kMaxName || job.attachments.size() > kMaxAttachments || attached > kMaxBody)
      return false;
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

bool BulkClient::connect_and_greet() {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path_.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  {
    // Published before connect so the destructor can shut it down. If stopping_ is already set,
    // the destructor may have read -1, so this thread gives up itself.
    std::lock_guard lock(mutex_);
    fd_ = fd;
    if (stopping_) return false;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
  Header hello;
  hello.kind = Kind::hello;
  hello.call = kProtocolVersion;
  hello.length = token_.size();
  if (!write_frame(fd, hello, token_.data(), token_.size())) return false;
  // A core that refuses us closes the socket instead of answering.
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  auto welcome = read_header(fd);
  // An answer may take any length of time, so the reader must not inherit the limit.
  timeval none{0, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
  return welcome && welcome->kind == Kind::welcome;
}

void BulkClient::write_loop() {
  if (!connect_and_greet()) {
    fail_all();
    return;
  }
  reader_ = std::thread([this] { read_loop(); });
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || broken_ || !queue_.empty(); });
      if (stopping_ || broken_) break;
      // From here until send_call registers it, the call is in neither queue_ nor awaiting_, so
      // fail_all cannot report it and a failed send is reported in this loop.
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    if (job.attach) {
      Header h;
      h.kind = Kind::attach;
      h.page = job.page;
      if (!write_frame(fd_, h)) break;
    } else if (!send_call(job)) {
      // The core runs a call only once its end frame is in: this one can still go another way.
      hooks_.failed(job.page, job.id, false);
      break;
    }
  }
  ::shutdown(fd_, SHUT_RDWR);
  fail_all();
}

bool BulkClient::send_call(Job& job) {
  uint64_t bound = 0;
  for (const auto& piece : job.pieces) bound += Utf16Encoder::bound(piece->units(), piece->escape);
  Header h;
  h.kind = Kind::call;
  h.flags = job.bytes ? kFlagBytes : 0;
  h.name_length = static_cast<uint16_t>(job.name.size());
  h.page = job.page;
  h.call = job.id;
  h.length = bound;
  if (bound > kMaxBody || !write_frame(fd_, h, job.name.data(), job.name.size())) return false;
  if (!send_pieces(job)) return false;
  for (auto& attachment : job.attachments) {
    const std::span<const uint8_t> bytes = attachment->bytes();
    Header b;
    b.kind = Kind::bytes;
    b.page = job.page;
    b.call = job.id;
    b.length = bytes.size();
    if (!write_frame(fd_, b, bytes.data(), bytes.size())) return false;
    attachment.reset();  // the page's array goes back to the main thread, soon
  }
  Header end;
  end.kind = Kind::end;
  end.page = job.page;
  end.call = job.id;
  {
    // Registered before the end frame goes out; otherwise the reader could handle the answer first
    // and a stale entry would stay behind.
    std::lock_guard lock(mutex_);
    awaiting_.insert({job.page, job.id});
  }
  if (write_frame(fd_, end)) return true;
  // write_loop reports this call as unsent; an entry left here would have fail_all report it as
  // sent too.
  std::lock_guard lock(mutex_);
  awaiting_.erase({job.page, job.id});
  return false;
}

// Helper threads widen and encode the pieces, a few ahead, while this one
// sends them in order: one thread alone encodes slower than the socket moves.
bool BulkClient::send_pieces(Job& job) {
  struct Slot {
    Buffer* buffer = nullptr;
    Utf16Encoder::Encoded encoded;
  };
  const size_t count = job.pieces.size();
  std::vector<Slot> slots(count);
  std::mutex m;
  std::condition_variable cv;
  std::vector<Buffer*> idle;
  for (auto& b : buffers_) idle.push_back(&b);
  size_t next = 0;
  bool stop = false;
  auto encode_some = [&] {
    for (;;) {
      size_t i;
      Buffer* buffer;
      {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return stop || next == count || !idle.empty(); });
        if (stop || next == count) return;
        // Index and buffer are claimed under one lock, so claimed pieces form a run from the
        // front. The piece the sender waits for therefore has a buffer already or gets the next
        // idle one, and later pieces cannot starve it.
        i = next++;
        buffer = idle.back();
        idle.pop_back();
      }
      auto& piece = job.pieces[i];
      std::u16string_view text = piece->text();
      size_t room = Utf16Encoder::bound(text.size(), piece->escape);
      buffer->reserve(room);
      Utf16Encoder::Encoded encoded = Utf16Encoder::encode(text, piece->escape, buffer->data.get());
      {
        std::lock_guard lock(m);
        slots[i] = {buffer, encoded};
      }
      cv.notify_all();
    }
  };
  std::vector<std::thread> encoders;
  for (size_t t = 0; t < std::min(kEncoders, count); ++t) encoders.emplace_back(encode_some);

  auto send_data = [&](const char* bytes, size_t n) {
    Header d;
    d.kind = Kind::data;
    d.page = job.page;
    d.call = job.id;
    d.length = n;
    return n == 0 || write_frame(fd_, d, bytes, n);
  };
  bool ok = true;
  char16_t tail = 0;  // the high surrogate the piece before left out
  char joint[Utf16Encoder::kJoinBound];
  for (size_t i = 0; i < count && ok; ++i) {
    Slot slot;
    {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return slots[i].buffer != nullptr; });
      slot = slots[i];
    }
    // Both fields are read before the reset below destroys the piece.
    Escape escape = job.pieces[i]->escape;
    bool ends = job.pieces[i]->part_ends;
    job.pieces[i].reset();  // its engine string goes back to the main thread, soon
    // A cut between pieces can split a surrogate pair. With U+1F600 (D83D DE00), one piece reports
    // D83D as tail_high and the next DE00 as head_low; join encodes the two together, and the
    // result goes out ahead of the second piece's own bytes.
    ok = send_data(joint, Utf16Encoder::join(tail, slot.encoded.head_low, escape, joint)) &&
         send_data(slot.buffer->data.get(), slot.encoded.bytes);
    tail = slot.encoded.tail_high;
    if (ok && ends) {
      // No partner can follow once the string ends, so a leftover high surrogate is flushed here
      // and not carried into the next string.
      ok = send_data(joint, Utf16Encoder::join(tail, 0, escape, joint));
      tail = 0;
    }
    {
      std::lock_guard lock(m);
      idle.push_back(slot.buffer);
      stop = !ok;
    }
    cv.notify_all();
  }
  {
    // The encoders use this function's locals, so they must be stopped and joined before it
    // returns.
    std::lock_guard lock(m);
    stop = true;
  }
  cv.notify_all();
  for (auto& t : encoders) t.join();
  return ok;
}

bool BulkClient::read_into(uint8_t* to, size_t length) {
  Prefault ahead(to, length);
  return read_exact(fd_, to, length);
}

void BulkClient::read_loop() {
  for (;;) {
    auto h = read_header(fd_);
    if (!h || (h->kind != Kind::answer && h->kind != Kind::bytes)) break;
    const bool beside = h->kind == Kind::bytes;
    if (!beside) {
      // From its header on, the answer's outcome goes through the ticket, so fail_all must not
      // report the call as well. A text beside it leaves the entry, as the answer is still to
      // come.
      std::lock_guard lock(mutex_);
      awaiting_.erase({h->page, h->call});
    }
    void* ticket = nullptr;
    uint8_t* to = hooks_.place(h->page, h->call, h->length, beside, ticket);
    if (!ticket) {
      // The unwanted body must still be read, or its bytes would be taken for the next header.
      if (!skip(fd_, h->length)) break;
      continue;
    }
    bool whole = h->length == 0 || read_into(to, h->length);
    hooks_.arrived(ticket, !whole ? -1 : beside ? 2 : (h->flags & kFlagOk) ? 1 : 0);
    if (!whole) break;
  }
  ::shutdown(fd_, SHUT_RDWR);
  fail_all();
}

void BulkClient::fail_all() {
  std::deque<Job> queued;
  std::set<std::pair<uint64_t, uint64_t>> awaiting;
  {
    // Both threads can end up here; swapping under the lock gives an entry to only one of them.
    // The hooks then run without the lock, so they may call back into this object.
    std::lock_guard lock(mutex_);
    broken_ = true;
    queued.swap(queue_);
    awaiting.swap(awaiting_);
  }
  wake_.notify_all();
  for (const auto& job : queued)
    if (!job.attach) hooks_.failed(job.page, job.id, false);
  for (const auto& [page, id] : awaiting) hooks_.failed(page, id, true);
}

}  // namespace bx::fw::bulk
