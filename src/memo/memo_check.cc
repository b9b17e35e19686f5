/*
 * Tests the memo file of one table against the block numbers in its records and collects what it
 * finds as messages, going on after a bad record. The constructor fixes the block size and the
 * file's end, add_record turns each usable memo field into a block range in texts_, and finish
 * compares those ranges with each other and with the header or the free runs. Every record
 * therefore has to be added before finish. Block ranges are half-open throughout: the end is the
 * block behind the last one.
 */
#include "memo/memo_check.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "memo/block_memo.h"
#include "memo/free_chain.h"
#include "memo/memo512.h"
#include "memo/memo_file.h"
#include "platform/coding.h"

namespace quillbox {
namespace {

constexpr uint32_t kReadChunk = 64 * 1024;

// The block a memo field's ten bytes name: blanks, or blanks or zeros ahead
// of digits. -1 for anything else.
int64_t block_in_field(const uint8_t* p) {
  // Stricter than memo_block_in_record, which stops at the first character that is no digit: "42"
  // followed by eight blanks gives 42 there but -1 here. Ten digits always fit the 64-bit result,
  // so nothing has to guard the sum.
  size_t i = 0;
  while (i < kBlockDigits && p[i] == ' ') ++i;
  if (i == kBlockDigits) return 0;
  int64_t block = 0;
  for (; i < kBlockDigits; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    block = block * 10 + (p[i] - '0');
  }
  return block;
}

}  // namespace

MemoCheck::MemoCheck(vellumData& table, Findings& findings)
    : table_(table), findings_(findings),
      bs_(table.memo_layout == kMemoLayout512 ? kMemo512BlockSize : table.memo_block_size) {
  // A size that can't be had counts as 0. end_block_ is then 0 too, and every block a record names
  // is reported as behind the end.
  int64_t size = memo_size_of(table.memo_handle);
  file_size_ = size < 0 ? 0 : static_cast<uint64_t>(size);
  // Rounded up, so a partial last block counts: 1025 bytes in 512-byte blocks give 3.
  end_block_ = static_cast<uint32_t>(std::min<uint64_t>((file_size_ + bs_ - 1) / bs_, UINT32_MAX));
}

std::string MemoCheck::text_place(const Text& text) const {
  return words("record %u, field %s", text.record, text.field->name);
}

bool MemoCheck::measure_ended_text(uint32_t block, const std::string& place, uint32_t* end_block) {
  // From the block on, chunk by chunk, to the first 1A 1A.
  const uint64_t start = uint64_t{block} * bs_;
  // Slot 0 holds the last byte of the previous chunk and new bytes start at slot 1, so a pair
  // split between two chunks is still seen.
  std::vector<uint8_t> chunk(kReadChunk + 1);
  uint8_t carried = 0;  // the last byte of the chunk before
  for (uint64_t at = start; at < file_size_; at += kReadChunk) {
    uint32_t got = 0;
    uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kReadChunk, file_size_ - at));
    if (read_memo_at(table_.memo_handle, static_cast<int64_t>(at), chunk.data() + 1, want, &got) != 0 ||
        got == 0) {
      findings_.add(place, words("the text at block %u can't be read", block));
      return false;
    }
    chunk[0] = carried;
    // The first chunk has no byte before it, so slot 0 is passed over there. In later chunks i = 0
    // tests the carried byte against the first new one.
    for (uint32_t i = at == start ? 1 : 0; i < got; ++i) {
      if (chunk[i] == kEndOfFileMarker && chunk[i + 1] == kEndOfFileMarker) {
        // Slot i stands for file offset at + i - 1, so the pair ends before at + i + 1. With
        // 512-byte blocks, a text of 510 bytes at block 1 has its pair at 1022 and 1023, giving
        // end 1024 and end block 2; one byte more gives end block 3.
        uint64_t end = at + i + 1;  // the byte behind the pair
        *end_block = static_cast<uint32_t>((end + bs_ - 1) / bs_);
        return true;
      }
    }
    carried = chunk[got];
  }
  findings_.add(place, words("the text at block %u is not ended: no 1A 1A before the end of the file", block));
  return false;
}

bool MemoCheck::measure_headed_text(uint32_t block, const std::string& place, uint32_t* end_block) {
  uint8_t header[kTextHeaderSize] = {};
  uint32_t got = 0;
  // The return code isn't needed: read_memo_at zeroes got before it seeks, and too few bytes are
  // reported below like a missing signature.
  read_memo_at(table_.memo_handle, int64_t{block} * bs_, header, sizeof header, &got);
  if (got < sizeof header || get_u32(header) != kTextSignature) {
    findings_.add(place, words("no text starts at block %u: it lacks the text signature FF FF 08 00", block));
    return false;
  }
  uint32_t length = get_u32(header + 4);
  if (length < kTextHeaderSize) {
    findings_.add(place, words("the text at block %u gives its length as %u, less than its own 8-byte header",
                               block, length));
    return false;
  }
  // Computed in 64 bits, because block times block size can exceed 32 bits in a large file.
  if (uint64_t{block} * bs_ + length > file_size_) {
    findings_.add(place, words("the text at block %u runs %u bytes, past the end of the file (%llu bytes)",
                               block, length, static_cast<unsigned long long>(file_size_)));
    return false;
  }
  *end_block = block + std::max<uint32_t>(1, (length + bs_ - 1) / bs_);
  return true;
}

// Keeps pointers into the table's field_table, which must not be reallocated before finish has
// run. Fields too narrow for ten digits are passed over, and a text that can't be measured gets
// its finding but no entry in texts_, so the later comparisons see only complete ranges.
void MemoCheck::add_record(uint32_t record, const uint8_t* bytes) {
  for (const FieldDesc& field : table_.field_table) {
    if (field.type != 'M' || !holds_block_digits(field)) continue;
    std::string place = words("record %u, field %s", record, field.name);
    int64_t block = block_in_field(bytes + field.data);
    if (block < 0) {
      findings_.add(place, "the memo field holds " +
                               quoted(std::string(reinterpret_cast<const char*>(bytes + field.data), kBlockDigits)) +
                               ", not a block number");
      continue;
    }
    if (block == 0) continue;
    // This also makes the cast below lossless, as end_block_ itself fits 32 bits.
    if (block >= end_block_) {
      findings_.add(place, words("the text's block %lld lies behind the end of the memo file (%u blocks)",
                                 static_cast<long long>(block), end_block_));
      continue;
    }
    uint32_t first = static_cast<uint32_t>(block), end = 0;
    bool ok = table_.memo_layout == kMemoLayout512 ? measure_ended_text(first, place, &end)
                                                   : measure_headed_text(first, place, &end);
    if (ok) texts_.push_back({first, end, record, &field});
  }
}

// Comparing neighbours alone would miss overlaps: with texts at blocks 1 to 8, 2 to 2 and 5 to 5,
// the third clears the second but lies inside the first. Keeping the text that reaches furthest
// catches it. The sort must stay, since check_free_chain relies on it as well.
void MemoCheck::check_overlaps() {
  std::sort(texts_.begin(), texts_.end(), [](const Text& a, const Text& b) {
    return a.first_block != b.first_block ? a.first_block < b.first_block : a.record < b.record;
  });
  // Each text against the text reaching furthest among those before it.
  const Text* furthest = nullptr;
  for (const Text& text : texts_) {
    if (furthest && text.first_block == furthest->first_block) {
      findings_.add(text_place(text), words("shares the text at block %u with %s", text.first_block,
                                            text_place(*furthest).c_str()));
    } else if (furthest && text.first_block < furthest->end_block) {
      findings_.add(text_place(text),
                    words("the text at block %u lies inside the text of %s (blocks %u to %u)", text.first_block,
                          text_place(*furthest).c_str(), furthest->first_block, furthest->end_block - 1));
    }
    if (!furthest || text.end_block > furthest->end_block) furthest = &text;
  }
}

void MemoCheck::check_free_chain() {
  uint8_t header[4] = {};
  uint32_t got = 0;
  read_memo_at(table_.memo_handle, 0, header, sizeof header, &got);
  // One flag per block, with end_block_ as the highest index. No block is followed twice, so even
  // a looping chain ends the walk.
  std::vector<bool> visited(end_block_ + 1, false);
  struct Run {
    uint32_t first, end;
  };
  std::vector<Run> runs;
  uint32_t from = 0;  // the header leads the chain
  uint32_t block = get_u32(header);
  const std::string place = "free-run chain";
  for (;;) {
    if (block == end_block_) break;  // the chain's sound end: the end of the file
    if (block == 0 || block > end_block_) {
      findings_.add(place, words("block %u links to block %u, %s (the file ends at block %u)", from, block,
                                 block == 0 ? "the header" : "behind the end of the file", end_block_));
      break;
    }
    if (visited[block]) {
      findings_.add(place, words("block %u links back to block %u: the chain loops", from, block));
      break;
    }
    visited[block] = true;
    uint8_t run[8] = {};
    read_memo_at(table_.memo_handle, int64_t{block} * bs_, run, sizeof run, &got);
    if (get_u32(run) == kTextSignature) {
      findings_.add(place, words("block %u links to block %u, where a text starts", from, block));
      break;
    }
    uint32_t size = get_u32(run + 4);
    // When unwritten_to_end doesn't accept the rest of the file, a run of zeros is taken as an
    // ordinary one, and its link 0 is reported on the next round.
    if (get_u32(run) == 0 && size == 0 && unwritten_to_end(table_.memo_handle, bs_, block, end_block_)) break;
    if (uint64_t{block} + size > end_block_) {
      findings_.add(place, words("the free run at block %u of %u blocks runs past the end of the file (block %u)",
                                 block, size, end_block_));
    }
    // Cut off at the end of the file, so a run already reported as too long is still compared with
    // the texts and its link is still followed.
    runs.push_back({block, static_cast<uint32_t>(std::min<uint64_t>(uint64_t{block} + size, end_block_))});
    from = block;
    block = get_u32(run);
  }
  // No run may hold blocks of a text (texts_ are sorted by their first block).
  for (const Run& run : runs) {
    for (const Text& text : texts_) {
      // The texts are in order of their first block, so none after this one can start inside the
      // run.
      if (text.first_block >= run.end) break;
      if (text.end_block > run.first) {
        findings_.add(place, words("the free run at blocks %u to %u holds blocks of the text of %s (blocks %u to %u)",
                                   run.first, run.end - 1, text_place(text).c_str(), text.first_block,
                                   text.end_block - 1));
      }
    }
  }
}

// The 512-byte layout keeps no free list: other tools put a new text at the
// block its header names, which must lie behind every text.
void MemoCheck::check_next_free_block() {
  uint8_t header[4] = {};
  uint32_t got = 0;
  read_memo_at(table_.memo_handle, 0, header, sizeof header, &got);
  uint32_t next = get_u32(header);
  for (const Text& text : texts_) {
    // For a text in blocks 3 to 5 the end block is 6: a header naming 6 passes, one naming 5 is
    // reported. The first such text is enough, as the fault lies in the one header value.
    if (next < text.end_block) {
      findings_.add("header", words("the next free block %u lies before the end of the text of %s (blocks %u to %u): "
                                    "a new text would be written over it",
                                    next, text_place(text).c_str(), text.first_block, text.end_block - 1));
      return;
    }
  }
}

void MemoCheck::finish() {
  // Has to come first: it sorts texts_, and the free-chain check stops early on that order.
  check_overlaps();
  if (table_.memo_layout == kMemoLayoutBlocks) check_free_chain();
  else check_next_free_block();
}

}  // namespace quillbox
