#include "framework/gtk/main_loop.h"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace bx::fw::gtk {
namespace {

std::mutex g_mutex;
std::condition_variable g_cv;
bool g_ended = false;
std::atomic<bool> g_running{false};
std::thread::id g_main_thread;

gboolean run_job(gpointer data) {
  auto* job = static_cast<std::function<void()>*>(data);
  // Work queued before the loop ended but dispatched after must not touch
  // the window system any more.
  if (g_running.load()) (*job)();
  return G_SOURCE_REMOVE;
}

void free_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void main_loop_started() {
  g_main_thread = std::this_thread::get_id();
  g_running = true;
}

void main_loop_ended() {
  g_running = false;
  std::lock_guard lock(g_mutex);
  g_ended = true;
  g_cv.notify_all();
}

bool on_main_thread() { return g_running.load() && std::this_thread::get_id() == g_main_thread; }

void post_to_main(std::function<void()> job) {
  // An idle source on the default context, never g_main_context_invoke: that
  // would run the job on a worker that happens to acquire an idle context.
  GSource* src = g_idle_source_new();
  g_source_set_priority(src, G_PRIORITY_DEFAULT);
  g_source_set_callback(src, run_job, new std::function<void()>(std::move(job)), free_job);
  g_source_attach(src, g_main_context_default());
  g_source_unref(src);
}

void run_on_main_soon(std::function<void()> job) {
  if (on_main_thread()) {
    job();
    return;
  }
  post_to_main(std::move(job));
}

bool run_on_main(const std::function<void()>& job) {
  if (on_main_thread()) {
    job();
    return true;
  }
  if (!g_running.load()) return false;
  auto wait = std::make_shared<MainWait>();
  post_to_main([wait, &job] {
    job();
    wait->finish();
  });
  return wait->wait();
}

void MainWait::finish() {
  std::lock_guard lock(g_mutex);
  done_ = true;
  g_cv.notify_all();
}

bool MainWait::wait() {
  std::unique_lock lock(g_mutex);
  g_cv.wait(lock, [this] { return done_ || g_ended; });
  return done_;
}

}  // namespace bx::fw::gtk
