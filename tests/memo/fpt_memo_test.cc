// FoxPro memo files (.fpt): the big-endian header and block headers, memo
// fields that name blocks in four binary bytes or ten digits, binary blocks,
// and damage that must read as no memo rather than as memory or garbage.
#include <gtest/gtest.h>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "memo/fpt_memo.h"
#include "support/fault_injecting_file_services.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string le32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// An .fpt image: header with the next free block and the block size, then
// memos put at chosen blocks.
struct FptImage {
  std::string bytes;
  uint32_t bs;
  FptImage(uint32_t block_size, uint32_t next_block) : bytes(512, '\0'), bs(block_size) {
    bytes.replace(0, 4, be32(next_block));
    bytes[6] = static_cast<char>(block_size >> 8);
    bytes[7] = static_cast<char>(block_size);
  }
  void put(uint32_t block, uint32_t type, const std::string& data) {
    std::string memo = be32(type) + be32(static_cast<uint32_t>(data.size())) + data;
    size_t offset = size_t{block} * bs;
    if (bytes.size() < offset + memo.size()) bytes.resize(offset + memo.size(), '\0');
    bytes.replace(offset, memo.size(), memo);
  }
};

class FptMemo : public ::testing::Test {
 protected:
  // A Visual FoxPro table t.dbf: NOTE M and PIC G, four binary bytes each.
  void open_vfp(const std::vector<std::pair<uint32_t, uint32_t>>& blocks, const FptImage& fpt,
                const std::string& name = "t.dbf", const std::string& memo_name = "t.fpt") {
    test::TableSpec spec;
    spec.version = 0x30;
    spec.header_extra = 263;
    spec.fields = {{"NOTE", 'M', 4}, {"PIC", 'G', 4}};
    for (auto [note, pic] : blocks) spec.records.push_back(" " + le32(note) + le32(pic));
    path_ = dir_.path(name);
    test::write_table(path_, spec);
    dir_.write(memo_name, fpt.bytes);
    ASSERT_EQ(open_table_read_only(table_, path_.c_str()), 0) << vellum_whaterror(&table_);
  }
  void TearDown() override { close_table_read_only(table_); }
  std::string text(int record, int field) {
    EXPECT_EQ(vellum_go_to(&table_, record), 0);
    std::string value;
    EXPECT_EQ(vellum_getfld_at(&table_, field, value), 0);
    return value;
  }
  test::TempDir dir_;
  std::string path_;
  vellumData table_;
};

TEST_F(FptMemo, TextsAndBinaryBlocksInAnyBlockSize) {
  for (uint32_t bs : {1u, 64u, 512u}) {
    FptImage fpt(bs, 0);
    uint32_t first = 512 / bs;
    fpt.put(first, 1, "hello\r\nworld");
    fpt.put(first + 1024 / bs, 2, std::string("\0\1\2", 3));
    fpt.put(first + 2048 / bs, 0, "picture");
    open_vfp({{first, first + 1024 / bs}, {0, first + 2048 / bs}}, fpt);
    EXPECT_EQ(table_.memo_block_size, bs);
    EXPECT_EQ(text(1, 1), "hello\r\nworld");
    EXPECT_FALSE(field_is_binary(table_, 1));
    EXPECT_EQ(text(1, 2), std::string("\0\1\2", 3));
    EXPECT_TRUE(field_is_binary(table_, 2));
    EXPECT_EQ(text(2, 1), "");
    EXPECT_TRUE(field_is_null(table_, 1));
    EXPECT_EQ(text(2, 2), "picture");
    EXPECT_FALSE(field_is_null(table_, 2));
    close_table_read_only(table_);
  }
}

TEST_F(FptMemo, FoxPro2NamesBlocksInDigitsAndUpperCaseNamesFindUpperCaseFiles) {
  FptImage fpt(64, 0);
  fpt.put(8, 1, "ten digits");
  test::TableSpec spec;
  spec.version = 0xF5;
  spec.fields = {{"NOTE", 'M', 10}};
  spec.records = {test::record(spec, {"         8"})};
  path_ = dir_.path("T.DBF");
  test::write_table(path_, spec);
  dir_.write("T.FPT", fpt.bytes);
  ASSERT_EQ(open_table_read_only(table_, path_.c_str()), 0);
  EXPECT_EQ(table_.memo_name, dir_.path("T.FPT"));
  EXPECT_EQ(text(1, 1), "ten digits");
}

TEST_F(FptMemo, AMemoFileOfTheOtherLetterCaseIsFound) {
  FptImage fpt(64, 0);
  fpt.put(8, 1, "found");
  open_vfp({{8, 0}}, fpt, "t.dbf", "t.FPT");
  EXPECT_EQ(text(1, 1), "found");
}

TEST_F(FptMemo, DamageReadsAsNoMemo) {
  FptImage fpt(64, 0);
  fpt.put(8, 1, "good");
  fpt.put(9, 1, "cut");
  fpt.bytes.replace(9 * 64 + 4, 4, be32(0xFFFFFFF0));  // runs far past the end
  test::FaultInjectingFileServices services;
  open_vfp({{9, 1000000}, {8, 0}}, fpt);
  EXPECT_EQ(text(1, 1), "");
  EXPECT_EQ(text(1, 2), "");  // a block behind the end of the file
  EXPECT_NE(services.output().find("Unable to read text file"), std::string::npos);
  EXPECT_EQ(text(2, 1), "good");
}

TEST_F(FptMemo, BlockSizeZeroLeavesTheTableWithoutItsMemoFile) {
  FptImage fpt(0, 0);
  test::FaultInjectingFileServices services;
  open_vfp({{8, 0}}, fpt);
  EXPECT_EQ(table_.memo_handle, 0u);
  EXPECT_FALSE(table_layout(table_).memo_file_open);
  EXPECT_NE(services.output().find("has block size 0"), std::string::npos);
  EXPECT_EQ(text(1, 1), "");
}

// The .fpt is never written; a new text, which would be lost, is refused.
TEST_F(FptMemo, WritingTheRecordLeavesTheMemoFileAlone) {
  FptImage fpt(64, 0);
  fpt.put(8, 1, "keep me");
  open_vfp({{8, 0}}, fpt);
  close_table_read_only(table_);
  ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  EXPECT_EQ(vellum_setfld(&table_, "NOTE", "a new text"), 1);
  EXPECT_EQ(find_field(table_, "NOTE")->memo_text, "keep me");
  vellum_update(&table_);  // stored or refused: either way the .fpt stays as it was
  vellum_close(&table_);
  EXPECT_EQ(dir_.read("t.fpt"), fpt.bytes);
}

TEST(FptName, ExtensionReplacedInTheTablesLetterCase) {
  EXPECT_EQ(fpt_file_name("people.dbf"), "people.fpt");
  EXPECT_EQ(fpt_file_name("dir.x/PEOPLE.DBF"), "dir.x/PEOPLE.FPT");
  EXPECT_EQ(fpt_file_name("dir.x/people"), "dir.x/people.fpt");
}

}  // namespace
}  // namespace quillbox
