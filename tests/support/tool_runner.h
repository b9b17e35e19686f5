// Runs the quillbox tool (its path in QUILLBOX_TOOL) as a user would, with no
// standard input, and keeps what it printed.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quillbox::test {

struct ToolRun {
  int status;  // the exit status; -1 when the tool did not exit normally
  std::string out;
  std::string err;
};

// Standard output and error pass through files in `dir`. `shell_setup`, when
// given, runs in the shell first (e.g. "ulimit -f 4;").
ToolRun run_tool(const TempDir& dir, const std::vector<std::string>& args, const std::string& shell_setup = "");

}  // namespace quillbox::test
