#pragma once
// Calls commands through the router the way the bridge does, and waits for
// the one answer.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "app/router.h"
#include "framework/invocation.h"

namespace bx::test {

struct Answer {
  bool ok = false;
  std::string text;  // JSON text when ok, error text otherwise
  int answers = 0;   // how many times the responder was called
  nlohmann::json json() const { return nlohmann::json::parse(text); }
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

// A call handed to the router; tasks answer later, on the pool.
struct Sent {
  bool handled = false;
  std::shared_ptr<RecordingResponder> responder;
  std::future<Answer> answer;
};

inline Sent send(Router& router, const std::string& name, Payload payload) {
  Sent s{false, std::make_shared<RecordingResponder>(), {}};
  s.answer = s.responder->future();
  fw::Invocation inv{name, std::move(payload), "main", s.responder};
  s.handled = router.dispatch_command(inv);
  return s;
}

inline Sent send(Router& router, const std::string& name, const std::string& payload_json) {
  return send(router, name, make_payload(payload_json));
}

// Sends one call that a command must take; the answer arrives later.
inline std::future<Answer> dispatch(Router& router, const std::string& name, const std::string& payload_json) {
  Sent s = send(router, name, payload_json);
  EXPECT_TRUE(s.handled) << name;
  return std::move(s.answer);
}

struct Dispatched {
  bool handled = false;
  Answer answer;
};

// Sends one call; waits up to `timeout` for its answer. A ready payload is
// handed over as it is (no copy of a large text).
inline Dispatched call(Router& router, const std::string& name, Payload payload,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  Sent s = send(router, name, std::move(payload));
  Dispatched d;
  d.handled = s.handled;
  if (!d.handled) return d;
  if (s.answer.wait_for(timeout) != std::future_status::ready) {
    d.answer = Answer{false, "<no answer>", 0};
    return d;
  }
  d.answer = s.answer.get();
  d.answer.answers = s.responder->count();
  return d;
}

inline Dispatched call(Router& router, const std::string& name, const std::string& payload_json,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  return call(router, name, make_payload(payload_json), timeout);
}

// One call with JSON arguments that a command must take, and its answer.
inline Answer invoke(Router& router, const std::string& name, const nlohmann::ordered_json& args) {
  Dispatched d = call(router, name, args.dump());
  EXPECT_TRUE(d.handled) << name;
  if (!d.handled) return Answer{false, "<not handled>", 0};
  return d.answer;
}

}  // namespace bx::test
