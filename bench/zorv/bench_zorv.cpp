// Save and load of project documents through the command router, against the
// zstd command on the same text. Each measurement runs in its own process so
// its peak memory is its own.
//
//   bench_zorv [MB ...]            sizes in MB (default: 1 200)
//   bench_zorv --document MB FILE  only write the generated document
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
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

size_t peak_kib() {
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

void report(std::vector<double> times, size_t peak_kib) {
  if (times.size() > 1) times.erase(times.begin());
  std::printf("%.3f %zu\n", median(times), peak_kib);
}

// Child: time `runs` saves of the document at `doc_path` into `out`.
int child_save(const std::string& doc_path, const std::string& out, const std::string& level, int runs) {
  bx::Router router(bx::command_table());
  std::vector<double> times;
  size_t peak = 0;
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
    reset_peak();
    const auto t = Clock::now();
    const Answer a = call(router, "save_zorv_file", std::move(payload));
    times.push_back(ms_since(t));
    peak = std::max(peak, peak_kib());
    if (!a.ok) {
      std::fprintf(stderr, "save failed: %s\n", a.text.c_str());
      return 1;
    }
  }
  report(times, peak);
  return 0;
}

// Child: the save body alone (no argument parsing), for the breakdown.
int child_save_body(const std::string& doc_path, const std::string& out, const std::string& level, int runs) {
  const std::optional<std::string> password =
      level == "l2" ? std::optional<std::string>("correct horse battery staple") : std::nullopt;
  const std::optional<std::string> none;
  const std::string doc = slurp(doc_path);
  std::vector<double> times;
  size_t peak = 0;
  for (int i = 0; i < runs; ++i) {
    reset_peak();
    const auto t = Clock::now();
    bx::zorv::run_zorv_save({out, doc, level, false, password, none, 0});
    times.push_back(ms_since(t));
    peak = std::max(peak, peak_kib());
  }
  report(times, peak);
  return 0;
}

int child_load(const std::string& file, const std::string& level, int runs) {
  bx::Router router(bx::command_table());
  const std::string args = R"({"path":)" + bx::json::quoted(file) + "," + secret_args(level) + "}";
  std::vector<double> times;
  size_t peak = 0;
  for (int i = 0; i < runs; ++i) {
    reset_peak();
    const auto t = Clock::now();
    const Answer a = call(router, "load_zorv_file", bx::make_payload(args));
    times.push_back(ms_since(t));
    peak = std::max(peak, peak_kib());
    if (!a.ok) {
      std::fprintf(stderr, "load failed: %s\n", a.text.c_str());
      return 1;
    }
  }
  report(times, peak);
  return 0;
}

int child_argon(int runs) {
  std::array<uint8_t, 16> salt{};
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    salt[0] = static_cast<uint8_t>(i);
    const auto t = Clock::now();
    bx::zorv::derive_container_key("l2", salt, std::string("correct horse battery staple"), std::nullopt);
    times.push_back(ms_since(t));
  }
  report(times, 0);
  return 0;
}

// Runs a command line; returns its wall time in ms.
double run_timed(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto t = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = ms_since(t);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

struct Measured {
  double ms;
  size_t peak_kib;
};

Measured run_once(const std::string& cmd) {
  Measured m{-1, 0};
  if (FILE* p = popen(cmd.c_str(), "r")) {
    if (std::fscanf(p, "%lf %zu", &m.ms, &m.peak_kib) != 2) m.ms = -1;
    pclose(p);
  }
  return m;
}

// Time: median of `runs` operations in one warm process (a first one is
// discarded, as the running program has long set up its libraries). Peak: one
// operation in a fresh process, so it is not what the allocator kept from
// earlier runs.
Measured run_child(const std::vector<std::string>& argv, int runs) {
  std::string cmd;
  for (const auto& a : argv) cmd += "'" + a + "' ";
  const Measured warm = run_once(cmd + std::to_string(runs + 1));
  const Measured single = run_once(cmd + "1");
  return {warm.ms, single.peak_kib};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = fs::canonical("/proc/self/exe").string();
  if (argc >= 2 && std::string(argv[1]) == "--save") return child_save(argv[2], argv[3], argv[4], std::stoi(argv[5]));
  if (argc >= 2 && std::string(argv[1]) == "--save-body")
    return child_save_body(argv[2], argv[3], argv[4], std::stoi(argv[5]));
  if (argc >= 2 && std::string(argv[1]) == "--load") return child_load(argv[2], argv[3], std::stoi(argv[4]));
  if (argc >= 2 && std::string(argv[1]) == "--argon") return child_argon(std::stoi(argv[2]));
  if (argc == 4 && std::string(argv[1]) == "--document") {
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
  std::printf("Argon2id key derivation (19,456 KiB, 2 passes, 1 lane): %.1f ms\n\n", argon.ms);
  std::printf("%-6s %-5s %9s %9s %6s %17s %9s %9s %6s %17s\n", "doc", "level", "save ms", "zstd -3", "ratio",
              "save peak MiB", "load ms", "zstd -d", "ratio", "load peak MiB");

  for (size_t mb : sizes_mb) {
    const std::string doc = make_document(mb * 1000 * 1000);
    const fs::path doc_path = work / "doc.json";
    {
      std::ofstream(doc_path, std::ios::binary).write(doc.data(), static_cast<std::streamsize>(doc.size()));
    }
    const double doc_mib = doc.size() / 1048576.0;
    const int runs = mb <= 10 ? 21 : 5;

    // The zstd command on the same text, same number of runs, output to a file.
    const fs::path zst = work / "doc.json.zst";
    const fs::path unpacked = work / "doc.out";
    std::vector<double> zc, zd;
    run_timed({"zstd", "-q", "-f", "-3", doc_path.string(), "-o", zst.string()});  // warm the cache
    for (int i = 0; i < runs; ++i) zc.push_back(run_timed({"zstd", "-q", "-f", "-3", doc_path.string(), "-o", zst.string()}));
    for (int i = 0; i < runs; ++i) zd.push_back(run_timed({"zstd", "-q", "-d", "-f", zst.string(), "-o", unpacked.string()}));
    const double zstd_c = median(zc), zstd_d = median(zd);

    for (const std::string level : {"l1", "l2"}) {
      const fs::path out = work / fmt::format("doc-{}.zorv", level);
      const Measured save = run_child({self, "--save", doc_path.string(), out.string(), level}, runs);
      const Measured load = run_child({self, "--load", out.string(), level}, runs);
      const Measured body = run_child({self, "--save-body", doc_path.string(), out.string(), level}, runs);
      const double fixed = level == "l2" ? argon.ms : 0.0;
      std::printf("%-6s %-5s %9.1f %9.1f %6.2f %8.1f (%4.2fx) %9.1f %9.1f %6.2f %8.1f (%4.2fx)\n",
                  fmt::format("{}MB", mb).c_str(), level.c_str(), save.ms, zstd_c, (save.ms - fixed) / zstd_c,
                  save.peak_kib / 1024.0, save.peak_kib / 1024.0 / doc_mib, load.ms, zstd_d,
                  (load.ms - fixed) / zstd_d, load.peak_kib / 1024.0, load.peak_kib / 1024.0 / doc_mib);
      std::printf("%-6s %-5s %9.1f %9s %6.2f   (save body alone, without reading the arguments)\n", "", "",
                  body.ms, "", (body.ms - fixed) / zstd_c);
    }
    std::printf("         (document %.1f MiB, compressed %.1f MiB, %d runs, medians)\n", doc_mib,
                fs::file_size(zst) / 1048576.0, runs);
  }
  std::printf("\nratio = (command time - Argon2id for l2) / zstd time; peak = highest resident size of the\n"
              "process (one operation, fresh process; the delivered payload and the program's own ~12 MiB\n"
              "included; x = / document size)\n");
  fs::remove_all(work);
  return 0;
}
