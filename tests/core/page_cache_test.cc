// Pages kept in memory: a write over any block of a page drops the page,
// whichever block names it, and a full cache keeps the pages read again.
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

// A full cache keeps the pages reads asked for again (a tree's upper
// levels) and lets the others go; when those are most of it, it starts again.
TEST(PageCache, APutReplacesAndAFullCacheKeepsThePagesReadAgain) {
  PageCache cache;
  cache.shape(kPageBytes, 2, 4 * kPageBytes);
  cache.put(4, page_of(1).data());
  cache.put(4, page_of(2).data());
  ASSERT_NE(cache.find(4), nullptr);
  EXPECT_EQ(cache.find(4)[0], 2);
  auto read_again = [&](uint32_t block) {
    std::vector<uint8_t> page(kPageBytes);
    bool from_file = false;
    cache.read(block, page.data(), true, [&] { return from_file = true, uint32_t{0}; });
    return !from_file;
  };
  cache.put(6, page_of(3).data());
  cache.put(8, page_of(4).data());
  cache.put(10, page_of(5).data());
  EXPECT_TRUE(read_again(4));
  cache.put(12, page_of(6).data());  // a fifth page in room for four
  EXPECT_NE(cache.find(4), nullptr);
  for (uint32_t gone : {6u, 8u, 10u}) EXPECT_EQ(cache.find(gone), nullptr) << gone;
  ASSERT_NE(cache.find(12), nullptr);
  EXPECT_EQ(cache.find(12)[0], 6);

  cache.put(14, page_of(7).data());
  cache.put(16, page_of(8).data());
  for (uint32_t block : {4u, 12u, 14u, 16u}) EXPECT_TRUE(read_again(block)) << block;
  cache.put(18, page_of(9).data());  // every page read again: all go
  for (uint32_t gone : {4u, 12u, 14u, 16u}) EXPECT_EQ(cache.find(gone), nullptr) << gone;
  EXPECT_NE(cache.find(18), nullptr);

  PageCache unshaped;  // keeps nothing before it knows the page size
  unshaped.put(4, page_of(1).data());
  EXPECT_EQ(unshaped.find(4), nullptr);
}

}  // namespace
}  // namespace quillbox
