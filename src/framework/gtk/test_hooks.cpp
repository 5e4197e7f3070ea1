// What the test build adds for end-to-end tests: WebDriver automation on
// request, recorded instead of launched links, scripted dialog answers and a
// few commands for bridge tests and benchmarks. The product build compiles
// none of it and reads no options or environment variables of its own.
#include "framework/gtk/backend.h"

#if BX_TEST_BUILD
#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "common/json.h"
#endif

namespace bx::fw::gtk {

#if BX_TEST_BUILD
namespace {

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// Answers come from a file, one JSON value per line (a path, or null for
// cancel), taken in order; each request is appended to "<file>.log".
class ScriptedDialogs final : public DialogBackend {
 public:
  explicit ScriptedDialogs(std::string path) : path_(std::move(path)) {}

  std::optional<std::string> show(const FileDialogRequest& req) override {
    std::lock_guard lock(mutex_);
    nlohmann::ordered_json log;
    log["kind"] = req.kind == FileDialogRequest::Kind::open_file   ? "open_file"
                  : req.kind == FileDialogRequest::Kind::save_file ? "save_file"
                                                                   : "choose_folder";
    log["filters"] = nlohmann::ordered_json::array();
    for (const auto& f : req.filters) log["filters"].push_back({{"name", f.name}, {"extensions", f.extensions}});
    log["startDir"] = req.start_dir ? nlohmann::ordered_json(*req.start_dir) : nullptr;
    log["proposedName"] = req.proposed_name ? nlohmann::ordered_json(*req.proposed_name) : nullptr;
    std::ofstream(path_ + ".log", std::ios::app) << log.dump() << "\n";

    std::ifstream in(path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (next_ >= lines.size()) return std::nullopt;
    auto answer = nlohmann::json::parse(lines[next_++], nullptr, false);
    if (answer.is_string()) return answer.get<std::string>();
    return std::nullopt;
  }

 private:
  std::string path_;
  std::mutex mutex_;
  size_t next_ = 0;
};

}  // namespace
#endif

void test_hooks_start(const RunOptions& options) {
#if BX_TEST_BUILD
  // Lets a test present the key of an earlier launch.
  if (const char* file = env("BRINDLEX_TEST_KEY_FILE")) std::ofstream(file) << options.invoke_key;
#else
  (void)options;
#endif
}

bool test_automation_requested() {
#if BX_TEST_BUILD
  // WebDriver starts the browser binary with the arguments of its
  // capabilities; "--automation" there turns WebDriver control on.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  bool first = true;
  while (std::getline(in, arg, '\0')) {
    if (!first && arg == "--automation") return true;
    first = false;
  }
#endif
  return false;
}

bool test_intercept_open(const std::string& uri) {
#if BX_TEST_BUILD
  if (const char* file = env("BRINDLEX_TEST_OPENER_LOG")) {
    std::ofstream(file, std::ios::app) << uri << "\n";
    return true;
  }
#else
  (void)uri;
#endif
  return false;
}

bool test_command(Window& caller, const std::string& name, const Payload& payload, std::unique_ptr<CallSink>& sink) {
#if BX_TEST_BUILD
  (void)caller;
  if (!name.starts_with("__test_")) return false;
  try {
    Args args(name, payload);
    if (name == "__test_sink") {
      // Page to core: the argument crosses and is parsed; only its length returns.
      sink->answer(true, std::to_string(args.str_view("text").size()));
      return true;
    }
    if (name == "__test_source") {
      // Core to page: a string of the asked length.
      uint32_t length = args.u32("length");
      std::string out;
      out.reserve(length + 2);
      out += '"';
      out.append(length, 'x');
      out += '"';
      sink->answer(true, std::move(out));
      return true;
    }
    if (name == "__test_dialog") {
      // A file dialog asked for from a worker thread, as command bodies do.
      FileDialogRequest req;
      std::string kind = args.str("kind");
      req.kind = kind == "save_file"       ? FileDialogRequest::Kind::save_file
                 : kind == "choose_folder" ? FileDialogRequest::Kind::choose_folder
                                           : FileDialogRequest::Kind::open_file;
      req.start_dir = args.opt_str("startDir");
      req.proposed_name = args.opt_str("proposedName");
      if (auto filters = args.opt_element("filters")) {
        for (simdjson::dom::element f : filters->get_array()) {
          FileFilter filter;
          filter.name = std::string(f["name"].get_string().value());
          for (simdjson::dom::element e : f["extensions"].get_array())
            filter.extensions.emplace_back(e.get_string().value());
          req.filters.push_back(std::move(filter));
        }
      }
      std::shared_ptr<Responder> responder = make_responder(name, std::move(sink));
      std::thread([req = std::move(req), responder] {
        try {
          auto path = show_file_dialog(req);
          responder->resolve(path ? json::quoted(*path) : std::string(json::null_text));
        } catch (const std::exception& e) {
          responder->reject(e.what());
        }
      }).detach();
      return true;
    }
  } catch (const std::exception& e) {
    sink->answer(false, e.what());
    return true;
  }
  return false;
#else
  (void)caller;
  (void)name;
  (void)payload;
  (void)sink;
  return false;
#endif
}

std::shared_ptr<DialogBackend> make_dialog_backend() {
#if BX_TEST_BUILD
  if (const char* file = env("BRINDLEX_TEST_DIALOG_ANSWERS")) return std::make_shared<ScriptedDialogs>(file);
#endif
  return make_native_dialog_backend();
}

}  // namespace bx::fw::gtk
