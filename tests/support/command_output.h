// Test-only: runs a shell command (an independent reader, usually) and gives
// what it printed.
#pragma once

#include <optional>
#include <string>

namespace quillbox::test {

// The command's standard output, or nullopt when it could not run or exited
// with a status other than 0.
std::optional<std::string> command_output(const std::string& command);

// The bytes as lower-case hex digits, two a byte.
std::string hex(const std::string& bytes);

}  // namespace quillbox::test
