#pragma once
// The web-process extension's end of the private channel: it connects to
// the core and presents the launch's token, then a writer thread encodes and
// sends the calls and a reader thread takes the answers, so the page's main
// thread never waits on the socket. No WebKit here: the extension hands in
// the text as pieces and says where answers go through the hooks.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "framework/extension/utf16_encoder.h"

namespace bx::fw::bulk {

class BulkClient {
 public:
  // A stretch of a call's argument text (UTF-16, as the page holds it).
  class Piece {
   public:
    virtual ~Piece() = default;              // on the writer's thread
    virtual size_t units() const = 0;        // any thread
    virtual std::u16string_view text() = 0;  // on one of the writer's threads
    Escape escape = Escape::none;            // how its text is escaped on the way
    bool part_ends = true;                   // the last piece of its string
  };
  using Pieces = std::vector<std::unique_ptr<Piece>>;

  // Bytes the page passed as they are, sent after the text.
  class Attachment {
   public:
    virtual ~Attachment() = default;                     // on the writer's thread
    virtual std::span<const uint8_t> bytes() const = 0;  // any thread
  };
  using Attachments = std::vector<std::unique_ptr<Attachment>>;

  struct Hooks {
    // An answer of `length` bytes for call `call` of `page` is arriving, or
    // a text that goes beside it (`beside`): where to put it (nullptr is
    // fine for no bytes), or a null ticket to have it dropped. On the reader
    // thread.
    std::function<uint8_t*(uint64_t page, uint64_t call, uint64_t length, bool beside, void*& ticket)> place;
    // The answer is in place: `status` 1 resolved, 0 the core's error text,
    // -1 the channel closed while it arrived; for a text beside it, 2. On
    // the reader thread.
    std::function<void(void* ticket, int status)> arrived;
    // The call will get no answer: `sent` false when none of it left, so
    // that it can still go another way. On either thread.
    std::function<void(uint64_t page, uint64_t call, bool sent)> failed;
  };

  // Connects on its own thread straight away.
  BulkClient(std::string socket_path, std::string token, Hooks hooks);
  // For tests; the extension keeps its client until the process ends.
  ~BulkClient();
  BulkClient(const BulkClient&) = delete;
  BulkClient& operator=(const BulkClient&) = delete;

  // False once the channel failed or was refused: take WebKit's paths.
  bool usable() const;
  void attach(uint64_t page);
  // Queues a call; false, and nothing queued, when the channel is not usable.
  bool call(uint64_t page, uint64_t id, bool bytes, std::string name, Pieces pieces, Attachments attachments = {});

 private:
  struct Job {
    bool attach = false;
    uint64_t page = 0, id = 0;
    bool bytes = false;
    std::string name;
    Pieces pieces;
    Attachments attachments;
  };
  void write_loop();
  void read_loop();
  bool read_into(uint8_t* to, size_t length);
  bool connect_and_greet();
  bool send_call(Job& job);
  bool send_pieces(Job& job);
  void fail_all();

  std::string path_, token_;
  Hooks hooks_;
  int fd_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::set<std::pair<uint64_t, uint64_t>> awaiting_;  // sent, answer not yet here
  bool broken_ = false;
  bool stopping_ = false;
  std::thread writer_, reader_;
  static constexpr size_t kEncoders = 3;
  // Room for an encoded piece, reused; left uninitialised, so only what
  // pieces take of it is ever memory.
  struct Buffer {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    void reserve(size_t n) {
      if (n <= size) return;
      data.reset(new char[n]);
      size = n;
    }
  };
  Buffer buffers_[kEncoders + 2];  // encoded pieces on their way
};

}  // namespace bx::fw::bulk
