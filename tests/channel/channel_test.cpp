// The private channel's two ends in one process, without a window system:
// calls and answers end to end, the memory kept between large calls, and
// every peer and frame the core must turn away.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "common/args.h"
#include "framework/bulk_socket.h"
#include "framework/extension/bulk_client.h"
#include "framework/gtk/bulk_channel.h"

namespace bx::fw::gtk {
namespace {

using bulk::BulkClient;
using namespace std::chrono_literals;

// The core's end, with the calls it got.
struct Core {
  // Guards `calls` and `from`, which the channel's handler fills while the test's thread waits on
  // `changed`.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<BulkChannel::Call> calls;
  // Runs parallel to `calls`: `from[i]` is the connection that brought `calls[i]`, and a test
  // answers a call through it. It is weak, so keeping it here does not keep a connection alive.
  std::vector<std::weak_ptr<BulkChannel::Connection>> from;
  // Declared last and so destroyed first: the handler uses the members above through `this`, and
  // they must outlive the channel.
  std::unique_ptr<BulkChannel> channel;

  // The default check accepts any process of this user, this one included, because most tests run
  // both ends in one process. `peer_allowed` refuses that, so a test of the real rule passes it in
  // explicitly.
  explicit Core(BulkChannel::PeerCheck check = [](const PeerCredentials& p) { return p.uid == geteuid(); }) {
    std::string error;
    channel = BulkChannel::open(
        [this](std::weak_ptr<BulkChannel::Connection> c, BulkChannel::Call call) {
          std::lock_guard lock(mutex);
          calls.push_back(std::move(call));
          from.push_back(std::move(c));
          changed.notify_all();
        },
        error, std::move(check));
    // A constructor cannot use ASSERT, which returns from the function, so a failed open is only
    // recorded here, with its reason.
    EXPECT_TRUE(channel) << error;
  }

  // Counts the calls since the core began, not new ones, so calls that came before the wait count
  // too. Gives false after ten seconds.
  bool wait_calls(size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return calls.size() >= n; });
  }
  size_t call_count() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
};

// The extension's end, with the answers and failures it got.
struct Extension {
  struct Answer {
    uint64_t page = 0, call = 0;
    // -2 stands until `arrived` sets the real status. The tests expect 1 for a good answer, 0 for
    // a failed one and 2 for a text sent ahead of its answer.
    int status = -2;
    std::string bytes;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::map<void*, Answer> arriving;
  std::vector<Answer> answers;
  std::vector<std::tuple<uint64_t, uint64_t, bool>> failures;
  // Last for the same reason as the core's channel: its hooks lock the mutex and fill the vectors
  // above.
  std::unique_ptr<BulkClient> client;

  explicit Extension(const std::string& path, const std::string& token) {
    BulkClient::Hooks hooks;
    // Hands out memory for a body whose length is known up front. The Answer lives on the heap and
    // its string is never resized, so the pointer stays good until the body is in. The ticket is
    // the only hold on it in between.
    hooks.place = [this](uint64_t page, uint64_t call, uint64_t length, bool, void*& ticket) {
      auto* a = new Answer{page, call, -2, std::string(length, '\0')};
      ticket = a;
      return reinterpret_cast<uint8_t*>(a->bytes.data());
    };
    hooks.arrived = [this](void* ticket, int status) {
      // Takes back the ownership that `place` gave away as a bare ticket. The status can be set
      // before locking, since nobody else sees this answer until it is in `answers`.
      std::unique_ptr<Answer> a(static_cast<Answer*>(ticket));
      a->status = status;
      std::lock_guard lock(mutex);
      answers.push_back(std::move(*a));
      changed.notify_all();
    };
    hooks.failed = [this](uint64_t page, uint64_t call, bool sent) {
      std::lock_guard lock(mutex);
      failures.emplace_back(page, call, sent);
      changed.notify_all();
    };
    client = std::make_unique<BulkClient>(path, token, std::move(hooks));
  }

  // Both counts must be reached. With the default of no failures `wait(2)` waits for answers
  // alone, and `wait(0, 1)` for a failure alone.
  bool wait(size_t answers_n, size_t failures_n = 0) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return answers.size() >= answers_n && failures.size() >= failures_n; });
  }
};

class TextPiece final : public BulkClient::Piece {
 public:
  // Keeps its own copy of the text, so a piece does not depend on the strings it was cut from.
  // `escape` and `part_ends` belong to the base class.
  TextPiece(std::u16string text, bool value, bool ends) : text_(std::move(text)) {
    escape = value ? bx::fw::bulk::Escape::string : bx::fw::bulk::Escape::none;
    part_ends = ends;
  }
  // Counts UTF-16 units, not characters: a character beyond U+FFFF counts as two.
  size_t units() const override { return text_.size(); }
  std::u16string_view text() override { return text_; }

 private:
  std::u16string text_;
};

// [JSON text, string value, JSON text, …] as the page hands them over, the
// string values cut into pieces of at most `piece` units.
BulkClient::Pieces pieces(const std::vector<std::u16string>& parts, size_t piece = SIZE_MAX) {
  BulkClient::Pieces out;
  for (size_t i = 0; i < parts.size(); ++i) {
    const auto& p = parts[i];
    // With `piece` 2, "abcde" becomes "ab", "cd" and "e", and only "e" ends its part. The `at ==
    // 0` lets an empty part through once, so that it too yields a piece that ends it. The cut is
    // by units and can fall inside a surrogate pair.
    for (size_t at = 0; at < p.size() || at == 0; at += piece) {
      size_t n = std::min(piece, p.size() - at);
      // Odd positions are string values and get escaped; even ones are JSON text and go as they
      // are.
      out.push_back(std::make_unique<TextPiece>(p.substr(at, n), i % 2 == 1, at + n >= p.size()));
      if (p.empty()) break;
    }
  }
  return out;
}

// Copies by length, so trailing spaces and zero bytes take part in a comparison.
std::string text_of(const Payload& p) { return std::string(p->text.data(), p->text.size()); }

TEST(Channel, CallsArriveReadyForTheParserAndAnswersComeBack) {
  Core core;
  Extension ext(core.channel->socket_path(), core.channel->token());
  ext.client->attach(7);
  // The start holds a quote, a backslash, control characters and characters of two and four UTF-8
  // bytes. With its 100011 units the value is cut into 25 pieces of up to 4096.
  const std::u16string value = u"x\"\\\n\x01 é \U0001F600 " + std::u16string(100000, u'q');
  ASSERT_TRUE(ext.client->call(7, 41, true, "save_zorv_file", pieces({u"{\"a\":1,\"t\":\"", value, u"\"}"}, 4096)));
  ASSERT_TRUE(core.wait_calls(1));
  // Read without the lock: the only call sent is in, so nothing appends to the vector any more.
  BulkChannel::Call& call = core.calls[0];
  EXPECT_EQ(call.page, 7u);
  EXPECT_EQ(call.id, 41u);
  EXPECT_TRUE(call.bytes);
  EXPECT_EQ(call.name, "save_zorv_file");
  Args args(call.name, call.args);
  EXPECT_EQ(args.u32("a"), 1u);
  // The parser undoes the escaping, so what comes out is the value itself in UTF-8, not its
  // escaped form.
  std::string expected = "x\"\\\n\x01 \xc3\xa9 \xf0\x9f\x98\x80 " + std::string(100000, 'q');
  EXPECT_EQ(args.str_view("t"), expected);

  EXPECT_TRUE(BulkChannel::answer(core.from[0], 7, 41, true, "{\"ok\":true}"));
  // The extension never made a call 42, yet the answer is delivered: neither end pairs answers
  // with calls here.
  EXPECT_TRUE(BulkChannel::answer(core.from[0], 7, 42, false, "it failed"));
  ASSERT_TRUE(ext.wait(2));
  EXPECT_EQ(ext.answers[0].bytes, "{\"ok\":true}");
  EXPECT_EQ(ext.answers[0].status, 1);
  EXPECT_EQ(ext.answers[1].bytes, "it failed");
  EXPECT_EQ(ext.answers[1].status, 0);
  // Only calls count, not the two answers.
  EXPECT_EQ(core.channel->stats().calls, 1u);
}

class BytesAttachment final : public BulkClient::Attachment {
 public:
  explicit BytesAttachment(std::vector<uint8_t> b) : bytes_(std::move(b)) {}
  std::span<const uint8_t> bytes() const override { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

TEST(Channel, AttachmentsArriveBesideTheTextInOrder) {
  Core core;
  Extension ext(core.channel->socket_path(), core.channel->token());
  ext.client->attach(3);
  std::vector<uint8_t> large(9 << 20);
  // `i * 31` alone repeats every 256 bytes. The second term adds one for each 8 KiB block, so a
  // chunk that lands in a neighbouring block compares unequal.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 31 + (i >> 13));
  BulkClient::Attachments attached;
  attached.push_back(std::make_unique<BytesAttachment>(std::vector<uint8_t>{1, 2, 3}));
  attached.push_back(std::make_unique<BytesAttachment>(std::vector<uint8_t>{}));
  attached.push_back(std::make_unique<BytesAttachment>(large));
  // The numbers in the JSON are positions in `attached`, deliberately not in order: p[0] is the
  // large one, p[1] the three bytes and p[2] the empty one, which still takes up a position.
  ASSERT_TRUE(ext.client->call(3, 1, false, "export_webtoon_slices",
                               pieces({u"{\"p\":[{\"$bytes\":2},{\"$bytes\":0},{\"$bytes\":1}]}"}),
                               std::move(attached)));
  ASSERT_TRUE(core.wait_calls(1));
  Args args(core.calls[0].name, core.calls[0].args);
  const auto p = args.bytes_list("p");
  ASSERT_EQ(p.size(), 3u);
  EXPECT_TRUE(std::ranges::equal(p[0].bytes, large));
  EXPECT_TRUE(std::ranges::equal(p[1].bytes, std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(p[2].raw && p[2].bytes.empty());
}

TEST(Channel, TextsGoAheadOfTheirAnswer) {
  Core core;
  Extension ext(core.channel->socket_path(), core.channel->token());
  ext.client->attach(5);
  ASSERT_TRUE(ext.client->call(5, 9, false, "load_zorv_file", pieces({u"{}"})));
  ASSERT_TRUE(core.wait_calls(1));
  const std::string large(5 << 20, 'd');
  // Each text travels as an answer of its own under the same call id, and the JSON that refers to
  // them by position comes last.
  ASSERT_TRUE(BulkChannel::answer(core.from[0], 5, 9, true, R"([{"$text":0},{"$text":1}])", {"漢字", large}));
  // Through the page's way too, for a call that came by WebKit's.
  std::string text = R"({"$text":0})";
  std::vector<std::string> texts = {"t"};
  ASSERT_TRUE(core.channel->answer_page(5, 10, true, text, &texts));
  // Two texts and their answer, then one text and its answer, make five.
  ASSERT_TRUE(ext.wait(5));
  std::vector<std::tuple<uint64_t, int, std::string>> got;
  // Large bodies are shown as a word to keep a failed comparison readable; the full text is
  // compared below.
  for (const auto& a : ext.answers) got.emplace_back(a.call, a.status, a.bytes.size() > 1000 ? "large" : a.bytes);
  const std::vector<std::tuple<uint64_t, int, std::string>> want = {
      {9, 2, "漢字"}, {9, 2, "large"}, {9, 1, R"([{"$text":0},{"$text":1}])"}, {10, 2, "t"}, {10, 1, R"({"$text":0})"}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(ext.answers[1].bytes, large);
}

TEST(Channel, AnswersForAPageGoWhereItAttached) {
  Core core;
  Extension ext(core.channel->socket_path(), core.channel->token());
  ext.client->attach(9);
  // The attach frame is in once a call after it arrives.
  ASSERT_TRUE(ext.client->call(9, 1, false, "n", pieces({u"{}"})));
  ASSERT_TRUE(core.wait_calls(1));
  std::string text(5 << 20, 'z');
  EXPECT_TRUE(core.channel->answer_page(9, 77, true, text));
  // A page that is attached takes the text away from the caller. For page 10, which nobody
  // attached, the call gives false and leaves the text untouched, so the caller still has it.
  EXPECT_TRUE(text.empty());
  std::string other = "kept";
  EXPECT_FALSE(core.channel->answer_page(10, 78, true, other));
  EXPECT_EQ(other, "kept");
  ASSERT_TRUE(ext.wait(1));
  EXPECT_EQ(ext.answers[0].page, 9u);
  EXPECT_EQ(ext.answers[0].call, 77u);
  EXPECT_EQ(ext.answers[0].bytes, std::string(5 << 20, 'z'));
}

TEST(Channel, LargeCallsReuseTheMemoryOfTheLastOne) {
  Core core;
  Extension ext(core.channel->socket_path(), core.channel->token());
  const std::u16string big(40 << 20, u'b');
  const char* first = nullptr;
  for (uint64_t id = 1; id <= 2; ++id) {
    // 40 Mi units cut at 2 Mi give 20 pieces for the value.
    ASSERT_TRUE(ext.client->call(3, id, false, "__test_sink", pieces({u"{\"text\":\"", big, u"\"}"}, 1 << 21)));
    ASSERT_TRUE(core.wait_calls(id));
    BulkChannel::Call call;
    {
      std::lock_guard lock(core.mutex);
      // Moved out so that the payload dies with this round of the loop. Left in `core.calls`, the
      // first call would still hold its memory when the second arrives. The emptied element stays
      // in the vector, so `wait_calls(id)` still counts right.
      call = std::move(core.calls.back());
    }
    Args args(call.name, call.args);
    EXPECT_EQ(args.str_view("text").size(), big.size());
    EXPECT_EQ(args.str_view("text").find_first_not_of('b'), std::string_view::npos);
    if (id == 1)
      first = call.args->text.data();
    else
      EXPECT_EQ(call.args->text.data(), first);
  }
  // An answer's memory comes back for the next large answer.
  std::string answer = core.channel->answer_buffer(8 << 20);
  answer.assign(8 << 20, 'a');
  // Taken after the fill, because `assign` may move the string to other memory.
  const char* sent = answer.data();
  ASSERT_TRUE(BulkChannel::answer(core.from[0], 3, 9, true, std::move(answer)));
  ASSERT_TRUE(ext.wait(1));
  EXPECT_EQ(ext.answers[0].bytes.size(), size_t{8} << 20);
  // The writer hands it back just after the last byte left.
  bool reused = false;
  // Waits at most five seconds in steps of 10 ms. `sent` is only compared as an address and never
  // read through.
  for (int i = 0; i < 500 && !reused; ++i) {
    std::string again = core.channel->answer_buffer(8 << 20);
    reused = again.data() == sent && again.empty();
    if (!reused) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(reused);
}

TEST(Channel, TheFolderAndSocketAreThisUsersAloneAndGoAtTheEnd) {
  std::string folder, path;
  {
    // The inner block ends the core's life, so the checks after it see what its destructor left
    // behind.
    Core core;
    folder = core.channel->folder();
    path = core.channel->socket_path();
    struct stat st {};
    // `lstat` does not follow links, so a link to a folder or socket elsewhere would fail the type
    // checks.
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // `rfind` from position 0 can match only at the start, so this asks whether the path begins
    // with the folder.
    EXPECT_EQ(path.rfind(folder + "/", 0), 0u);
    EXPECT_EQ(core.channel->token().size(), 64u);
    // The temporary core runs beside the first one: two channels in one process each have a token
    // of their own.
    EXPECT_NE(core.channel->token(), Core().channel->token());
  }
  struct stat st {};
  EXPECT_NE(lstat(path.c_str(), &st), 0);
  EXPECT_NE(lstat(folder.c_str(), &st), 0);
}

TEST(ChannelPeers, OnlyThisUsersProcessesStartedFromThisOne) {
  pid_t child = fork();
  if (child == 0) {
    // Keeps the child alive, so its pid can be looked up until the parent kills it.
    pause();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  EXPECT_TRUE(descends_from(child, getpid()));
  // A process counts as descending from itself, yet `peer_allowed` must refuse ourselves, as the
  // table below demands.
  EXPECT_TRUE(descends_from(getpid(), getpid()));
  EXPECT_FALSE(descends_from(getppid(), getpid()));
  EXPECT_FALSE(descends_from(1, getpid()));
  const struct {
    const char* who;
    PeerCredentials peer;
    bool allowed;
  } cases[] = {
      {"a child of ours", {child, geteuid()}, true},
      {"ourselves", {getpid(), geteuid()}, false},
      {"a child of ours as another user", {child, geteuid() + 1}, false},
      {"the process that started us", {getppid(), geteuid()}, false},
      {"init", {1, geteuid()}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(peer_allowed(c.peer), c.allowed) << c.who;
  kill(child, SIGKILL);
  // Must come before the last check: until it is reaped, a killed child remains as a zombie with
  // its pid. Once it is gone, an unknown pid counts as no descendant.
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(descends_from(child, getpid())) << "gone";
}

// A raw socket to the channel, as any local process could open one.
struct Knock {
  int fd = -1;
  explicit Knock(const std::string& path) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copies the closing zero too; the path has to fit into `sun_path`.
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      fd = -1;
    }
    // Keeps a core that neither answers nor hangs up from blocking the test for good. The read
    // then fails with another error, and `closed` gives false.
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~Knock() {
    if (fd >= 0) ::close(fd);
  }
  bool hello(const std::string& token, uint64_t version = bulk::kProtocolVersion) {
    bulk::Header h;
    h.kind = bulk::Kind::hello;
    // A hello carries the protocol version in the call field and the token as its body.
    h.call = version;
    h.length = token.size();
    return bulk::write_frame(fd, h, token.data(), token.size());
  }
  bool welcomed() {
    auto h = bulk::read_header(fd);
    return h && h->kind == bulk::Kind::welcome;
  }
  void send(const void* bytes, size_t n) { bulk::write_all(fd, bytes, n); }
  // Sends the body as given without comparing it to the header, so a test can announce one length
  // and send another.
  void send(const bulk::Header& h, std::string_view body = {}) {
    auto raw = bulk::encode(h);
    send(raw.data(), raw.size());
    send(body.data(), body.size());
  }
  // True when the core closed its end (it sends nothing else to these).
  bool closed() {
    char c;
    ssize_t n = ::read(fd, &c, 1);
    // A reset counts as closed too: the core may hang up with frames still unread, and the reader
    // then sees ECONNRESET instead of an end of file.
    return n == 0 || (n < 0 && errno == ECONNRESET);
  }
};

// In a call frame `length` announces the data that will follow in later frames, while the name
// comes right behind the header and is counted by `name`. So `frame(call, 1, 10, 0, 1)` with the
// body "n" is complete in itself.
bulk::Header frame(bulk::Kind kind, uint64_t call, uint64_t length, uint8_t flags = 0, uint16_t name = 0) {
  bulk::Header h;
  h.kind = kind;
  h.flags = flags;
  h.name_length = name;
  h.page = 5;
  h.call = call;
  h.length = length;
  return h;
}

TEST(ChannelPeers, TheCoreTurnsAwayItselfAndWhoeverLacksTheToken) {
  Core core(peer_allowed);
  {
    // This test process did not start from the core's: refused at once.
    Knock k(core.channel->socket_path());
    // Connecting works even for a refused peer; the core turns it away afterwards by closing.
    ASSERT_GE(k.fd, 0);
    k.hello(core.channel->token());
    EXPECT_TRUE(k.closed());
  }
  // A child of ours with the token is let in; with another it is not.
  for (bool right : {true, false}) {
    pid_t child = fork();
    if (child == 0) {
      // A failed expectation in the child would not reach the parent, so the exit code carries the
      // result. `_exit` also skips the destructor of the copied Core, which would remove the
      // folder the parent still uses.
      Knock k(core.channel->socket_path());
      k.hello(right ? core.channel->token() : std::string(64, 'f'));
      _exit(k.welcomed() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), right ? 0 : 1) << right;
  }
  // This process and the child with the wrong token; the child let in does not count.
  EXPECT_EQ(core.channel->stats().refused, 2u);
}

TEST(ChannelPeers, AnotherUserCannotEvenReachTheSocket) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  // Accepts everybody, so only the file permissions can keep the other user out.
  Core core([](const PeerCredentials&) { return true; });
  pid_t child = fork();
  if (child == 0) {
    // The group goes first, since after `setuid` the process may no longer change it. Code 2 tells
    // a failed setup from a connection that was let through, which gives 1.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, core.channel->socket_path().c_str(), core.channel->socket_path().size() + 1);
    bool refused = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno == EACCES;
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ChannelPeers, AClientTurnedAwayHandsItsCallsBackUnsent) {
  for (bool peer : {true, false}) {
    const char* why = peer ? "wrong token" : "not a peer";
    // The two lambdas have different types, so each is wrapped in a PeerCheck to give the
    // conditional a common one.
    Core core(peer ? BulkChannel::PeerCheck([](const PeerCredentials&) { return true; })
                   : BulkChannel::PeerCheck([](const PeerCredentials&) { return false; }));
    Extension ext(core.channel->socket_path(), peer ? std::string(64, '0') : core.channel->token());
    // Refused before the call was queued, or after: either way it comes back unsent.
    if (ext.client->call(1, 5, false, "save", pieces({u"{}"}))) {
      ASSERT_TRUE(ext.wait(0, 1)) << why;
      // The false means the call was never sent, which agrees with the core having seen no call at
      // all.
      EXPECT_EQ(ext.failures[0], std::make_tuple(uint64_t{1}, uint64_t{5}, false)) << why;
    }
    EXPECT_FALSE(ext.client->usable()) << why;
    EXPECT_FALSE(ext.client->call(1, 6, false, "save", pieces({u"{}"}))) << why;
    EXPECT_EQ(core.call_count(), 0u) << why;
  }
}

TEST(ChannelFrames, AnythingOutOfOrderEndsTheConnectionAndRunsNothing) {
  struct Case {
    const char* what;
    std::function<void(Knock&)> send;
  } cases[] = {
      {"a call before the hello", [](Knock& k) { k.send(frame(bulk::Kind::call, 1, 10, 0, 1), "n"); }},
      {"the hello of another version", [](Knock&) {}},
      {"data for no call", [](Knock& k) { k.send(frame(bulk::Kind::data, 1, 2), "{}"); }},
      {"an end for no call", [](Knock& k) { k.send(frame(bulk::Kind::end, 1, 0)); }},
      {"the same call twice",
       [](Knock& k) {
         // The first frame is in order and opens call 1; only the repeated id is the offence.
         k.send(frame(bulk::Kind::call, 1, 10, 0, 1), "n");
         k.send(frame(bulk::Kind::call, 1, 10, 0, 1), "n");
       }},
      {"more data than the call announced",
       [](Knock& k) {
         // Announces two bytes and then sends three.
         k.send(frame(bulk::Kind::call, 1, 2, 0, 1), "n");
         k.send(frame(bulk::Kind::data, 1, 3), "{} ");
         k.send(frame(bulk::Kind::end, 1, 0));
       }},
      {"an answer, which only the core sends",
       [](Knock& k) { k.send(frame(bulk::Kind::answer, 1, 0, bulk::kFlagOk)); }},
      {"a welcome, which only the core sends", [](Knock& k) { k.send(frame(bulk::Kind::welcome, 0, 0)); }},
      {"a second hello", [](Knock& k) { k.send(frame(bulk::Kind::hello, bulk::kProtocolVersion, 0)); }},
      {"garbage", [](Knock& k) { k.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n.........", 36); }},
      {"too many calls under way",
       [](Knock& k) {
         // None of these calls is ended, so all 65 are under way at once.
         for (uint64_t id = 1; id <= 65; ++id) k.send(frame(bulk::Kind::call, id, 10, 0, 1), "n");
       }},
      {"a name cut short",
       [](Knock& k) {
         k.send(frame(bulk::Kind::call, 1, 10, 0, 10), "abc");
         ::shutdown(k.fd, SHUT_WR);
       }},
      {"bytes for no call", [](Knock& k) { k.send(frame(bulk::Kind::bytes, 1, 2), "ab"); }},
      {"bytes cut short",
       [](Knock& k) {
         k.send(frame(bulk::Kind::call, 1, 10, 0, 1), "n");
         k.send(frame(bulk::Kind::bytes, 1, 100), "abc");
         ::shutdown(k.fd, SHUT_WR);
       }},
      {"a header cut short",
       [](Knock& k) {
         k.send("BXX1\x04", 5);
         ::shutdown(k.fd, SHUT_WR);
       }},
  };
  for (const auto& c : cases) {
    Core core;
    Knock k(core.channel->socket_path());
    std::string what = c.what;
    // The case's name decides the handshake, so renaming one of these two cases means changing the
    // comparison as well.
    if (what == "the hello of another version") {
      k.hello(core.channel->token(), bulk::kProtocolVersion + 1);
    } else if (what != "a call before the hello") {
      k.hello(core.channel->token());
      // Also takes the welcome off the socket. Left there, its first byte would make `closed`
      // report an open connection.
      ASSERT_TRUE(k.welcomed()) << what;
    }
    c.send(k);
    EXPECT_TRUE(k.closed()) << what;
    EXPECT_EQ(core.call_count(), 0u) << what;
  }
}

TEST(ChannelFrames, AnAbortedCallRunsNothingAndTheNextOneDoes) {
  Core core;
  Knock k(core.channel->socket_path());
  k.hello(core.channel->token());
  ASSERT_TRUE(k.welcomed());
  k.send(frame(bulk::Kind::call, 1, 8, 0, 1), "a");
  k.send(frame(bulk::Kind::data, 1, 2), "{}");
  // Only two of the eight announced bytes were sent. With the abort flag that is allowed, and the
  // connection goes on to the next call.
  k.send(frame(bulk::Kind::end, 1, 0, bulk::kFlagAbort));
  k.send(frame(bulk::Kind::call, 2, 8, 0, 1), "b");
  k.send(frame(bulk::Kind::data, 2, 8), "{\"x\":1} ");
  k.send(frame(bulk::Kind::end, 2, 0));
  ASSERT_TRUE(core.wait_calls(1));
  // Frames are handled in order, so a call "a" would have come before "b"; a single call shows it
  // was dropped.
  EXPECT_EQ(core.calls.size(), 1u);
  EXPECT_EQ(core.calls[0].name, "b");
  EXPECT_EQ(text_of(core.calls[0].args), "{\"x\":1} ");
}

}  // namespace
}  // namespace bx::fw::gtk
