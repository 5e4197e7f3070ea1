#pragma once
// Moving work onto the GTK main loop from any thread, and waiting for it.
#include <functional>
#include <memory>

namespace bx::fw::gtk {

// Called by the main thread when the loop starts and after it ends.
void main_loop_started();
void main_loop_ended();
bool on_main_thread();

// Runs `job` on the main loop later (on the main thread too: never inline).
void post_to_main(std::function<void()> job);
// Runs `job` now when on the main thread, else later on the main loop.
void run_on_main_soon(std::function<void()> job);
// Runs `job` on the main loop and waits for it; false when the loop has ended
// (the job then does not run).
bool run_on_main(const std::function<void()>& job);

// A one-shot completion that a worker waits for while the main loop does
// the work asynchronously (a dialog, say).
class MainWait {
 public:
  void finish();
  // False when the main loop ended first.
  bool wait();

 private:
  bool done_ = false;
};

}  // namespace bx::fw::gtk
