// Holding a signal back while calls that may raise it run, so that it can't
// end the process half-way: the call reports the failure instead (EPIPE for
// SIGPIPE, EFBIG for SIGXFSZ). Holds nest on a thread: a hold of a signal the
// thread holds already costs no system call, and the signal comes back when
// the outermost hold ends. A WriteJournal holds the file-size signal for the
// whole change it keeps, so the writes inside don't each pay for a hold.
#pragma once

#include <signal.h>

namespace quillbox {

class HeldSignal {
 public:
  explicit HeldSignal(int signal);
  ~HeldSignal();
  HeldSignal(const HeldSignal&) = delete;
  HeldSignal& operator=(const HeldSignal&) = delete;

  // Takes away the signal a call raised; one that was pending before the
  // outermost hold began stays for the program.
  void discard_raised();

 private:
  int signal_;
  bool outermost_;
  sigset_t previous_;
};

}  // namespace quillbox
