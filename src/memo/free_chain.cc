#include "memo/free_chain.h"

#include <algorithm>
#include <vector>

#include "memo/block_memo.h"
#include "memo/memo_file.h"
#include "platform/coding.h"
#include "platform/messages.h"

namespace quillbox {
namespace {

ChainStop failed(int code) {
  ChainStop stop;
  stop.code = code;
  return stop;
}

}  // namespace

bool unwritten_to_end(FileHandle handle, uint32_t bs, uint32_t block, uint32_t end_block) {
  if (block == 0 || block >= end_block) return false;
  std::vector<uint8_t> chunk(64 * 1024);
  for (uint64_t offset = uint64_t{block} * bs;;) {
    uint32_t got = 0;
    if (read_memo_at(handle, static_cast<int64_t>(offset), chunk.data(), static_cast<uint32_t>(chunk.size()), &got) != 0) {
      return false;
    }
    if (got == 0) return true;
    if (std::any_of(chunk.begin(), chunk.begin() + got, [](uint8_t b) { return b != 0; })) return false;
    offset += got;
  }
}

ChainStop walk_free_runs(FileHandle handle, uint32_t bs, uint32_t end_block, uint32_t blocks) {
  ChainStop stop;
  uint32_t block = 0;  // the header leads the chain and reads like a run
  // A sound chain visits each block of the file at most once.
  for (uint64_t step = 0; step <= end_block; ++step) {
    uint8_t run[8] = {};  // link, size
    uint32_t got = 0;
    if (uint32_t rc = read_memo_at(handle, int64_t{block} * bs, run, sizeof run, &got); rc != 0) {
      print_message("error while writing to memo file %2.2d\n", static_cast<int>(rc));
      return failed(kChainReadFailed);
    }
    if (got == 0) {
      if (block != end_block) break;  // a link beyond the end of the file
      stop.block = block;
      stop.at_end = true;
      return stop;
    }
    if (got >= 4 && get_u32(run) == kTextSignature) {
      print_message("error while writing to memo file, unexpected encounter\n");
      return failed(kChainBroken);
    }
    if (got < sizeof run) {
      print_message("error while writing to memo file, unexpected EOF\n");
      return failed(kChainCutShort);
    }
    uint32_t link = get_u32(run);
    if (link == 0 && get_u32(run + 4) == 0 && unwritten_to_end(handle, bs, block, end_block)) {
      stop.block = block;
      stop.at_end = true;
      return stop;
    }
    // Block 0 is the header, never a place for a text; a run never reaches
    // past the end of the file, whatever size it claims.
    uint32_t room = std::min(get_u32(run + 4), end_block - block);
    if (blocks != 0 && block != 0 && room >= blocks) {
      stop.block = block;
      stop.link = link;
      return stop;
    }
    if (link == 0) break;  // back to the header
    stop.previous = block;
    block = link;
  }
  print_message("error while writing to memo file, free chain loops or leaves the file\n");
  return failed(kChainBroken);
}

}  // namespace quillbox
