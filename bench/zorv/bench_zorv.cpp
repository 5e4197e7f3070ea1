// Save and load of project documents through the command router, against the
// zstd command on the same text, both timed the same way: as whole processes
// that read their input file and write their output, interleaved. Then the
// same commands in a warm process, for where the time goes.
//
//   bench_zorv [MB ...]                sizes in MB (default: 1 200)
//   bench_zorv --document MB FILE      only write the generated document
//   bench_zorv save DOC OUT [LEVEL]    one save of the document file DOC to OUT (l1 unless told)
//   bench_zorv open IN [OUT [LEVEL]]   one load of IN, the document written to OUT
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
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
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
  std::vector<std::string> texts;
};

// With `texts`, large texts of the answer come beside it, as the channel carries them.
class Responder : public bx::fw::Responder {
 public:
  explicit Responder(bool texts) : texts_(texts) {}
  void resolve(std::string v) override { p_.set_value({true, std::move(v), {}}); }
  void reject(std::string t) override { p_.set_value({false, std::move(t), {}}); }
  bool takes_texts() const override { return texts_; }
  void resolve_with_texts(std::string v, std::vector<std::string> texts) override {
    p_.set_value({true, std::move(v), std::move(texts)});
  }
  std::future<Answer> future() { return p_.get_future(); }

 private:
  const bool texts_;
  std::promise<Answer> p_;
};

Answer call(bx::Router& router, const std::string& name, bx::Payload payload, bool texts = false) {
  auto r = std::make_shared<Responder>(texts);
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

std::vector<uint8_t> slurp_bytes(const fs::path& p) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(p, ec);
  if (ec) throw std::runtime_error(fmt::format("cannot read {}: {}", p.string(), ec.message()));
  std::vector<uint8_t> bytes(size);
  std::ifstream in(p, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    throw std::runtime_error(fmt::format("cannot read {}", p.string()));
  return bytes;
}

// A whole process, as zstd is timed: the document file's bytes reach the
// command as the page's bytes do, an attachment beside the arguments.
int process_save(const std::string& doc_path, const std::string& out, const std::string& level) {
  bx::Router router(bx::command_table());
  std::vector<std::vector<uint8_t>> attachments;
  try {
    attachments.push_back(slurp_bytes(doc_path));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  const std::string args = R"({"path":)" + bx::json::quoted(out) + R"(,"jsonPayload":{"$bytes":0},"securityLevel":)" +
                           bx::json::quoted(level) + R"(,"isArchive":false,)" + secret_args(level) + "}";
  const Answer a = call(router, "save_zorv_file", bx::make_payload(args, std::move(attachments)));
  if (!a.ok) std::fprintf(stderr, "save failed: %s\n", a.text.c_str());
  return a.ok ? 0 : 1;
}

// A whole process: the document comes beside the answer, as through the
// channel, and is written to `out` (as zstd -d writes its output).
int process_open(const std::string& in, const std::string& out, const std::string& level) {
  bx::Router router(bx::command_table());
  const std::string args = R"({"path":)" + bx::json::quoted(in) + "," + secret_args(level) + "}";
  const Answer a = call(router, "load_zorv_file", bx::make_payload(args), true);
  if (!a.ok) {
    std::fprintf(stderr, "load failed: %s\n", a.text.c_str());
    return 1;
  }
  if (a.texts.empty()) {
    std::fprintf(stderr, "the document did not come beside the answer\n");
    return 1;
  }
  if (!out.empty()) {
    // The answer, then what came beside it: the document itself, or its rest and its long strings.
    std::ofstream f(out, std::ios::binary);
    f.write(a.text.data(), static_cast<std::streamsize>(a.text.size()));
    for (const std::string& t : a.texts) f.write(t.data(), static_cast<std::streamsize>(t.size()));
    if (!f.flush()) {
      std::fprintf(stderr, "cannot write %s\n", out.c_str());
      return 1;
    }
  }
  return 0;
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

// Whole-process runs of one command line: min / median / max of wall time,
// the median CPU time and the highest peak resident size.
struct Spread {
  std::vector<double> wall, cpu;
  size_t peak_kib = 0;
  bool failed = false;
  void add(const Measured& m) {
    if (m.wall < 0) failed = true;
    wall.push_back(m.wall);
    cpu.push_back(m.cpu);
    peak_kib = std::max(peak_kib, m.peak_kib);
  }
  double med() const { return median(wall); }
  void print(const char* what) const {
    std::vector<double> w = wall;
    std::sort(w.begin(), w.end());
    std::printf("%-6s %-5s %-17s %9.1f %9.1f %9.1f %9.1f %7.0f%s\n", "", "", what, w.front(), median(w), w.back(),
                median(cpu), peak_kib / 1024.0, failed ? "  (a run failed)" : "");
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::string mode = argc >= 2 ? argv[1] : "";
  if (mode == "save" && (argc == 4 || argc == 5)) return process_save(argv[2], argv[3], argc == 5 ? argv[4] : "l1");
  if (mode == "open" && argc >= 3 && argc <= 5)
    return process_open(argv[2], argc >= 4 ? argv[3] : "", argc == 5 ? argv[4] : "l1");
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

  // Beside the build, on the same disk as a user's files (not a memory file system).
  const fs::path work = fs::path(self).parent_path() / fmt::format("bx-bench-zorv-{}", getpid());
  fs::create_directories(work);
  const Measured argon = run_child({self, "--argon"}, 15);
  std::printf("Argon2id key derivation (19,456 KiB, 2 passes, 1 lane): %.1f ms wall, %.1f ms CPU\n\n", argon.wall,
              argon.cpu);
  std::printf(
      "Whole processes, each reading its input file and writing its output, runs interleaved, after one\n"
      "warming run each: wall ms min / median / max, CPU ms median, peak = highest resident size of one\n"
      "process. ratio = (median wall - Argon2id for l2) / zstd's median wall.\n\n");
  std::printf("%-6s %-5s %-17s %9s %9s %9s %9s %7s\n", "doc", "level", "", "min", "median", "max", "CPU", "MiB");

  for (size_t mb : sizes_mb) {
    const fs::path doc_path = work / "doc.json";
    double doc_mib = 0;
    {
      const std::string doc = make_document(mb * 1000 * 1000);
      std::ofstream(doc_path, std::ios::binary).write(doc.data(), static_cast<std::streamsize>(doc.size()));
      doc_mib = doc.size() / 1048576.0;
    }
    // A child's peak resident size starts from this process's peak (the
    // kernel takes it over when the child executes its program): the
    // document is gone, and so is its peak.
    reset_peak();
    const int runs = mb <= 10 ? 21 : 9;

    const fs::path zst = work / "doc.json.zst";
    const fs::path unpacked = work / "doc.out";
    const std::vector<std::string> compress = {"zstd", "-q", "-f", "-3", doc_path.string(), "-o", zst.string()};
    const std::vector<std::string> decompress = {"zstd", "-q", "-d", "-f", zst.string(), "-o", unpacked.string()};
    const std::vector<std::string> levels = {"l1", "l2"};
    auto zorv = [&](const std::string& level) { return (work / fmt::format("doc-{}.zorv", level)).string(); };
    auto save_argv = [&](const std::string& level) {
      return std::vector<std::string>{self, "save", doc_path.string(), zorv(level), level};
    };
    auto open_argv = [&](const std::string& level) {
      return std::vector<std::string>{self, "open", zorv(level), unpacked.string() + "." + level, level};
    };
    run_timed(compress);
    run_timed(decompress);
    for (const auto& level : levels) run_timed(save_argv(level)), run_timed(open_argv(level));
    Spread zc, zd;
    std::map<std::string, Spread> save, open;
    // Which side goes first alternates from run to run.
    for (int i = 0; i < runs; ++i) {
      const auto saves = [&] {
        for (const auto& level : levels) save[level].add(run_timed(save_argv(level)));
      };
      const auto opens = [&] {
        for (const auto& level : levels) open[level].add(run_timed(open_argv(level)));
      };
      if (i % 2) saves();
      zc.add(run_timed(compress));
      if (i % 2 == 0) saves();
      if (i % 2) opens();
      zd.add(run_timed(decompress));
      if (i % 2 == 0) opens();
    }
    const std::string name = fmt::format("{}MB", mb);
    std::printf("%s\n", name.c_str());
    zc.print("zstd -3");
    zd.print("zstd -d");
    for (const auto& level : levels) {
      const double fw = level == "l2" ? argon.wall : 0.0;
      std::printf("%-6s %s\n", "", level.c_str());
      save[level].print("save (process)");
      open[level].print("open (process)");
      std::printf("%-6s %-5s %-17s save %.2fx zstd -3, open %.2fx zstd -d\n", "", "", "ratio",
                  (save[level].med() - fw) / zc.med(), (open[level].med() - fw) / zd.med());
      // Where the time goes: the same commands in a process that is already running.
      const std::string out = zorv(level) + ".warm";
      const Measured ws = run_child({self, "--save", doc_path.string(), out, level}, runs);
      const Measured body = run_child({self, "--save-body", doc_path.string(), out, level}, runs);
      const Measured wl = run_child({self, "--load", zorv(level), level}, runs);
      std::printf(
          "%-6s %-5s %-17s save %.1f ms (body alone %.1f), open %.1f ms: medians in a warm process; their peaks\n"
          "%-6s %-5s %-17s %.0f MiB (%.2fx the document), %.0f MiB (%.2fx), the delivered arguments included\n",
          "", "", "warm", ws.wall, body.wall, wl.wall, "", "", "", ws.peak_kib / 1024.0, ws.peak_kib / 1024.0 / doc_mib,
          wl.peak_kib / 1024.0, wl.peak_kib / 1024.0 / doc_mib);
    }
    std::printf("       (document %.1f MiB, compressed %.1f MiB, %d runs)\n\n", doc_mib, fs::file_size(zst) / 1048576.0,
                runs);
  }
  fs::remove_all(work);
  return 0;
}
