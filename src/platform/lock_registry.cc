/*
 * Keeps held ranges in one flat list behind a mutex. Adding neither merges nor replaces: a caller
 * that relocks a range removes it first, or the old entry would still count.
 */
#include "platform/lock_registry.h"

#include <algorithm>

namespace quillbox {

void LockRegistry::add(FileId file, int handle, ByteRange range, bool shared) {
  std::lock_guard guard(mutex_);
  locks_.push_back({file, handle, range, shared});
}

// Like the kernel, an unlock may cut a held range in two.
void LockRegistry::remove(int handle, ByteRange range) {
  std::lock_guard guard(mutex_);
  std::vector<HeldLock> kept;
  for (const HeldLock& lock : locks_) {
    if (lock.handle != handle || !lock.range.overlaps(range)) {
      kept.push_back(lock);
      continue;
    }
    // Cutting [40, 60) out of [0, 100) keeps [0, 40) and [60, 100); a lock wholly inside the cut
    // leaves nothing.
    if (lock.range.start < range.start)
      kept.push_back({lock.file, handle, {lock.range.start, range.start}, lock.shared});
    if (range.end < lock.range.end)
      kept.push_back({lock.file, handle, {range.end, lock.range.end}, lock.shared});
  }
  locks_.swap(kept);
}

// Descriptor numbers come back into use: entries left behind would count for the next file opened
// under the same one.
void LockRegistry::forget(int handle) {
  std::lock_guard guard(mutex_);
  std::erase_if(locks_, [handle](const HeldLock& lock) { return lock.handle == handle; });
}

bool LockRegistry::held_by_other(FileId file, int handle, ByteRange range, bool for_write) const {
  std::lock_guard guard(mutex_);
  return std::any_of(locks_.begin(), locks_.end(), [&](const HeldLock& lock) {
    return lock.file == file && lock.handle != handle && (for_write || !lock.shared) &&
           lock.range.overlaps(range);
  });
}

bool LockRegistry::held_by(int handle, ByteRange range, bool for_write) const {
  std::lock_guard guard(mutex_);
  return std::any_of(locks_.begin(), locks_.end(), [&](const HeldLock& lock) {
    // One entry must cover it all: [0, 50) and [50, 100) held apart don't answer for [0, 100).
    return lock.handle == handle && (!for_write || !lock.shared) && lock.range.covers(range);
  });
}

}  // namespace quillbox
