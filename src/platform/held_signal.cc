#include "platform/held_signal.h"

#include <pthread.h>
#include <time.h>

namespace quillbox {
namespace {

// What this thread's holds of each signal share.
struct Hold {
  int depth = 0;
  bool was_pending = false;  // when the outermost hold began
};
thread_local Hold holds[NSIG];

sigset_t only(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  return set;
}

}  // namespace

HeldSignal::HeldSignal(int signal) : signal_(signal), outermost_(holds[signal].depth++ == 0) {
  if (!outermost_) return;
  sigset_t pending;
  sigpending(&pending);
  holds[signal].was_pending = sigismember(&pending, signal) == 1;
  sigset_t held = only(signal);
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

HeldSignal::~HeldSignal() {
  --holds[signal_].depth;
  if (outermost_) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void HeldSignal::discard_raised() {
  if (holds[signal_].was_pending) return;
  sigset_t held = only(signal_);
  struct timespec no_wait = {0, 0};
  sigtimedwait(&held, nullptr, &no_wait);
}

}  // namespace quillbox
