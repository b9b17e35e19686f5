// quillbox check, reindex and index --delete-tag, as a user meets them.
#include <gtest/gtest.h>

#include "platform/coding.h"
#include "support/mdx_disk.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"
#include "support/xbase_index.h"

namespace quillbox {
namespace {

using test::ToolRun;

// Each test gets a fresh directory, a four-record table and two tags built by the tool itself,
// then damages or changes the files and judges quillbox by its exit status and text. Status 0
// means sound or done, 1 means damage found or a request refused, 2 a command line that makes no
// sense. Damage is made by reading a file's bytes, editing them and writing them back.
class ToolCheck : public ::testing::Test {
 protected:
  ToolRun run(const std::vector<std::string>& args) { return test::run_tool(dir_, args); }
  void SetUp() override {
    table_ = dir_.path("people.dbf");
    ASSERT_EQ(run({"create", table_, "NAME:C:8", "QTY:N:5"}).status, 0);
    for (auto [name, qty] : {std::pair{"CAROL", "30"}, {"ALICE", "10"}, {"BOB", "20"}, {"DAVE", "5"}}) {
      ASSERT_EQ(run({"append", table_, std::string("NAME=") + name, std::string("QTY=") + qty}).status, 0);
    }
    ASSERT_EQ(run({"index", table_, "--tag", "NAMES", "NAME"}).status, 0);
    ASSERT_EQ(run({"index", table_, "--tag", "BYQTY", "QTY"}).status, 0);
  }
  std::string mdx() const { return dir_.path("people.mdx"); }

  test::TempDir dir_;
  std::string table_;
};

TEST_F(ToolCheck, ASoundTableGivesOneLineAndExitZero) {
  ToolRun r = run({"check", table_});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, table_ + ": sound: 4 records, 0 memo texts, 2 tags with 8 entries\n");
}

TEST_F(ToolCheck, DamageIsPrintedWithItsPlaceAndExitOne) {
  std::vector<uint8_t> bytes = test::read_file(table_);
  // The header keeps its record count in the four bytes from offset 4. Setting it to 9 while four
  // records are stored makes the two disagree.
  put_u32(bytes.data() + 4, 9);
  test::write_file(table_, bytes);
  ToolRun r = run({"check", table_});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(table_ + ": header: it counts 9 records, but the file of"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(table_ + ": not sound\n"), std::string::npos) << r.out;
}

TEST_F(ToolCheck, ReindexRepairsASwappedKey) {
  std::vector<uint8_t> bytes = test::read_file(mdx());
  test::MdxDisk disk(mdx());
  uint8_t* leaf = bytes.data() + size_t{disk.tag(0).root_block} * 512;
  // Entries lie 12 bytes apart, a 4-byte record number before an 8-byte key, so these keys start
  // at 12 and 24. Swapping only the keys gives the order BOB, ALICE, CAROL, DAVE while each record
  // number stays where it was.
  std::swap_ranges(leaf + 12, leaf + 20, leaf + 24);  // the keys of entries 1 and 2
  test::write_file(mdx(), bytes);
  ToolRun damaged = run({"check", table_});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.out.find("people.mdx: tag NAMES, block " + std::to_string(disk.tag(0).root_block) + " entry 1: "),
            std::string::npos) << damaged.out;

  ToolRun r = run({"reindex", table_});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, table_ + ": rebuilt 2 tags\n");
  EXPECT_EQ(run({"check", table_}).status, 0);
  if (test::xbase_index_installed()) {
    EXPECT_TRUE(test::xbase_walks_like_disk(mdx()));
  }
}

TEST_F(ToolCheck, DeleteTagRemovesItAndTheRestStaysSound) {
  // The tag was made as NAMES; the lower-case spelling must find it too.
  ToolRun r = run({"index", table_, "--delete-tag", "names"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::MdxDisk(mdx()).tag_count(), 1);
  EXPECT_EQ(run({"check", table_}).out, table_ + ": sound: 4 records, 0 memo texts, 1 tags with 4 entries\n");
  if (test::xbase_index_installed()) {
    EXPECT_TRUE(test::xbase_walks_like_disk(mdx()));
  }

  // The tag went with the first command, so this well-formed request is refused with 1, while the
  // two malformed command lines below get 2.
  ToolRun unknown = run({"index", table_, "--delete-tag", "NAMES"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("the table has no tag NAMES"), std::string::npos) << unknown.err;
  EXPECT_EQ(run({"index", table_, "--delete-tag", "BYQTY", "--tag", "X", "NAME"}).status, 2);
  EXPECT_EQ(run({"check", table_, "extra"}).status, 2);
}

}  // namespace
}  // namespace quillbox
