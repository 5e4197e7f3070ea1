/*
 * Holds the main window's recovery snapshot and protected marker on disk and answers the commands
 * that write, read and clear them. Writes and clears take one mutex and then pass one arrival
 * check, so work that a pool thread picks up late cannot undo newer work. Reads take no lock,
 * because a write swaps in a finished file by rename: a reader gets the old text or the new, not a
 * mixture. Pictures are expanded into a snapshot before it is stored and taken out again after it
 * is read.
 */
#include "app/recovery_store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <pwd.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/app_info.h"
#include "common/json.h"
#include "common/picture_store.h"

namespace bx {
namespace fs = std::filesystem;

namespace {

constexpr const char* kSnapshotName = "autorecovery.json";
constexpr const char* kMarkerName = "autorecovery-protected.json";
constexpr const char* kMainWindow = "main";

[[noreturn]] void fail_errno(std::string_view what, int err) {
  throw CommandError(fmt::format("Auto-recovery {} failed: {}", what, std::strerror(err)));
}

// A single write may accept fewer bytes than asked, so the written part is cut off the front until
// nothing is left. On false, errno still holds the cause for the caller.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void sync_dir(const fs::path& dir) {
  // Makes the rename itself durable; a folder that cannot be opened keeps the
  // file written all the same.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void only_main(const CommandCall& call) {
  if (call.window_label != kMainWindow)
    throw CommandError(fmt::format("command `{}` is only for the main window", call.args.command()));
}

// Built on the first call and then shared, so the commands meet on one mutex and one arrival
// counter. A store per call would have nothing to compare arrivals with.
RecoveryStore& app_store() {
  static RecoveryStore store(app_data_dir);
  return store;
}

// A large text goes beside the answer when the answer can carry it.
std::string answer_text(const CommandCall& call, std::optional<std::string> text) {
  if (!text) return std::string(json::null_text);
  if (call.answer_texts) {
    // The index is the list's size before the push: the first text is answered as {"$text":0}, the
    // next as {"$text":1}. Pushing first would shift it by one.
    std::string out = fmt::format(R"({{"$text":{}}})", call.answer_texts->size());
    call.answer_texts->push_back(std::move(*text));
    return out;
  }
  return json::quoted(*text);
}

// The result is a view and owns nothing, so callers use it up before the call ends. Raw bytes are
// checked as UTF-8 here because the code after this handles them as text.
std::string_view text_arg(const CommandCall& call) {
  const ByteInput input = call.args.bytes("text");
  if (!input.raw) return input.text;
  const std::string_view bytes(reinterpret_cast<const char*>(input.bytes.data()), input.bytes.size());
  if (!simdjson::validate_utf8(bytes.data(), bytes.size())) call.args.fail("text", "the bytes are not UTF-8 text");
  return bytes;
}

}  // namespace

fs::path RecoveryStore::path_of(RecoveryFile which) const {
  return dir_() / (which == RecoveryFile::snapshot ? kSnapshotName : kMarkerName);
}

// Call with mutex_ held. After arrival 7 has been applied, 5 is refused while 7 and 9 pass. The
// number is recorded before the file work, so it stands even if that work then throws.
bool RecoveryStore::supersedes(uint64_t arrival) {
  if (arrival < last_arrival_) return false;
  last_arrival_ = arrival;
  return true;
}

bool RecoveryStore::write(RecoveryFile which, std::string_view text, uint64_t arrival) {
  std::lock_guard lock(mutex_);
  if (!supersedes(arrival)) return false;
  const fs::path target = path_of(which);
  const fs::path dir = target.parent_path();
  // One mkdir is enough when just the last folder is missing. If its parent is missing too, mkdir
  // fails with ENOENT and create_directories builds the whole chain.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) fail_errno("write", ec.value());
  }
  // The temp file sits beside the target because rename cannot cross file systems. mkostemp
  // overwrites the six X characters in place, so temp then holds the real name that rename and
  // unlink need.
  std::string temp = target.string() + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) fail_errno("write", errno);
  int err = 0;
  // The fsync must come before the rename; otherwise a crash could leave the final name on a file
  // whose text never reached the disk.
  if (::fchmod(fd, 0600) != 0 || !write_all(fd, text) || ::fsync(fd) != 0) err = errno;
  // Closes even after a failure, and keeps the first error rather than a later one.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    fail_errno("write", err);
  }
  sync_dir(dir);
  return true;
}

std::optional<std::string> RecoveryStore::read(RecoveryFile which) const {
  const int fd = ::open(path_of(which).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  struct stat st {};
  // The size is just a hint for the reserve; the loop below reads until end of file, whatever the
  // length turns out to be.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) text.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  // If fstat failed, st is still all zeros and this test is false too, so that case and a folder
  // under this name both end as no record.
  bool ok = S_ISREG(st.st_mode);
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  // A file cut short by a crash of another kind, or edited by hand, is no record.
  simdjson::dom::parser parser;
  // The parse is a check and its result is dropped; the caller gets the text as stored. An empty
  // file does not parse, so it counts as no record.
  if (parser.parse(text).error() != simdjson::SUCCESS) return std::nullopt;
  return text;
}

bool RecoveryStore::clear(uint64_t arrival) {
  std::lock_guard lock(mutex_);
  if (!supersedes(arrival)) return false;
  for (RecoveryFile which : {RecoveryFile::snapshot, RecoveryFile::protected_marker})
    if (::unlink(path_of(which).c_str()) != 0 && errno != ENOENT) fail_errno("clear", errno);
  sync_dir(path_of(RecoveryFile::snapshot).parent_path());
  return true;
}

fs::path app_data_dir() {
  // The same folder GLib's g_get_user_data_dir names, without linking GLib here.
  fs::path base;
  // An empty variable counts as unset. With HOME=/home/u and no XDG_DATA_HOME the base is
  // /home/u/.local/share; without HOME the user database is asked, and "/" is the last resort.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* pw = ::getpwuid(::getuid());
      home = pw && pw->pw_dir ? pw->pw_dir : "/";
    }
    base = fs::path(home) / ".local" / "share";
  }
  return base / kAppIdentifier;
}

std::string write_recovery_snapshot(const CommandCall& call) {
  only_main(call);
  // The pictures the page knows by their addresses go into the record itself.
  const std::string_view text = text_arg(call);
  std::optional<std::string> expanded;
  try {
    expanded = pictures::expand(text);
  } catch (const pictures::MissingPicture& e) {
    call.args.fail("text", e.what());
  }
  // expanded must live until this call returns, since the view may point into it. A write dropped
  // as outdated is still answered with null, like one that was stored.
  app_store().write(RecoveryFile::snapshot, expanded ? std::string_view(*expanded) : text, call.arrival);
  return std::string(json::null_text);
}

std::string read_recovery_snapshot(const CommandCall& call) {
  only_main(call);
  std::optional<std::string> text = app_store().read(RecoveryFile::snapshot);
  // The record is JSON: as ASCII, the page holds it and its pictures in one-byte strings.
  // Its pictures stay here, as for an opened project.
  if (text) text = pictures::hold_in_json(json::ascii_text(std::move(*text)));
  return answer_text(call, std::move(text));
}

std::string write_recovery_marker(const CommandCall& call) {
  only_main(call);
  // The marker is stored as it came, without the picture step of the snapshot.
  app_store().write(RecoveryFile::protected_marker, text_arg(call), call.arrival);
  return std::string(json::null_text);
}

std::string read_recovery_marker(const CommandCall& call) {
  only_main(call);
  return answer_text(call, app_store().read(RecoveryFile::protected_marker));
}

std::string clear_recovery_snapshot(const CommandCall& call) {
  only_main(call);
  app_store().clear(call.arrival);
  return std::string(json::null_text);
}

}  // namespace bx
