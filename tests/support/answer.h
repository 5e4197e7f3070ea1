#pragma once
// A command's answer as the tests read it, and the ways to call a command
// through a router: the app's (call.h) or one module's (module_router.h).
// Each router type says how it takes a call in a Sender specialisation.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/args.h"

namespace bx::test {

struct Answer {
  bool ok = false;
  std::string text;  // JSON text when ok, error text otherwise
  int answers = 0;   // how many times the call was answered
  nlohmann::json json() const { return nlohmann::json::parse(text); }
};

// A call handed to a router; tasks answer later.
struct Sent {
  bool handled = false;
  std::future<Answer> answer;
  std::function<int()> answers;  // how many times it has been answered so far
};

// Sender<R>::send(R&, const std::string& name, Payload) -> Sent
template <class R>
struct Sender;

template <class R>
Sent send(R& router, const std::string& name, Payload payload) {
  return Sender<R>::send(router, name, std::move(payload));
}

template <class R>
Sent send(R& router, const std::string& name, const std::string& payload_json) {
  return send(router, name, make_payload(payload_json));
}

// Sends one call that a command must take; the answer arrives later.
template <class R>
std::future<Answer> dispatch(R& router, const std::string& name, const std::string& payload_json) {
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
template <class R>
Dispatched call(R& router, const std::string& name, Payload payload,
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
  d.answer.answers = s.answers();
  return d;
}

template <class R>
Dispatched call(R& router, const std::string& name, const std::string& payload_json,
                std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  return call(router, name, make_payload(payload_json), timeout);
}

// One call with JSON arguments that a command must take, and its answer.
template <class R>
Answer invoke(R& router, const std::string& name, const nlohmann::ordered_json& args) {
  Dispatched d = call(router, name, args.dump());
  EXPECT_TRUE(d.handled) << name;
  if (!d.handled) return Answer{false, "<not handled>", 0};
  return d.answer;
}

// The same with bytes attached to the call, as the page's bridge attaches them.
template <class R>
Answer invoke(R& router, const std::string& name, const nlohmann::ordered_json& args,
              std::vector<std::vector<uint8_t>> attachments) {
  Dispatched d = call(router, name, make_payload(args.dump(), std::move(attachments)));
  EXPECT_TRUE(d.handled) << name;
  if (!d.handled) return Answer{false, "<not handled>", 0};
  return d.answer;
}

}  // namespace bx::test
