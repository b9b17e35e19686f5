// Pages kept in memory: a write over any block of a page drops the page,
// whichever block names it, and a full cache keeps the pages read again.
#include <gtest/gtest.h>

#include <vector>

#include "core/page_cache.h"
#include "support/temp_dir.h"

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

// A full cache lets go of a page no read asked for again since the clock
// hand last passed it; a page read again between rounds (a tree's upper
// levels) stays however many pages come and go.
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
  cache.put(12, page_of(6).data());  // a fifth page in room for four: the first not read again goes
  for (uint32_t block : {6u, 8u, 10u, 12u}) EXPECT_NE(cache.find(block), nullptr) << block;
  EXPECT_EQ(cache.find(4), nullptr);

  ASSERT_FALSE(read_again(4));  // read from the file, and kept again
  for (uint32_t block = 14; block < 40; block += 2) {
    EXPECT_TRUE(read_again(4)) << "before page " << block;
    cache.put(block, page_of(static_cast<uint8_t>(block)).data());
    ASSERT_NE(cache.find(block), nullptr);
    EXPECT_EQ(cache.find(block)[0], block);
  }
  for (uint32_t block = 40; block < 50; block += 2) cache.put(block, page_of(0).data());
  EXPECT_EQ(cache.find(4), nullptr) << "a page no longer read goes in its turn";

  PageCache unshaped;  // keeps nothing before it knows the page size
  unshaped.put(4, page_of(1).data());
  EXPECT_EQ(unshaped.find(4), nullptr);
}

// A favoured page (a tree's upper levels) outlives a round of the clock, and
// stays favoured when it is written anew.
TEST(PageCache, AFavouredPageOutlivesARoundAndAWrite) {
  test::TempDir dir;
  FileHandle h = 0;
  uint32_t action = 0;
  ASSERT_EQ(DosOpen(dir.path("t.mdx").c_str(), kCreateIfNew, kAccessReadWrite | kDenyNone, &h, &action), kOk);
  PageCache cache;
  cache.shape(kPageBytes, 2, 4 * kPageBytes);
  for (uint32_t block : {4u, 6u, 8u, 10u}) cache.put(block, page_of(static_cast<uint8_t>(block)).data());
  cache.favour(4);
  ASSERT_EQ(cache.write(h, 4, page_of(40).data(), 1, true), kOk);
  cache.put(12, page_of(12).data());  // one page goes: not the favoured one
  ASSERT_NE(cache.find(4), nullptr);
  EXPECT_EQ(cache.find(4)[0], 40);
  EXPECT_EQ(cache.find(6), nullptr);
  DosClose(h);
}

// Pages put, dropped and pushed out in any order: a page found is always the
// last one put at its block, and a dropped page is never found.
TEST(PageCache, FindsOnlyThePageLastPutAtABlock) {
  PageCache cache;
  cache.shape(kPageBytes, 1, 64 * kPageBytes);
  std::vector<int> last(512, -1);  // per block: the fill last put, -1 when dropped
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int step = 0; step < 20000; ++step) {
    const uint32_t block = next() % 512;
    switch (next() % 4) {
      case 0: case 1: {
        const int fill = static_cast<int>(next() % 256);
        cache.put(block, page_of(static_cast<uint8_t>(fill)).data());
        last[block] = fill;
        ASSERT_NE(cache.find(block), nullptr) << "step " << step;
        break;
      }
      case 2: {
        const uint32_t end = block + 1 + next() % 3;
        cache.drop(block, end);
        for (uint32_t b = block; b < end && b < 512; ++b) last[b] = -1;
        break;
      }
      default: {
        std::vector<uint8_t> page(kPageBytes);
        cache.read(block, page.data(), true, [&] { return uint32_t{1}; });  // a failing read keeps nothing
      }
    }
    const uint32_t probe = next() % 512;
    if (const uint8_t* kept = cache.find(probe)) {
      ASSERT_EQ(int{kept[0]}, last[probe]) << "step " << step << ", block " << probe;
      ASSERT_EQ(kept[kPageBytes - 1], kept[0]);
    }
  }
  cache.drop(0, UINT32_MAX);
  for (uint32_t block = 0; block < 512; ++block) EXPECT_EQ(cache.find(block), nullptr) << block;
}

}  // namespace
}  // namespace quillbox
