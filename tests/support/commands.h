// Test-only: running the independent readers (Perl's XBase, python3 modules)
// as shell commands, and showing bytes the way they print them.
#pragma once

#include <optional>
#include <string>

namespace quillbox::test {

// What the command printed on standard output (empty when it could not run).
std::string command_output(const std::string& command);

// What the command printed, or nullopt when it could not run or exited with
// a status other than 0: for readers whose failure must not pass for output.
std::optional<std::string> successful_output(const std::string& command);

// The bytes as lower-case hex digits, two a byte (Perl's unpack "H*").
std::string hex(const std::string& bytes);

}  // namespace quillbox::test
