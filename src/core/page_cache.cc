#include "core/page_cache.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quillbox {

void PageCache::shape(uint32_t page_bytes, uint32_t page_blocks, size_t budget) {
  pages_.clear();
  page_bytes_ = page_bytes;
  page_blocks_ = std::max<uint32_t>(page_blocks, 1);
  most_pages_ = page_bytes == 0 ? 0 : budget / page_bytes;
}

const uint8_t* PageCache::find(uint32_t block) const {
  auto kept = pages_.find(block);
  return kept == pages_.end() ? nullptr : kept->second.bytes.data();
}

const uint8_t* PageCache::find_again(uint32_t block) {
  auto kept = pages_.find(block);
  if (kept == pages_.end()) return nullptr;
  kept->second.read_again = true;
  return kept->second.bytes.data();
}

void PageCache::sweep() {
  // The pages no read asked for again go: leaves that keys in random order
  // touch once. Those read again stay (a tree's upper levels, which every
  // search walks), unmarked for the next sweep; when they are most of the
  // budget, everything goes.
  for (auto kept = pages_.begin(); kept != pages_.end();) {
    if (std::exchange(kept->second.read_again, false)) ++kept;
    else kept = pages_.erase(kept);
  }
  if (pages_.size() >= most_pages_ / 2) pages_.clear();
}

void PageCache::put(uint32_t block, const uint8_t* page) {
  auto kept = pages_.find(block);
  if (kept == pages_.end()) {
    if (most_pages_ == 0) return;
    if (pages_.size() >= most_pages_) sweep();
    kept = pages_.emplace(block, Kept{std::vector<uint8_t>(page_bytes_)}).first;
  }
  std::memcpy(kept->second.bytes.data(), page, page_bytes_);
}

uint32_t PageCache::write(FileHandle h, uint32_t block, const uint8_t* pages, uint32_t count, bool trusted) {
  if (page_bytes_ == 0) return kInvalidParameter;
  const uint64_t offset = uint64_t{block} * (page_bytes_ / page_blocks_);
  const uint8_t* replaced = trusted && count == 1 ? find(block) : nullptr;
  uint32_t rc = write_replacing(h, static_cast<int64_t>(offset), pages, replaced, count * page_bytes_);
  drop(block, block + uint64_t{count} * page_blocks_);
  if (rc == 0 && trusted && count == 1) put(block, pages);
  return rc;
}

void PageCache::drop(uint64_t first, uint64_t end) {
  if (first >= end || pages_.empty()) return;
  // A page named by block b holds blocks [b, b + page_blocks).
  uint64_t lowest = first >= page_blocks_ - 1 ? first - (page_blocks_ - 1) : 0;
  if (end - lowest > pages_.size()) {
    std::erase_if(pages_, [&](const auto& kept) { return kept.first >= lowest && kept.first < end; });
    return;
  }
  for (uint64_t block = lowest; block < end; ++block) pages_.erase(static_cast<uint32_t>(block));
}

}  // namespace quillbox
