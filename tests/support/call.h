/*
 * Connects the shared call helpers to Router: a responder turns the first resolve or reject into
 * an Answer in a future and counts further ones.
 */
#pragma once
// Calls commands through the app's router the way the bridge does, and waits
// for the one answer.
#include <atomic>
#include <memory>
#include <string>

#include "answer.h"
#include "app/router.h"
#include "framework/invocation.h"

namespace bx::test {

class RecordingResponder : public fw::Responder {
 public:
  void resolve(std::string v) override { finish(true, std::move(v)); }
  void reject(std::string t) override { finish(false, std::move(t)); }
  std::future<Answer> future() { return promise_.get_future(); }
  int count() const { return count_; }

 private:
  void finish(bool ok, std::string v) {
    // A second set_value would throw, so later answers only raise the count, where a test can see
    // them.
    if (++count_ == 1) promise_.set_value(Answer{ok, std::move(v), 1});
  }
  std::promise<Answer> promise_;
  std::atomic<int> count_{0};
};

template <>
struct Sender<Router> {
  static Sent send(Router& router, const std::string& name, Payload payload) {
    auto responder = std::make_shared<RecordingResponder>();
    // The lambda shares ownership of the responder, so the count can still be read after the
    // invocation is gone.
    Sent s{false, responder->future(), [responder] { return responder->count(); }};
    fw::Invocation inv{name, std::move(payload), "main", responder};
    s.handled = router.dispatch_command(inv);
    return s;
  }
};

}  // namespace bx::test
