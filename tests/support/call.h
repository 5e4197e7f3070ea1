#pragma once
// Calls commands through the router the way the bridge does, and waits for
// the one answer.
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "app/router.h"

namespace bx::test {

struct Answer {
  bool ok = false;
  std::string value;  // JSON text when ok, error text otherwise
  int answers = 0;    // how many times the responder was called
};

class RecordingResponder : public fw::Responder {
 public:
  void resolve(std::string v) override { finish(true, std::move(v)); }
  void reject(std::string t) override { finish(false, std::move(t)); }
  std::future<Answer> future() { return promise_.get_future(); }
  int count() const { return count_; }

 private:
  void finish(bool ok, std::string v) {
    if (++count_ == 1) promise_.set_value(Answer{ok, std::move(v), 1});
  }
  std::promise<Answer> promise_;
  std::atomic<int> count_{0};
};

struct Dispatched {
  bool handled = false;
  Answer answer;
};

// Sends one call; waits up to `timeout` for its answer.
inline Dispatched call(Router& router, const std::string& name, const std::string& payload_json,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  auto responder = std::make_shared<RecordingResponder>();
  auto fut = responder->future();
  fw::Invocation inv{name, make_payload(payload_json), "main", responder};
  Dispatched d;
  d.handled = router.dispatch_command(inv);
  if (!d.handled) return d;
  if (fut.wait_for(timeout) != std::future_status::ready) {
    d.answer = Answer{false, "<no answer>", 0};
    return d;
  }
  d.answer = fut.get();
  d.answer.answers = responder->count();
  return d;
}

}  // namespace bx::test
