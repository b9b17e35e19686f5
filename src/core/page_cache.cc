/*
 * Keeps copies of a file's pages in memory, found by block number, within a budget of bytes. A
 * hash table with linear probing leads from a block to a slot, and the slot's number gives the
 * place of its bytes; table, slots, free list and count must change together. shape() sets the
 * sizes before pages can be kept. When all slots are taken a hand going round them picks the page
 * to give up, and write() keeps the copies in step with the file.
 */
#include "core/page_cache.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quillbox {
namespace {

// The shift is done before the mask. The product's lowest bits depend only on the block's lowest
// bits, so higher ones are taken.
size_t home_of(uint32_t block, size_t mask) { return (block * size_t{0x9E3779B1u}) >> 7 & mask; }

}  // namespace

void PageCache::shape(uint32_t page_bytes, uint32_t page_blocks, size_t budget) {
  page_bytes_ = page_bytes;
  page_blocks_ = std::max<uint32_t>(page_blocks, 1);
  most_pages_ = page_bytes == 0 ? 0 : static_cast<uint32_t>(std::min<size_t>(budget / page_bytes, UINT32_MAX - 1));
  pages_.reset();
  // A power of two, so that a mask can wrap the probes, and at least twice the pages (100 pages
  // give 256 places), so that a probe meets an empty place.
  size_t table_size = 1;
  while (table_size < size_t{most_pages_} * 2) table_size *= 2;
  table_.assign(most_pages_ == 0 ? 0 : table_size, kNoSlot);
  mask_ = table_.empty() ? 0 : table_.size() - 1;
  clear();
}

void PageCache::clear() {
  slots_.clear();
  free_.clear();
  std::fill(table_.begin(), table_.end(), kNoSlot);
  hand_ = 0;
  kept_ = 0;
}

uint32_t PageCache::slot_of(uint32_t block) const {
  // Also covers a cache shaped for no pages, whose table has no place to look at.
  if (kept_ == 0) return kNoSlot;
  for (size_t at = home_of(block, mask_);; at = (at + 1) & mask_) {
    const uint32_t slot = table_[at];
    if (slot == kNoSlot || slots_[slot].block == block) return slot;
  }
}

const uint8_t* PageCache::find(uint32_t block) const {
  const uint32_t slot = slot_of(block);
  return slot == kNoSlot ? nullptr : bytes_of(slot);
}

const uint8_t* PageCache::find_again(uint32_t block) {
  const uint32_t slot = slot_of(block);
  if (slot == kNoSlot) return nullptr;
  slots_[slot].read_again = true;
  return bytes_of(slot);
}

uint32_t PageCache::take_slot() {
  if (!free_.empty()) {
    const uint32_t slot = free_.back();
    free_.pop_back();
    return slot;
  }
  if (slots_.size() < most_pages_) {
    // Room for all pages is made at once, on first use, so page addresses stay put while slots_
    // grows.
    if (!pages_) pages_.reset(new uint8_t[size_t{most_pages_} * page_bytes_]);
    slots_.emplace_back();
    return static_cast<uint32_t>(slots_.size() - 1);
  }
  // Every slot holds a page. Pages no read asked for again go first: leaves
  // that keys in random order touch once. Those read again (a tree's upper
  // levels, which every search walks) get another round.
  for (;;) {
    Slot& slot = slots_[hand_];
    const uint32_t taken = hand_;
    hand_ = hand_ + 1 == slots_.size() ? 0 : hand_ + 1;
    // Passing a page clears its mark, so the search ends within one round even when all were
    // marked.
    if (!std::exchange(slot.read_again, false)) {
      remove(taken);
      free_.pop_back();  // remove() handed it back
      return taken;
    }
  }
}

void PageCache::put(uint32_t block, const uint8_t* page) {
  uint32_t slot = slot_of(block);
  if (slot == kNoSlot) {
    if (most_pages_ == 0) return;
    slot = take_slot();
    slots_[slot] = {block, true, false};
    // Looked for only after take_slot, whose eviction may have moved entries in the table.
    size_t at = home_of(block, mask_);
    while (table_[at] != kNoSlot) at = (at + 1) & mask_;
    table_[at] = slot;
    ++kept_;
  }
  std::memcpy(bytes_of(slot), page, page_bytes_);
}

void PageCache::remove(uint32_t slot) {
  size_t at = home_of(slots_[slot].block, mask_);
  while (table_[at] != slot) at = (at + 1) & mask_;
  // Backward-shift deletion: entries after the hole that could sit in it move
  // up, so a probe never stops early at an emptied place.
  for (size_t next = (at + 1) & mask_; table_[next] != kNoSlot; next = (next + 1) & mask_) {
    const size_t home = home_of(slots_[table_[next]].block, mask_);
    // An entry stays when its home lies behind the hole, going round the table's end. With 8
    // places, the hole at 6 and the entry at 1, home 7 stays but home 5 moves.
    const bool stays = at <= next ? (home > at && home <= next) : (home > at || home <= next);
    if (stays) continue;
    table_[at] = table_[next];
    at = next;
  }
  table_[at] = kNoSlot;
  slots_[slot] = Slot{};
  free_.push_back(slot);
  --kept_;
}

uint32_t PageCache::write(FileHandle h, uint32_t block, const uint8_t* pages, uint32_t count, bool trusted) {
  if (page_bytes_ == 0) return kInvalidParameter;
  const uint64_t offset = uint64_t{block} * (page_bytes_ / page_blocks_);
  const uint32_t slot = trusted && count == 1 ? slot_of(block) : kNoSlot;
  const uint8_t* replaced = slot != kNoSlot ? bytes_of(slot) : nullptr;
  const bool read_again = slot != kNoSlot && slots_[slot].read_again;
  uint32_t rc = write_replacing(h, static_cast<int64_t>(offset), pages, replaced, count * page_bytes_);
  // Done even when the write failed, as the file may then differ from the copies. It empties the
  // slot, so the old bytes and the mark are taken before.
  drop(block, block + uint64_t{count} * page_blocks_);
  if (rc == 0 && trusted && count == 1) {
    put(block, pages);
    if (read_again) favour(block);  // a page rewritten is still the page searches walk
  }
  return rc;
}

// Drops pages that overlap the blocks from first up to, but not including, end. With 4 blocks to a
// page and first 10, the page at 7 still holds block 10, so the search starts at 7.
void PageCache::drop(uint64_t first, uint64_t end) {
  if (first >= end || kept_ == 0) return;
  // A page named by block b holds blocks [b, b + page_blocks).
  const uint64_t lowest = first >= page_blocks_ - 1 ? first - (page_blocks_ - 1) : 0;
  // Takes the shorter way: through the slots when the range has more blocks than there are pages
  // kept, else a lookup per block. Removing a page moves table places but no slots, so the walk
  // misses none.
  if (end - lowest > kept_) {
    for (uint32_t slot = 0; slot < slots_.size(); ++slot) {
      if (slots_[slot].used && slots_[slot].block >= lowest && slots_[slot].block < end) remove(slot);
    }
    return;
  }
  for (uint64_t block = lowest; block < end; ++block) {
    const uint32_t slot = slot_of(static_cast<uint32_t>(block));
    if (slot != kNoSlot) remove(slot);
  }
}

}  // namespace quillbox
