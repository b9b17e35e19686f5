// Whether another handle changed a file since this one last looked at it.
//
// A table's files are shared: other handles, in this process or others, may
// change them between two changes of ours, and what we hold of a file in
// memory (a record count, a next free block, index pages) is then stale. A
// watch keeps the file's stamp from the moment our memory matched the file;
// a different stamp later means the memory must be read again.
//
// File times on Linux often move in coarse ticks (a few milliseconds): two
// writes within one tick may leave the same times. Every writer of this
// library therefore settles its change before it lets the next writer in: if
// it wrote and the stamp did not move, it waits for the clock to pass the
// file's times and touches the file. A watch so never misses a change made by
// a writer that takes turns with it; a change by a program that takes no turn
// is seen once its write moves the file's size or times.
#pragma once

#include "platform/file_services.h"

namespace quillbox {

class FileWatch {
 public:
  // Our memory of the file matches the file as it is now.
  void look(FileHandle h);
  // Whether the file may differ from what the last look saw: its stamp moved,
  // no look was taken, or the stamp can't be had.
  bool changed(FileHandle h) const;
  // At the end of a change: makes a write through `h` since the last look show
  // in the file's stamp (see above), then looks.
  void settle(FileHandle h);
  // Whether the last look saw file times within one step of the file
  // system's time granularity before the clock, or ahead of it. A change made
  // within that step (a write by a program that takes no turn, a record lock)
  // may leave the stamp as it was: a watch on a file changed so lately can
  // miss it. Times in whole seconds tell of a file system that keeps them so
  // (FAT, in two-second steps): the step is taken as two seconds; else as
  // 20 ms, above the kernel's clock tick and exFAT's 10 ms.
  bool saw_recent_change() const;
  // The file's size as the last look saw it, when nothing was written
  // through `h` since: what the file's size still is while no other handle
  // may write (its holder keeps the writers' change lock, and any other
  // writer's change would have shown at the look that began the turn).
  bool knows_size(FileHandle h, uint64_t* size) const;
  // Nothing of the file is known any more.
  void forget() { known_ = false; }

 private:
  FileStamp seen_;
  bool known_ = false;
};

}  // namespace quillbox
