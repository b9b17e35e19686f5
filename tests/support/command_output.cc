/*
 * Runs a shell command through a pipe and collects its output, and spells bytes as pairs of hex
 * digits.
 */
#include "support/command_output.h"

#include <cstdio>
#include <memory>

namespace quillbox::test {

std::optional<std::string> command_output(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return std::nullopt;
  std::string out;
  char chunk[4096];
  while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe.get())) out.append(chunk, n);
  // release() gives up ownership, so the deleter doesn't close the stream a second time.
  if (pclose(pipe.release()) != 0) return std::nullopt;
  return out;
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace quillbox::test
