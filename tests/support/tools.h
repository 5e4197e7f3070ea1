#pragma once
// Runs the independent tools (qpdf, poppler, python3, argon2) the tests check
// results against.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace bx::test {

struct ToolRun {
  int status = -1;  // exit status; -1 when the tool did not exit normally
  std::string out;
};

enum class Stderr { into_out, apart };

// Runs a shell command line built from fixed text and scratch paths only.
inline ToolRun run_tool(const std::string& cmd, Stderr err = Stderr::into_out) {
  const std::string line = err == Stderr::into_out ? cmd + " 2>&1" : cmd;
  FILE* p = ::popen(line.c_str(), "r");
  if (!p) throw std::runtime_error("popen failed: " + cmd);
  ToolRun r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

}  // namespace bx::test
