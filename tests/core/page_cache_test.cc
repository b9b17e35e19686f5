// Pages kept in memory: a write over any block of a page drops the page,
// whichever block names it, and a full cache starts again.
#include <gtest/gtest.h>

#include <vector>

#include "core/page_cache.h"

namespace quillbox {
namespace {

constexpr uint32_t kPageBytes = 1024;  // two 512-byte blocks

std::vector<uint8_t> page_of(uint8_t fill) { return std::vector<uint8_t>(kPageBytes, fill); }

TEST(PageCache, KeepsWhatWasPutAndDropsEveryPageAWriteReaches) {
  struct Case {
    uint64_t first, end;       // blocks written
    std::vector<bool> stays;   // pages at blocks 4, 6, 8
  } cases[] = {
      {3, 4, {true, true, true}},     // the block before the first page
      {5, 6, {false, true, true}},    // the second block of a page
      {6, 7, {true, false, true}},    // the first block of a page
      {5, 9, {false, false, false}},  // across every page
      {10, 12, {true, true, true}},   // behind them
  };
  for (const Case& c : cases) {
    PageCache cache;
    cache.shape(kPageBytes, 2);
    for (uint32_t block : {4u, 6u, 8u}) cache.put(block, page_of(static_cast<uint8_t>(block)).data());
    cache.drop(c.first, c.end);
    for (size_t i = 0; i < 3; ++i) {
      uint32_t block = 4 + 2 * static_cast<uint32_t>(i);
      const uint8_t* kept = cache.find(block);
      EXPECT_EQ(kept != nullptr, c.stays[i]) << "write of blocks " << c.first << ".." << c.end << ", page " << block;
      if (kept) {
        EXPECT_EQ(kept[kPageBytes - 1], block);
      }
    }
  }
}

TEST(PageCache, APutReplacesAndAFullCacheStartsAgain) {
  PageCache cache;
  cache.shape(kPageBytes, 2, 2 * kPageBytes);
  cache.put(4, page_of(1).data());
  cache.put(4, page_of(2).data());
  ASSERT_NE(cache.find(4), nullptr);
  EXPECT_EQ(cache.find(4)[0], 2);
  cache.put(6, page_of(3).data());
  cache.put(8, page_of(4).data());  // a third page in room for two
  EXPECT_EQ(cache.find(4), nullptr);
  ASSERT_NE(cache.find(8), nullptr);
  EXPECT_EQ(cache.find(8)[0], 4);

  PageCache unshaped;  // keeps nothing before it knows the page size
  unshaped.put(4, page_of(1).data());
  EXPECT_EQ(unshaped.find(4), nullptr);
}

}  // namespace
}  // namespace quillbox
