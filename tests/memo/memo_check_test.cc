// Checking a memo file against the records that point into it, in both
// layouts: the sample files other tools wrote are sound, and each kind of
// damage is found at the record or block it lies in.
#include <gtest/gtest.h>

#include <string>

#include <quillbox/engine.h>

#include "support/findings.h"
#include "support/memo_files.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

using test::block_field;
using test::MemoImage;

TEST(MemoCheck, TheSampleFilesOfOtherToolsAreSound) {
  for (const char* name : {"notes3", "memos3", "notes4", "notes4k", "pydbf_db3_cp1252", "pydbf_db3_cp866"}) {
    test::TempDir dir;
    std::string path = dir.copy_fixture(std::string(name) + ".dbf");
    dir.copy_fixture(std::string(name) + ".dbt");
    CheckSummary summary = check_table(path.c_str());
    EXPECT_TRUE(test::sound(summary)) << name;
    EXPECT_GE(summary.memo_texts, 5u) << name;
  }
}

// Layout of 512-byte blocks: texts ended by 1A 1A.
TEST(MemoCheck, ATextOfBlocksWithoutHeadersIsFoundWherePointersGoWrong) {
  test::TempDir dir;
  MemoImage memo(1, 512);
  memo.put_u32(0, 9);  // next free block
  memo.put_text3(1, std::string(700, 'a'));  // blocks 1-2
  memo.put_text3(3, "short");
  memo.put(5 * 512, std::string(300, 'x'));  // no 1A 1A before the end
  std::string path = test::write_memo_table(
      dir, 0x83, {block_field(1), block_field(2), "", block_field(3), block_field(3), block_field(5),
                  block_field(40), "12ab      "},
      memo);
  CheckSummary s = check_table(path.c_str());
  EXPECT_TRUE(test::has_finding(s, "record 2, field NOTE", "lies inside the text of record 1, field NOTE (blocks 1 to 2)"));
  EXPECT_TRUE(test::has_finding(s, "record 5, field NOTE", "shares the text at block 3 with record 4, field NOTE"));
  EXPECT_TRUE(test::has_finding(s, "record 6, field NOTE", "not ended"));
  EXPECT_TRUE(test::has_finding(s, "record 7, field NOTE", "behind the end of the memo file"));
  EXPECT_TRUE(test::has_finding(s, "record 8, field NOTE", "not a block number"));
  EXPECT_EQ(s.findings.size(), 5u);
}

TEST(MemoCheck, AHeaderWhoseNextFreeBlockLiesInATextIsFound) {
  test::TempDir dir;
  MemoImage memo(1, 512);
  memo.put_u32(0, 2);
  memo.put_text3(1, std::string(700, 'a'));  // blocks 1-2
  std::string path = test::write_memo_table(dir, 0x83, {block_field(1)}, memo);
  EXPECT_TRUE(test::has_finding(check_table(path.c_str()), "header", "a new text would be written over it"));
}

// Layout with block headers and a chain of free runs.
class BlockMemoCheck : public ::testing::Test {
 protected:
  // Texts at blocks 1 (three blocks) and 4, a free run at 5 (two blocks); the
  // file ends at block 8, where the chain ends.
  BlockMemoCheck() : memo_(8, 512) {
    memo_.put(20, std::string("\x00\x02", 2));  // block size 512
    memo_.put_text4(1, std::string(1100, 'a'));
    memo_.put_text4(4, "four");
    memo_.put_u32(0, 5);
    memo_.put_run(5, 8, 2);
  }
  CheckSummary check(const std::vector<std::string>& notes) {
    return check_table(test::write_memo_table(dir_, 0x8B, notes, memo_).c_str());
  }

  test::TempDir dir_;
  MemoImage memo_;
  const std::vector<std::string> notes_{block_field(1), block_field(4)};
};

TEST_F(BlockMemoCheck, ASoundChainAndTextsPass) {
  CheckSummary s = check(notes_);
  EXPECT_TRUE(test::sound(s));
  EXPECT_EQ(s.memo_texts, 2u);
}

TEST_F(BlockMemoCheck, APointerIntoAnotherTextFindsNoTextThere) {
  EXPECT_TRUE(test::has_finding(check({block_field(1), block_field(2)}), "record 2, field NOTE",
                                "no text starts at block 2"));
}

TEST_F(BlockMemoCheck, ALoopingChainIsFound) {
  memo_.put_run(5, 6, 1);
  memo_.put_run(6, 5, 1);
  EXPECT_TRUE(test::has_finding(check(notes_), "free-run chain", "block 6 links back to block 5: the chain loops"));
}

TEST_F(BlockMemoCheck, AChainLeavingTheFileIsFound) {
  memo_.put_run(5, 30, 2);
  EXPECT_TRUE(test::has_finding(check(notes_), "free-run chain", "block 5 links to block 30, behind the end of the file"));
}

TEST_F(BlockMemoCheck, AChainIntoATextIsFound) {
  memo_.put_run(5, 4, 2);
  EXPECT_TRUE(test::has_finding(check(notes_), "free-run chain", "block 5 links to block 4, where a text starts"));
}

TEST_F(BlockMemoCheck, ARunOverATextsBlocksIsFound) {
  memo_.put_u32(0, 3);  // block 3 is the last block of the text at block 1
  memo_.put_run(3, 8, 1);
  EXPECT_TRUE(test::has_finding(check(notes_), "free-run chain",
                                "the free run at blocks 3 to 3 holds blocks of the text of record 1, field NOTE"));
}

TEST_F(BlockMemoCheck, ATextRunningPastTheFileIsFound) {
  memo_.put_u32(4 * 512 + 4, 5000);
  EXPECT_TRUE(test::has_finding(check(notes_), "record 2, field NOTE", "runs 5000 bytes, past the end of the file"));
}

}  // namespace
}  // namespace quillbox
