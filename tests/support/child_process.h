// Test-only: runs part of a test in a child process, for tests of several
// processes working on one table.
#pragma once

#include <sys/types.h>

#include <functional>

namespace quillbox::test {

// Runs `body` in a child process, which ends with body's result as its exit
// status (without running the parent's exit handlers).
pid_t start_child(const std::function<int()>& body);

// Waits for the child: its exit status; -1 when a signal ended it.
int wait_for(pid_t pid);

// Kills the child with SIGKILL and waits for it: true when the signal ended it
// (false when it had already ended on its own).
bool kill_child(pid_t pid);

}  // namespace quillbox::test
