// The byte-range locks this process holds through the file services, kept in
// memory so that a read or write can find another handle's lock on the same
// file without asking the kernel. It mirrors what the kernel holds for each
// handle: a lock adds a range, an unlock cuts a range out, a close drops all.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/spin_lock.h"

namespace quillbox {

// A file, whatever name or handle reaches it.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// Bytes [start, end) of a file.
struct ByteRange {
  int64_t start = 0;
  int64_t end = 0;
  bool overlaps(ByteRange other) const { return start < other.end && other.start < end; }
  bool covers(ByteRange other) const { return start <= other.start && other.end <= end; }
};

class LockRegistry {
 public:
  void add(FileId file, int handle, ByteRange range, bool shared);
  void remove(int handle, ByteRange range);
  void forget(int handle);
  // True when a handle other than `handle` holds a lock on `file` overlapping
  // `range` that shuts out the transfer: any lock a write, an exclusive one a read.
  bool held_by_other(FileId file, int handle, ByteRange range, bool for_write) const;
  // True when `handle` itself holds one lock over all of `range` that shuts
  // out every other handle's lock in the way of the transfer: any lock a
  // read (no other handle can hold an exclusive lock beside it), an exclusive
  // one a write.
  bool held_by(int handle, ByteRange range, bool for_write) const;

 private:
  struct HeldLock {
    FileId file;
    int handle;
    ByteRange range;
    bool shared;
  };
  mutable SpinLock mutex_;
  std::vector<HeldLock> locks_;
};

}  // namespace quillbox
