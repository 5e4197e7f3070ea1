// What the test build adds for end-to-end tests: WebDriver automation on
// request, recorded instead of launched links, scripted dialog answers and a
// few commands for bridge tests and benchmarks, another folder for the
// web-process extension or another channel version to tell it, and where the
// channel is. Only the test build compiles
// this file; the product has product_hooks.cpp, reads no options or
// environment variables of its own, and knows none of these commands.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/base64.h"
#include "common/files.h"
#include "common/json.h"
#include "framework/events.h"
#include "framework/gtk/backend.h"
#include "framework/windows.h"

namespace bx::fw::gtk {

namespace {

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// Answers come from a file, one JSON value per line (a path, or null for
// cancel), taken in order; each request is appended to "<file>.log".
class ScriptedDialogs final : public FileDialogs {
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

void test_hooks_start(const RunOptions& options) {
  // Lets a test present the key of an earlier launch.
  if (const char* file = env("BRINDLEX_TEST_KEY_FILE")) std::ofstream(file) << options.invoke_key;
}

bool test_automation_requested() {
  // WebDriver starts the browser binary with the arguments of its
  // capabilities; "--automation" there turns WebDriver control on.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  bool first = true;
  while (std::getline(in, arg, '\0')) {
    if (!first && arg == "--automation") return true;
    first = false;
  }
  return false;
}

bool test_intercept_open(const std::string& uri) {
  if (const char* file = env("BRINDLEX_TEST_OPENER_LOG")) {
    std::ofstream(file, std::ios::app) << uri << "\n";
    return true;
  }
  return false;
}

bool test_allows_history() { return true; }

std::string test_extensions_folder(std::string folder) {
  // Set and empty: no extension at all.
  if (const char* other = std::getenv("BRINDLEX_TEST_EXTENSIONS_DIR")) return other;
  return folder;
}

void test_sandbox(WebKitWebContext* context) {
  // WebKit's process sandbox, which the product leaves off, to see the channel's folder reach the web processes.
  if (env("BRINDLEX_TEST_SANDBOX")) webkit_web_context_set_sandbox_enabled(context, TRUE);
}

uint32_t test_channel_version(uint32_t version) {
  if (const char* other = env("BRINDLEX_TEST_CHANNEL_VERSION"))
    return static_cast<uint32_t>(std::strtoul(other, nullptr, 10));
  return version;
}

void test_record_channel(const BulkChannel& channel) {
  // Lets a test knock on the channel from outside, token in hand.
  if (const char* file = env("BRINDLEX_TEST_CHANNEL_FILE"))
    std::ofstream(file) << channel.socket_path() << "\n" << channel.token() << "\n";
}

void test_configure_settings(WebKitSettings* settings) {
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
}

namespace {

using TestHandler = void (*)(const std::string& name, const Args& args, std::unique_ptr<CallSink>& sink);

// Page to core: the argument crosses and is parsed; only its length returns.
void test_sink(const std::string&, const Args& args, std::unique_ptr<CallSink>& sink) {
  sink->answer(true, std::to_string(args.str_view("text").size()));
}

// Core to page: a string of the asked length, in memory a sent answer
// leaves behind, as a command that builds large answers would use it.
void test_source(const std::string&, const Args& args, std::unique_ptr<CallSink>& sink) {
  uint32_t length = args.u32("length");
  std::string out = backend().bulk ? backend().bulk->answer_buffer(length + 2) : std::string();
  out.reserve(length + 2);
  out += '"';
  out.append(length, 'x');
  out += '"';
  sink->answer(true, std::move(out));
}

// Both ways at once: the argument comes back as it arrived.
// With `beside` (texts as Base64, any bytes), answers {"texts": [...]} with
// them beside the answer, as the document and recovery commands send theirs.
void test_echo_beside(simdjson::dom::element beside, std::unique_ptr<CallSink>& sink) {
  std::vector<std::string> texts;
  std::string out = "{\"texts\":[";
  for (simdjson::dom::element b64 : beside.get_array()) {
    const std::vector<uint8_t> bytes = decode_base64(std::string_view(b64.get_string()));
    std::string text(bytes.begin(), bytes.end());
    out += fmt::format(R"({}{{"$text":{}}})", texts.empty() ? "" : ",", texts.size());
    texts.push_back(std::move(text));
  }
  out += "]}";
  if (sink->takes_texts())
    sink->answer_with_texts(std::move(out), std::move(texts));
  else
    sink->answer(true, embed_texts(out, texts));
}

void test_echo(const std::string&, const Args& args, std::unique_ptr<CallSink>& sink) {
  if (auto beside = args.opt_element("beside")) return test_echo_beside(*beside, sink);
  std::string_view text = args.str_view("text");
  std::string out = backend().bulk ? backend().bulk->answer_buffer(text.size() + 16) : std::string();
  out += "{\"text\":";
  json::append_quoted(out, text);
  out += '}';
  sink->answer(true, std::move(out));
}

// How many calls and answers went by the private channel, and how many peers it turned away.
void test_channel_stats(const std::string&, const Args&, std::unique_ptr<CallSink>& sink) {
  BulkChannel::Stats st = backend().bulk ? backend().bulk->stats() : BulkChannel::Stats{};
  sink->answer(true, fmt::format(R"({{"open":{},"calls":{},"answers":{},"refused":{}}})",
                                 backend().bulk ? "true" : "false", st.calls, st.answers, st.refused));
}

// A native event from a worker thread, as the asset watcher sends them.
void test_emit(const std::string&, const Args& args, std::unique_ptr<CallSink>& sink) {
  std::string event = args.str("event");
  std::string target = args.opt_str("target").value_or("");
  auto payload_element = args.opt_element("payload");
  std::string payload = payload_element ? simdjson::to_string(*payload_element) : "null";
  std::thread([event, target, payload] {
    if (target.empty())
      emit_all(event, payload);
    else
      emit_to(target, event, payload);
  }).join();
  sink->answer(true, "null");
}

// The window interface used from a worker thread, as command bodies use it.
void test_window(const std::string& name, const Args& args, std::unique_ptr<CallSink>& sink) {
  WindowConfig wc;
  wc.label = args.str("label");
  bool open = name == "__test_open_window";
  if (open) {
    wc.url = args.str("url");
    wc.title = args.str("title");
    wc.width = static_cast<int>(args.u32("width"));
    wc.height = static_cast<int>(args.u32("height"));
    wc.min_width = static_cast<int>(args.u32("minWidth"));
    wc.min_height = static_cast<int>(args.u32("minHeight"));
    if (auto x = args.opt_f64("x")) wc.x = static_cast<int>(*x);
    if (auto y = args.opt_f64("y")) wc.y = static_cast<int>(*y);
  }
  std::shared_ptr<Responder> responder = make_responder(name, std::move(sink));
  std::thread([wc = std::move(wc), open, responder] {
    try {
      if (!open) {
        bool sent = request_close_window(wc.label);
        responder->resolve(sent ? "true" : "false");
        return;
      }
      if (window_exists(wc.label)) {
        show_window(wc.label);
        focus_window(wc.label);
      } else {
        create_window(wc);
      }
      auto size = window_inner_size(wc.label);
      auto pos = window_outer_position(wc.label);
      auto scale = window_scale_factor(wc.label);
      auto title = window_title(wc.label);
      nlohmann::ordered_json out;
      out["innerSize"] = {{"width", size ? size->width : -1}, {"height", size ? size->height : -1}};
      out["outerPosition"] = {{"x", pos ? pos->x : -1}, {"y", pos ? pos->y : -1}};
      out["scaleFactor"] = scale.value_or(-1);
      out["title"] = title.value_or("");
      responder->resolve(out.dump());
    } catch (const std::exception& e) {
      responder->reject(e.what());
    }
  }).detach();
}

// A responder released on a worker thread without an answer.
void test_drop_responder(const std::string& name, const Args&, std::unique_ptr<CallSink>& sink) {
  std::shared_ptr<Responder> responder = make_responder(name, std::move(sink));
  std::thread([r = std::move(responder)]() mutable { r.reset(); }).join();
}

// A file dialog asked for from a worker thread, as command bodies do.
void test_dialog(const std::string& name, const Args& args, std::unique_ptr<CallSink>& sink) {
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
}

// Core to page: a file's bytes as they are, for benchmarks to put their
// inputs into the page without Base64. They are no JSON text, so only the
// channel can carry them, to a call made with { bytes: true }.
void test_file_bytes(const std::string&, const Args& args, std::unique_ptr<CallSink>& sink) {
  if (!backend().bulk) throw std::runtime_error("__test_file_bytes needs the private channel");
  const std::string path = args.str("path");
  const auto failed = [&](std::string_view why) {
    return std::runtime_error(fmt::format("cannot read {}: {}", path, why));
  };
  // Not blocking: a FIFO is refused below rather than waited on.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) throw failed(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw failed(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw failed(S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
  // One byte more than its size, to see the end; files of /proc tell no size.
  std::string out = backend().bulk->answer_buffer(static_cast<size_t>(st.st_size) + 1);
  out.resize(static_cast<size_t>(st.st_size) + 1);
  size_t got = 0;
  for (;;) {
    if (got == out.size()) out.resize(out.size() * 2);
    const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw failed(std::strerror(errno));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  sink->answer(true, std::move(out));
}

constexpr struct {
  std::string_view name;
  TestHandler handler;
} kTestCommands[] = {
    {"__test_sink", test_sink},           {"__test_source", test_source},
    {"__test_echo", test_echo},           {"__test_channel_stats", test_channel_stats},
    {"__test_emit", test_emit},           {"__test_open_window", test_window},
    {"__test_close_window", test_window}, {"__test_drop_responder", test_drop_responder},
    {"__test_dialog", test_dialog},       {"__test_file_bytes", test_file_bytes},
};

}  // namespace

bool test_command(Window&, const std::string& name, const Payload& payload, std::unique_ptr<CallSink>& sink) {
  for (const auto& c : kTestCommands) {
    if (c.name != name) continue;
    try {
      Args args(name, payload);
      c.handler(name, args, sink);
    } catch (const std::exception& e) {
      if (sink) sink->answer(false, e.what());
    }
    return true;
  }
  return false;
}

std::shared_ptr<FileDialogs> make_file_dialogs() {
  if (const char* file = env("BRINDLEX_TEST_DIALOG_ANSWERS")) return std::make_shared<ScriptedDialogs>(file);
  return make_native_file_dialogs();
}

}  // namespace bx::fw::gtk
