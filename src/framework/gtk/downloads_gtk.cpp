// Downloads: the one kind there is, a file the app's page built itself and
// offers as an object address (the rule is in navigation.h). The user picks
// where it goes in the save panel. The engine writes into a hidden file beside
// the destination, renamed over it once complete: a failed or cancelled
// download leaves nothing behind, and an earlier file of that name stays whole
// until the new one is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "framework/dialogs.h"
#include "framework/gtk/backend.h"
#include "framework/gtk/main_loop.h"
#include "framework/navigation.h"

namespace bx::fw::gtk {
namespace {

constexpr const char* kJobKey = "brindlex-download";
// Allowed downloads the engine has not started yet; one that never starts
// must not keep its place for ever.
constexpr size_t kMaxExpected = 16;

struct Job {
  std::string destination;  // what the user chose, links followed
  std::string part;         // where the engine writes
  bool failed = false;
};

Job* job_of(WebKitDownload* download) { return static_cast<Job*>(g_object_get_data(G_OBJECT(download), kJobKey)); }

bool take_expected(Backend& b, const std::string& uri) {
  auto it = std::find(b.expected_downloads.begin(), b.expected_downloads.end(), uri);
  if (it == b.expected_downloads.end()) return false;
  b.expected_downloads.erase(it);
  return true;
}

// Where the file may go: a new file, or an existing one the user may write
// (replacing a read-only file would succeed, so it is refused as writing into
// it would be). An existing link stays a link; its target is replaced.
std::optional<std::string> usable_destination(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? std::optional(path) : std::nullopt;
  if (!S_ISREG(st.st_mode) || ::access(path.c_str(), W_OK) != 0) return std::nullopt;
  std::error_code ec;
  std::filesystem::path target = std::filesystem::canonical(path, ec);
  if (ec) return std::nullopt;
  return target.string();
}

// A fresh hidden file in the destination's folder, so that the final rename
// stays on one file system; empty when the folder takes none.
std::string create_part(const std::string& destination) {
  gchar* dir = g_path_get_dirname(destination.c_str());
  gchar* name = g_build_filename(dir, ".brindlex-download-XXXXXX", nullptr);
  g_free(dir);
  const int fd = g_mkstemp_full(name, O_RDWR | O_CLOEXEC, 0666);
  std::string part = fd >= 0 ? name : "";
  if (fd >= 0) ::close(fd);
  g_free(name);
  return part;
}

// Off the main loop: a large file takes a while to reach the disk.
void move_into_place(std::string part, std::string destination) {
  std::thread([part = std::move(part), destination = std::move(destination)] {
    bool ok = false;
    const int fd = ::open(part.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      ok = ::fsync(fd) == 0;
      // A replaced file keeps its permissions.
      struct stat st {};
      if (ok && ::stat(destination.c_str(), &st) == 0) ok = ::fchmod(fd, st.st_mode & 07777) == 0;
      ok = ::close(fd) == 0 && ok;
    }
    if (!ok || ::rename(part.c_str(), destination.c_str()) != 0) ::unlink(part.c_str());
  }).detach();
}

void choose_destination(WebKitDownload* download, const std::optional<std::string>& answer) {
  Job* job = job_of(download);
  std::optional<std::string> destination = job && !job->failed && answer ? usable_destination(*answer) : std::nullopt;
  std::string part = destination ? create_part(*destination) : "";
  if (part.empty()) {
    webkit_download_cancel(download);
    return;
  }
  job->destination = std::move(*destination);
  job->part = std::move(part);
  // The part file is there already; the engine replaces it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, job->part.c_str());
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  if (!backend_running() || !backend().dialogs) {
    webkit_download_cancel(download);
    return TRUE;
  }
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::save_file;
  request.proposed_name = download_file_name(suggested ? suggested : "");
  // The panel blocks whoever asks for it until it is answered, and this signal
  // must return first: it is asked for from a thread of its own, and the
  // answer comes back to the main loop.
  g_object_ref(download);
  std::thread([dialogs = backend().dialogs, request = std::move(request), download] {
    std::optional<std::string> answer;
    try {
      answer = dialogs->show(request);
    } catch (const std::exception&) {
      // No panel could be shown: as good as cancelled.
    }
    post_to_main([download, answer = std::move(answer)] {
      choose_destination(download, answer);
      g_object_unref(download);
    });
  }).detach();
  return TRUE;
}

void on_failed(WebKitDownload* download, GError*, gpointer) {
  Job* job = job_of(download);
  if (!job) return;
  job->failed = true;
  if (!job->part.empty()) ::unlink(job->part.c_str());
  job->part.clear();
}

// Also the last signal of a failed download, after "failed".
void on_finished(WebKitDownload* download, gpointer) {
  Job* job = job_of(download);
  if (!job || job->failed || job->part.empty()) return;
  move_into_place(std::exchange(job->part, {}), job->destination);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  const char* raw = webkit_uri_request_get_uri(webkit_download_get_request(download));
  const std::string uri = raw ? raw : "";
  WebKitWebView* view = webkit_download_get_web_view(download);
  const char* page = nullptr;
  bool expected = false;
  if (backend_running()) {
    if (view && backend().find_view(view)) page = webkit_web_view_get_uri(view);
    expected = take_expected(backend(), uri);
  }
  const auto trigger = expected ? DownloadTrigger::page_navigation : DownloadTrigger::response;
  if (!download_allowed(uri, page ? page : "", trigger)) {
    // Before any destination is chosen: nothing has been written.
    webkit_download_cancel(download);
    return;
  }
  g_object_set_data_full(G_OBJECT(download), kJobKey, new Job, [](gpointer job) { delete static_cast<Job*>(job); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

void download_instead(WebKitPolicyDecision* decision, std::string uri) {
  Backend& b = backend();
  if (b.expected_downloads.size() >= kMaxExpected) b.expected_downloads.erase(b.expected_downloads.begin());
  b.expected_downloads.push_back(std::move(uri));
  webkit_policy_decision_download(decision);
}

void watch_downloads(Backend& b) {
  g_signal_connect(b.context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace bx::fw::gtk
