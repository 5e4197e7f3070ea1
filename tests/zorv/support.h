#pragma once
// Shared helpers of the container tests: a scratch folder, calling commands
// through the router by JSON, running independent tools.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/router.h"
#include "framework/invocation.h"

namespace bx::test {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "bx-zorv-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Answer {
  bool ok = false;
  std::string text;  // the JSON value, or the error text
  nlohmann::json json() const { return nlohmann::json::parse(text); }
};

class TestResponder : public fw::Responder {
 public:
  void resolve(std::string v) override { settle({true, std::move(v)}); }
  void reject(std::string t) override { settle({false, std::move(t)}); }
  std::future<Answer> future() { return promise_.get_future(); }

 private:
  void settle(Answer a) {
    ++answers;
    if (answers == 1) promise_.set_value(std::move(a));
  }
  std::promise<Answer> promise_;

 public:
  std::atomic<int> answers{0};
};

// Dispatches one call; the answer arrives later (tasks run on the pool).
inline std::future<Answer> dispatch(Router& router, const std::string& name, const std::string& args_json) {
  auto responder = std::make_shared<TestResponder>();
  auto fut = responder->future();
  fw::Invocation inv{name, make_payload(args_json), "main", responder};
  EXPECT_TRUE(router.dispatch_command(inv)) << name;
  return fut;
}

inline Answer call(Router& router, const std::string& name, const nlohmann::ordered_json& args) {
  return dispatch(router, name, args.dump()).get();
}

// Output of a shell command (stdout), for the independent tools.
inline std::string run_tool(const std::string& cmd) {
  std::array<char, 4096> buf{};
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), ::pclose);
  if (!pipe) throw std::runtime_error("popen failed: " + cmd);
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
  return out;
}

inline std::string hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(digits[p[i] >> 4]);
    s.push_back(digits[p[i] & 15]);
  }
  return s;
}

inline std::vector<uint8_t> unhex(std::string_view h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return out;
}

inline std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace bx::test
