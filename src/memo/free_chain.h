// The walk along the free-run chain of a block-header memo file (layout in
// memo/block_memo.h): from the header's link, run by run, to the end of the
// file. A chain that loops, leaves the file or leads into a text stops the
// walk with a failure instead of going on.
#pragma once

#include <cstdint>

#include "platform/file_services.h"

namespace quillbox {

struct ChainStop {
  int code = 0;           // 0, or a negative code after a message
  uint32_t previous = 0;  // the block whose link leads to `block`; 0 is the header
  uint32_t block = 0;     // the run taken, or the end of the file
  uint32_t link = 0;      // the taken run's own link
  bool at_end = false;    // `block` is the end of the file
};

// Whether every byte from `block` to the end of the file is zero: blocks a
// writer cut short had added to the file but not yet linked (it grows the
// file before it links the new end). The chain may end there, as it ends at
// the end of the file.
bool unwritten_to_end(FileHandle handle, uint32_t bs, uint32_t block, uint32_t end_block);

// Walks from the header to the first run after it that holds `blocks`
// blocks, or to the end of the file; with `blocks` 0, to the end. `end_block`
// is the block at which the file ends (its size in blocks, rounded up).
ChainStop walk_free_runs(FileHandle handle, uint32_t bs, uint32_t end_block, uint32_t blocks);

}  // namespace quillbox
