/*
 * Runs shell commands through one shared helper, whose callers either drop the exit status or turn
 * a nonzero one into nullopt, and spells bytes as hex.
 */
#include "support/commands.h"

#include <cstdio>
#include <memory>
#include <utility>

namespace quillbox::test {
namespace {

// The command's output and its exit status (-1 when it could not run).
std::pair<std::string, int> run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {out, -1};
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  // pclose yields a wait status, not the plain exit code, so callers should only compare it with
  // 0.
  return {out, pclose(pipe.release())};
}

}  // namespace

std::string command_output(const std::string& command) { return run(command).first; }

std::optional<std::string> successful_output(const std::string& command) {
  auto [out, status] = run(command);
  if (status != 0) return std::nullopt;
  return out;
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // As plain char, a byte of 0x80 or more could be negative and index outside digits.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace quillbox::test
