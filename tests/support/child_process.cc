/*
 * Forks a child to run a function and reaps it, either after its own exit or after killing it.
 */
#include "support/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace quillbox::test {

pid_t start_child(const std::function<int()>& body) {
  // fork copies unwritten stdio buffers, so without this flush the child could print the parent's
  // text again.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

namespace {

int wait_status(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) != pid) {
  }
  return status;
}

}  // namespace

int wait_for(pid_t pid) {
  int status = wait_status(pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool kill_child(pid_t pid) {
  kill(pid, SIGKILL);
  int status = wait_status(pid);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace quillbox::test
