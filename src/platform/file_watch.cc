#include "platform/file_watch.h"

#include <time.h>

#include <algorithm>

namespace quillbox {
namespace {

int64_t coarse_clock_ns() {
  struct timespec now = {};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Waits until the clock file times are taken from has passed `time_ns`, so
// that a touch gives the file times it never had. A file whose times lie
// ahead of the clock (set by hand, or another machine's clock) needs no wait:
// a touch moves its times back. The wait is one tick at most.
void wait_past(int64_t time_ns) {
  constexpr int64_t kLongestWaitNs = 50'000'000;
  const int64_t start = coarse_clock_ns();
  if (time_ns - start > kLongestWaitNs) return;
  for (int64_t now = start; now <= time_ns && now - start < kLongestWaitNs; now = coarse_clock_ns()) {
    struct timespec pause = {0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

bool FileWatch::saw_recent_change() const {
  if (!known_) return true;
  constexpr int64_t kSecond = 1'000'000'000;
  const bool whole_seconds = seen_.modified_ns % kSecond == 0 && seen_.changed_ns % kSecond == 0;
  const int64_t step = whole_seconds ? 2 * kSecond : 20'000'000;
  return coarse_clock_ns() - std::max(seen_.modified_ns, seen_.changed_ns) < step;
}

bool FileWatch::knows_size(FileHandle h, uint64_t* size) const {
  if (!known_ || seen_.size < 0 || DosWritesMade(h) != seen_.own_writes) return false;
  *size = static_cast<uint64_t>(seen_.size);
  return true;
}

void FileWatch::look(FileHandle h) { known_ = DosQueryFileStamp(h, &seen_) == 0; }

bool FileWatch::changed(FileHandle h) const {
  FileStamp now;
  return !known_ || DosQueryFileStamp(h, &now) != 0 || !now.looks_like(seen_);
}

void FileWatch::settle(FileHandle h) {
  // Nothing written through `h`: the file is as the last look saw it, since
  // no other writer comes in before this one lets go.
  if (known_ && DosWritesMade(h) == seen_.own_writes) return;
  FileStamp now;
  if (DosQueryFileStamp(h, &now) != 0) {
    known_ = false;
    return;
  }
  if (known_ && now.own_writes != seen_.own_writes && now.looks_like(seen_)) {
    wait_past(std::max(now.modified_ns, now.changed_ns));
    // A touch that fails can only be a failing file; what we hold of it
    // is read again at our next change.
    if (DosTouchFile(h) != 0) {
      known_ = false;
      return;
    }
    look(h);
    return;
  }
  seen_ = now;
  known_ = true;
}

}  // namespace quillbox
