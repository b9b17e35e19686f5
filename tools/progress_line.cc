/*
 * Rewrites one progress line on standard error, keeping the start time and whether a line is
 * showing in static variables between calls. These are shared, so one piece of work is followed at
 * a time, and each must begin with a call where done is 0.
 */
#include "progress_line.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

#include <quillbox/engine.h>

namespace quillbox::tool {

void show_progress(const char* what, uint64_t done, uint64_t total) {
  using Clock = std::chrono::steady_clock;
  static const bool terminal = isatty(STDERR_FILENO) != 0;
  static Clock::time_point started;
  static bool shown = false;
  if (!terminal) return;
  if (done == 0) {
    started = Clock::now();
    shown = false;
  }
  bool finished = done >= total;
  // Work that ends before a line was shown prints nothing, not even its 100%.
  if (!shown && (finished || Clock::now() - started < std::chrono::seconds(1))) return;
  shown = true;
  int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
  std::fprintf(stderr, "\rquillbox: %s: %3d%%%s", what, percent, finished ? "\n" : "");
  std::fflush(stderr);
}

void show_progress_on_terminal() {
  if (isatty(STDERR_FILENO)) set_progress_handler(show_progress);
}

}  // namespace quillbox::tool
