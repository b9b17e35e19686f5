// An empty memo file of either layout, for a table being created.
//
// Its one block, the header (layout of each in memo/memo512.h and
// memo/block_memo.h):
//   offset size  meaning
//    0      4    1: the next text starts at block 1 (layout 1: the free-run
//                chain is empty and ends there)
//    4     16    0
//   20      2    the block size; other tools keep 512 here in layout 0 too
//   22   bs-22   0
#include <quillbox/engine.h>

#include <vector>

#include "memo/block_memo.h"
#include "memo/memo512.h"
#include "platform/coding.h"
#include "platform/file_services.h"
#include "platform/messages.h"

namespace quillbox {

int create_memo_file(const char* memo_file_name, uint8_t memo_layout, uint16_t block_size) {
  uint32_t bs = memo_layout == kMemoLayout512 ? kMemo512BlockSize : block_size;
  if (!usable_block_size(bs)) {
    print_message("Memo block size %u is not a multiple of 512 ", unsigned{bs});
    return kMemoFileFailed;
  }
  std::vector<uint8_t> header(bs, 0);
  put_u32(header.data(), 1);
  put_u16(header.data() + 20, static_cast<uint16_t>(bs));

  FileHandle handle = 0;
  uint32_t action = 0;
  uint32_t rc = DosOpen(memo_file_name, kExistsFail | kCreateIfNew,
                        kAccessReadWrite | kDenyWrite | kWriteThrough, &handle, &action);
  if (rc == 0) {
    uint32_t written = 0;
    rc = DosWrite(handle, header.data(), bs, &written);
    if (rc == 0 && written < bs) rc = kDiskFull;
    DosClose(handle);
    // A file without its header block is no memo file: it goes again.
    if (rc != 0 && DosDelete(memo_file_name) != 0) {
      print_message("Unable to delete the unfinished memo file %s ", memo_file_name);
    }
  }
  if (rc != 0) {
    print_message("Unable to create memo file %s, rc = %3.3d ", memo_file_name, static_cast<int>(rc));
    return kMemoFileFailed;
  }
  return 0;
}

}  // namespace quillbox
