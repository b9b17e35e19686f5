/*
 * Builds one shell command with quoted arguments, runs it to its end, then reads both output files
 * back.
 */
#include "support/tool_runner.h"

#include <sys/wait.h>

#include <cstdlib>

namespace quillbox::test {
namespace {

std::string quoted(const std::string& arg) {
  std::string text = "'";
  // A quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : arg) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

}  // namespace

ToolRun run_tool(const TempDir& dir, const std::vector<std::string>& args, const std::string& shell_setup) {
  const char* tool = std::getenv("QUILLBOX_TOOL");
  // exec replaces the shell, so a signal that ends the tool shows as -1, not as a shell's exit
  // status.
  std::string command = shell_setup + " exec " + quoted(tool != nullptr ? tool : "quillbox");
  for (const std::string& arg : args) command += " " + quoted(arg);
  command += " >" + quoted(dir.path("out")) + " 2>" + quoted(dir.path("err")) + " </dev/null";
  int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, dir.read("out"), dir.read("err")};
}

}  // namespace quillbox::test
