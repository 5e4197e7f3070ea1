/*
 * Looks a page call up in the command table and turns what its body returns or throws into a
 * reply. Commands of class task go to a thread pool; the others run on the calling thread before
 * dispatch_command returns. On a match the payload and responder are moved out of the invocation,
 * so the caller must not use them afterwards. A task also gets an arrival number, which lets a
 * body tell the order of calls from the order in which workers run them.
 */
#include "app/router.h"

#include <fmt/format.h>

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <thread>

#include "framework/bridge.h"

namespace bx {

namespace {
// Counts across all routers of the process. run_task adds 1, so tasks start at arrival 1, and 0 is
// what commands run outside the pool receive.
std::atomic<uint64_t> g_arrivals{0};
}  // namespace

struct Router::Pool {
  explicit Pool(unsigned n) : pool(n) {}
  asio::thread_pool pool;
};

namespace {
// Makes the "exactly once" rule hold whatever the body does.
class Reply {
 public:
  explicit Reply(std::shared_ptr<fw::Responder> r) : r_(std::move(r)) {}
  // Where a body may put texts beside its answer, when the answer can carry them.
  std::vector<std::string>* texts() { return r_ && r_->takes_texts() ? &texts_ : nullptr; }
  // r_ is emptied before the answer goes out, so a later fail, even one caused by resolve itself
  // throwing, sends nothing more.
  void ok(std::string v) {
    if (!r_) return;
    if (texts_.empty())
      std::exchange(r_, nullptr)->resolve(std::move(v));
    else
      std::exchange(r_, nullptr)->resolve_with_texts(std::move(v), std::move(texts_));
  }
  void fail(std::string t) {
    if (r_) std::exchange(r_, nullptr)->reject(fw::page_error_text(std::move(t)));
  }

 private:
  std::shared_ptr<fw::Responder> r_;
  std::vector<std::string> texts_;
};
}  // namespace

// Kind "Load", task 3 and message "bad" give: Load task failed: task 3 panicked with message
// "bad". A null or empty message drops the message part.
std::string task_failure_text(std::string_view kind, uint64_t task_id, const char* message) {
  std::string what = message && *message ? fmt::format("task {} panicked with message \"{}\"", task_id, message)
                                         : fmt::format("task {} panicked", task_id);
  if (kind.empty()) return fmt::format("Task failed: {}", what);
  return fmt::format("{} task failed: {}", kind, what);
}

// Zero workers means the hardware's thread count but at least 4, which also covers
// hardware_concurrency returning 0 for unknown.
Router::Router(std::span<const CommandSpec> table, unsigned workers) : table_(table) {
  // Dialog commands park a worker while the panel is open, so keep a few spare.
  if (workers == 0) workers = std::max(4u, std::thread::hardware_concurrency());
  pool_ = std::make_unique<Pool>(workers);
}

Router::~Router() { drain(); }

// Waiting joins the pool's threads. The destructor calls this again after run_app has, and then
// finds none left to join.
void Router::drain() { pool_->pool.wait(); }

const CommandSpec* Router::find(std::string_view name) const {
  for (const auto& spec : table_)
    if (spec.name == name) return &spec;
  return nullptr;
}

bool Router::dispatch_command(fw::Invocation& inv) {
  const CommandSpec* spec = find(inv.name);
  if (!spec) return false;
  if (spec->cls == CommandClass::task) {
    run_task(*spec, std::move(inv));
    return true;
  }
  Reply reply(std::move(inv.responder));
  try {
    Args args(inv.name, std::move(inv.payload));
    reply.ok(spec->body(CommandCall{args, inv.window_label, 0, reply.texts()}));
  } catch (const CommandError& e) {
    reply.fail(e.text());
  } catch (const std::exception& e) {
    // ArgError carries its whole answer; anything else is still answered
    // rather than left hanging.
    reply.fail(e.what());
  }
  return true;
}

void Router::run_task(const CommandSpec& spec, fw::Invocation inv) {
  // Both numbers are taken on the dispatching thread; inside the lambda they would follow the
  // order in which workers happen to start.
  const uint64_t id = next_task_id_.fetch_add(1);
  const uint64_t arrival = g_arrivals.fetch_add(1) + 1;
  // spec is held by reference, so the command table must outlive the tasks. The invocation is
  // moved in because the caller's does not last.
  asio::post(pool_->pool, [&spec, id, arrival, inv = std::move(inv)]() mutable {
    Reply reply(std::move(inv.responder));
    try {
      Args args(inv.name, std::move(inv.payload));
      reply.ok(spec.body(CommandCall{args, inv.window_label, arrival, reply.texts()}));
    } catch (const ArgError& e) {
      reply.fail(e.what());
    } catch (const CommandError& e) {
      reply.fail(e.text());
    } catch (const std::exception& e) {
      reply.fail(task_failure_text(spec.task_kind, id, e.what()));
    } catch (...) {
      // An exception that left the handler would end the process, so unknown types are answered
      // here as well.
      reply.fail(task_failure_text(spec.task_kind, id, nullptr));
    }
  });
}

}  // namespace bx
