// Save and load of project documents through the command router, against the
// zstd command on the same text. Each measurement runs in its own process so
// its peak memory is its own.
//
//   bench_zorv [MB ...]            sizes in MB (default: 1 200)
//   bench_zorv --document MB FILE  only write the generated document
#include <fmt/format.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/router.h"
#include "common/json.h"
#include "framework/invocation.h"
#include "zorv_crypto/commands.h"
#include "zorv_crypto/container.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// CPU time of the whole process (all threads) in ms: less disturbed than wall
// time when other work shares the machine.
double cpu_ms() {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A project document as the interface writes one: page and panel records
// with their pictures inline as JPEG data URLs (incompressible Base64).
std::string make_document(size_t target) {
  std::mt19937_64 rng(42);
  static const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string doc = R"({"schemaVersion":1,"projectName":"Bench","savedAt":1767225600000,"isArchive":false,)"
                    R"("assetRootDir":"/home/user/manga/assets","variantRoots":{},"activeVariantLocale":"ja",)"
                    R"("activePageId":"page-1767225600000","pages":[)";
  for (int page = 0; doc.size() < target; ++page) {
    if (page) doc += ',';
    doc += fmt::format(R"({{"id":"page-{}","name":"Page {}","pageSetup":{{"preset":"b5-manga","unit":"mm",)"
                       R"("widthMm":182,"heightMm":257,"bleedMm":3,"safeMarginMm":5,"dpi":350}},"panels":[)",
                       1767225600000 + page, page + 1);
    for (int panel = 0; panel < 6 && doc.size() < target; ++panel) {
      if (panel) doc += ',';
      doc += fmt::format(R"({{"id":"panel-{}-{}","shape":"rectangle","points":[[0.08,0.1],[0.92,0.1],)"
                         R"([0.92,0.42],[0.08,0.42]],"x":0,"y":0,"rotation":0,"style":{{"strokeWidth":2.5,)"
                         R"("strokeColor":"#111111","fill":"#ffffff"}},"image":{{"name":"p{}_{}.jpg",)"
                         R"("assetRelPath":"ch01/p{}_{}.jpg","scale":1.12,"offsetX":0.01,"offsetY":-0.02,)"
                         R"("rotation":0,"flipX":false,"flipY":false,"src":"data:image/jpeg;base64,)",
                         1767225600000 + page, panel, page, panel, page, panel);
      const size_t picture = 20000 + rng() % 60000;
      for (size_t i = 0; i < picture; ++i) doc += b64[rng() & 63];
      doc += R"("}})";
    }
    doc += R"(],"bubbles":[{"id":"bubble-1","text":"「ここだ！」","x":0.5,"y":0.3}],"memo":"","locked":false})";
  }
  doc += "]}";
  return doc;
}

struct Answer {
  bool ok;
  std::string text;
};

class Responder : public bx::fw::Responder {
 public:
  void resolve(std::string v) override { p_.set_value({true, std::move(v)}); }
  void reject(std::string t) override { p_.set_value({false, std::move(t)}); }
  std::future<Answer> future() { return p_.get_future(); }

 private:
  std::promise<Answer> p_;
};

Answer call(bx::Router& router, const std::string& name, bx::Payload payload) {
  auto r = std::make_shared<Responder>();
  auto f = r->future();
  bx::fw::Invocation inv{name, std::move(payload), "main", r};
  router.dispatch_command(inv);
  return f.get();
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Resets the peak resident size, so the next reading covers only what follows.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

size_t current_peak_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
}

std::string secret_args(const std::string& level) {
  if (level == "l2") return R"("password":"correct horse battery staple","ownerKey":null)";
  return R"("password":null,"ownerKey":null)";
}

// What a child measures: per run wall and CPU time, and the highest peak.
struct Runs {
  std::vector<double> wall, cpu;
  size_t peak_kib = 0;

  template <typename F>
  bool time(F&& op) {
    reset_peak();
    const auto t = Clock::now();
    const double c = cpu_ms();
    const bool ok = op();
    wall.push_back(ms_since(t));
    cpu.push_back(cpu_ms() - c);
    peak_kib = std::max(peak_kib, current_peak_kib());
    return ok;
  }
  // The first run sets up libraries the running program has long set up.
  int report() {
    if (wall.size() > 1) {
      wall.erase(wall.begin());
      cpu.erase(cpu.begin());
    }
    std::printf("%.3f %.3f %zu\n", median(wall), median(cpu), peak_kib);
    return 0;
  }
};

// Child: saves of the document at `doc_path` to `out` through the router.
int child_save(const std::string& doc_path, const std::string& out, const std::string& level, int runs) {
  bx::Router router(bx::command_table());
  Runs r;
  for (int i = 0; i < runs; ++i) {
    bx::Payload payload;
    {
      const std::string doc = slurp(doc_path);
      std::string args = R"({"path":)" + bx::json::quoted(out) + R"(,"jsonPayload":)";
      bx::json::append_quoted(args, doc);
      args += fmt::format(R"(,"securityLevel":"{}","isArchive":false,{}}})", level, secret_args(level));
      payload = bx::make_payload(args);
    }
    // The payload as the bridge delivered it counts; the text it was built from does not.
    const bool ok = r.time([&] {
      const Answer a = call(router, "save_zorv_file", std::move(payload));
      if (!a.ok) std::fprintf(stderr, "save failed: %s\n", a.text.c_str());
      return a.ok;
    });
    if (!ok) return 1;
  }
  return r.report();
}

// Child: the save body alone (no argument parsing), for the breakdown.
int child_save_body(const std::string& doc_path, const std::string& out, const std::string& level, int runs) {
  const std::optional<std::string> password =
      level == "l2" ? std::optional<std::string>("correct horse battery staple") : std::nullopt;
  const std::optional<std::string> none;
  const std::string doc = slurp(doc_path);
  Runs r;
  for (int i = 0; i < runs; ++i)
    r.time([&] { return bx::zorv::run_zorv_save({out, doc, level, false, password, none, 0}); });
  return r.report();
}

int child_load(const std::string& file, const std::string& level, int runs) {
  bx::Router router(bx::command_table());
  const std::string args = R"({"path":)" + bx::json::quoted(file) + "," + secret_args(level) + "}";
  Runs r;
  for (int i = 0; i < runs; ++i) {
    Answer a;
    const bool ok = r.time([&] {
      a = call(router, "load_zorv_file", bx::make_payload(args));
      if (!a.ok) std::fprintf(stderr, "load failed: %s\n", a.text.c_str());
      return a.ok;
    });
    if (!ok) return 1;
  }
  return r.report();
}

int child_argon(int runs) {
  std::array<uint8_t, 16> salt{};
  Runs r;
  for (int i = 0; i < runs; ++i) {
    salt[0] = static_cast<uint8_t>(i);
    r.time([&] {
      bx::zorv::derive_container_key("l2", salt, std::string("correct horse battery staple"), std::nullopt);
      return true;
    });
  }
  return r.report();
}

struct Measured {
  double wall = -1, cpu = -1;
  size_t peak_kib = 0;
};

// Runs a command line; wall and CPU time of the child.
Measured run_timed(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto t = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return {};
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  Measured m;
  m.wall = ms_since(t);
  m.cpu = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
  m.peak_kib = static_cast<size_t>(ru.ru_maxrss);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) m.wall = -1;
  return m;
}

Measured median_of(const std::vector<std::string>& argv, int runs) {
  std::vector<double> wall, cpu;
  size_t peak = 0;
  for (int i = 0; i < runs; ++i) {
    const Measured m = run_timed(argv);
    wall.push_back(m.wall);
    cpu.push_back(m.cpu);
    peak = std::max(peak, m.peak_kib);
  }
  return {median(wall), median(cpu), peak};
}

Measured run_once(const std::string& cmd) {
  Measured m;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    if (std::fscanf(p, "%lf %lf %zu", &m.wall, &m.cpu, &m.peak_kib) != 3) m.wall = -1;
    pclose(p);
  }
  return m;
}

// Times: medians of `runs` operations in one warm process. Peak: one
// operation in a fresh process, so it is not what the allocator kept from
// earlier runs.
Measured run_child(const std::vector<std::string>& argv, int runs) {
  std::string cmd;
  for (const auto& a : argv) cmd += "'" + a + "' ";
  Measured warm = run_once(cmd + std::to_string(runs + 1));
  warm.peak_kib = run_once(cmd + "1").peak_kib;
  return warm;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::string mode = argc >= 2 ? argv[1] : "";
  if (mode == "--save" && argc == 6) return child_save(argv[2], argv[3], argv[4], std::stoi(argv[5]));
  if (mode == "--save-body" && argc == 6) return child_save_body(argv[2], argv[3], argv[4], std::stoi(argv[5]));
  if (mode == "--load" && argc == 5) return child_load(argv[2], argv[3], std::stoi(argv[4]));
  if (mode == "--argon" && argc == 3) return child_argon(std::stoi(argv[2]));
  if (mode == "--document" && argc == 4) {
    const std::string doc = make_document(std::stoul(argv[2]) * 1000 * 1000);
    std::ofstream(argv[3], std::ios::binary).write(doc.data(), static_cast<std::streamsize>(doc.size()));
    return 0;
  }

  std::vector<size_t> sizes_mb;
  for (int i = 1; i < argc; ++i) sizes_mb.push_back(std::stoul(argv[i]));
  if (sizes_mb.empty()) sizes_mb = {1, 200};

  const fs::path work = fs::temp_directory_path() / fmt::format("bx-bench-zorv-{}", getpid());
  fs::create_directories(work);
  const Measured argon = run_child({self, "--argon"}, 15);
  std::printf("Argon2id key derivation (19,456 KiB, 2 passes, 1 lane): %.1f ms wall, %.1f ms CPU\n\n", argon.wall,
              argon.cpu);
  std::printf(
      "ratio = (time - Argon2id for l2) / zstd time; peak = highest resident size of one operation in a\n"
      "fresh process (delivered payload and the program's own ~12 MiB included), x = / document size\n\n");
  std::printf("%-6s %-5s %-11s %9s %9s %6s %9s %9s %6s\n", "doc", "level", "", "save", "zstd -3", "ratio", "load",
              "zstd -d", "ratio");

  for (size_t mb : sizes_mb) {
    const std::string doc = make_document(mb * 1000 * 1000);
    const fs::path doc_path = work / "doc.json";
    std::ofstream(doc_path, std::ios::binary).write(doc.data(), static_cast<std::streamsize>(doc.size()));
    const double doc_mib = doc.size() / 1048576.0;
    const int runs = mb <= 10 ? 21 : 9;

    // The zstd command on the same text, output to a file, after one warming run.
    const fs::path zst = work / "doc.json.zst";
    const fs::path unpacked = work / "doc.out";
    const std::vector<std::string> compress = {"zstd", "-q", "-f", "-3", doc_path.string(), "-o", zst.string()};
    const std::vector<std::string> decompress = {"zstd", "-q", "-d", "-f", zst.string(), "-o", unpacked.string()};
    run_timed(compress);
    const Measured zc = median_of(compress, runs);
    const Measured zd = median_of(decompress, runs);

    for (const std::string level : {"l1", "l2"}) {
      const fs::path out = work / fmt::format("doc-{}.zorv", level);
      const Measured save = run_child({self, "--save", doc_path.string(), out.string(), level}, runs);
      const Measured body = run_child({self, "--save-body", doc_path.string(), out.string(), level}, runs);
      const Measured load = run_child({self, "--load", out.string(), level}, runs);
      const double fw = level == "l2" ? argon.wall : 0.0, fc = level == "l2" ? argon.cpu : 0.0;
      const std::string name = fmt::format("{}MB", mb);
      std::printf("%-6s %-5s %-11s %9.1f %9.1f %6.2f %9.1f %9.1f %6.2f\n", name.c_str(), level.c_str(), "wall ms",
                  save.wall, zc.wall, (save.wall - fw) / zc.wall, load.wall, zd.wall, (load.wall - fw) / zd.wall);
      std::printf("%-6s %-5s %-11s %9.1f %9.1f %6.2f %9.1f %9.1f %6.2f\n", "", "", "CPU ms", save.cpu, zc.cpu,
                  (save.cpu - fc) / zc.cpu, load.cpu, zd.cpu, (load.cpu - fc) / zd.cpu);
      std::printf("%-6s %-5s %-11s %9.1f %9s %6.2f   (save body alone, without reading the arguments)\n", "", "",
                  "wall ms", body.wall, "", (body.wall - fw) / zc.wall);
      std::printf("%-6s %-5s %-11s %6.0f MiB %4.2fx %6s %6.0f MiB %4.2fx\n", "", "", "peak", save.peak_kib / 1024.0,
                  save.peak_kib / 1024.0 / doc_mib, "", load.peak_kib / 1024.0, load.peak_kib / 1024.0 / doc_mib);
    }
    std::printf("       (document %.1f MiB, compressed %.1f MiB, medians of %d runs)\n\n", doc_mib,
                fs::file_size(zst) / 1048576.0, runs);
  }
  fs::remove_all(work);
  return 0;
}
