#include "platform/held_signal.h"

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdint>

namespace quillbox {
namespace {

// What this thread's holds of each signal share.
struct Hold {
  int depth = 0;
  bool masked = false;       // the outermost hold blocked the signal
  bool was_pending = false;  // when the outermost hold began
};
thread_local Hold holds[NSIG];

sigset_t only(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  return set;
}

// Whether calls may raise the signal at all: the file-size signal comes only
// under a finite limit, and without one a hold costs no system call. The
// limit is looked at once per tick of the coarse clock (a few milliseconds at
// most, read without a system call), not for every change: a program lowers
// its own limit rarely, and the writes after it see it within the tick.
bool may_be_raised(int signal) {
  if (signal != SIGXFSZ) return true;
  thread_local struct {
    int64_t tick = -1;
    bool finite = true;
  } seen;
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  const int64_t tick = int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
  if (tick != seen.tick) {
    struct rlimit limit = {};
    seen.finite = getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY;
    seen.tick = tick;
  }
  return seen.finite;
}

}  // namespace

HeldSignal::HeldSignal(int signal) : signal_(signal), outermost_(holds[signal].depth++ == 0) {
  if (!outermost_) return;
  holds[signal].masked = may_be_raised(signal);
  if (!holds[signal].masked) return;
  sigset_t pending;
  sigpending(&pending);
  holds[signal].was_pending = sigismember(&pending, signal) == 1;
  sigset_t held = only(signal);
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

HeldSignal::~HeldSignal() {
  --holds[signal_].depth;
  if (outermost_ && holds[signal_].masked) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void HeldSignal::discard_raised() {
  if (!holds[signal_].masked || holds[signal_].was_pending) return;
  sigset_t held = only(signal_);
  struct timespec no_wait = {0, 0};
  sigtimedwait(&held, nullptr, &no_wait);
}

}  // namespace quillbox
