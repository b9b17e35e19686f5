// quillbox with memo fields: create's memo options, and texts through
// append, set, get and info.
#include <gtest/gtest.h>


#include "support/memo_files.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace quillbox {
namespace {

using test::ToolRun;

// GoogleTest builds a new fixture for each test, so every test starts with its own directory and
// can reuse names such as n.dbf.
class MemoTool : public ::testing::Test {
 protected:
  ToolRun run(const std::vector<std::string>& args) { return test::run_tool(dir_, args); }
  test::TempDir dir_;
};

TEST_F(MemoTool, CreateMakesTheMemoFileOfEitherLayout) {
  struct Case {
    std::vector<std::string> options;
    uint8_t version;
    size_t memo_size;
  };
  // Without options the tool makes layout 3 with 512-byte blocks, the same as asking for it by
  // number. The layout also decides the table's version byte: 0x83 for 3, 0x8B for 4.
  for (const Case& c : {Case{{}, 0x83, 512}, Case{{"--memo-layout", "3"}, 0x83, 512},
                        Case{{"--memo-layout", "4"}, 0x8B, 512},
                        Case{{"--memo-layout", "4", "--block-size", "2048"}, 0x8B, 2048}}) {
    // The cases share one name, and create refuses to replace either file, so both have to go
    // before the next run.
    std::filesystem::remove(dir_.path("n.dbf"));
    std::filesystem::remove(dir_.path("n.dbt"));
    std::vector<std::string> args = {"create", dir_.path("n.dbf"), "ID:N:4", "NOTE:M"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(run(args).status, 0) << dir_.read("err");
    EXPECT_EQ(static_cast<uint8_t>(dir_.read("n.dbf")[0]), c.version);
    std::string memo = dir_.read("n.dbt");
    // A new memo file is just its header block, so its size is the block size.
    ASSERT_EQ(memo.size(), c.memo_size);
    // The first four bytes give the next free block. Block 0 is the header, so texts start at 1.
    EXPECT_EQ(test::u32_at(memo, 0), 1u);
    // The block size is stored low byte first: 2048 is 00 08, read back as 0 | 8 << 8.
    EXPECT_EQ(static_cast<unsigned char>(memo[20]) | static_cast<unsigned char>(memo[21]) << 8, c.memo_size);
  }
}

TEST_F(MemoTool, CreateNeverReplacesAMemoFileThatIsThere) {
  // Only the memo file exists. The table's own name is free, so it must be the memo file that
  // stops the create.
  dir_.write("o.dbt", "texts of someone else");
  EXPECT_EQ(run({"create", dir_.path("o.dbf"), "ID:N:4", "NOTE:M"}).status, 1);
  EXPECT_EQ(dir_.read("o.dbt"), "texts of someone else");
}

TEST_F(MemoTool, CreateRefusesMemoOptionsItCantHonour) {
  // In turn: a memo layout without a memo field, a layout that doesn't exist, a block size that
  // isn't accepted, and a block size with the default layout 3.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"create", dir_.path("a.dbf"), "ID:N:4", "--memo-layout", "4"},
        {"create", dir_.path("b.dbf"), "NOTE:M", "--memo-layout", "5"},
        {"create", dir_.path("c.dbf"), "NOTE:M", "--memo-layout", "4", "--block-size", "1000"},
        {"create", dir_.path("d.dbf"), "NOTE:M", "--block-size", "1024"}}) {
    EXPECT_EQ(run(args).status, 2) << args[1];
    EXPECT_FALSE(std::filesystem::exists(args[1])) << args[1];
  }
  // A bad field width exits with 1, unlike the option errors above, which exit with 2.
  EXPECT_EQ(run({"create", dir_.path("e.dbf"), "NOTE:M:8"}).status, 1);
  EXPECT_NE(dir_.read("err").find("a memo field is 10 wide, not 8"), std::string::npos);
}

TEST_F(MemoTool, TextsGoInThroughAppendAndSetAndComeOutThroughGetAndDump) {
  std::string t = dir_.path("n.dbf");
  ASSERT_EQ(run({"create", t, "ID:N:4", "NOTE:M", "--memo-layout", "4", "--block-size", "1024"}).status, 0);
  // Longer than two blocks of 1024, so the text spans several; the short one set later must come
  // back with none of it behind.
  std::string long_text(3000, 'l');
  ASSERT_EQ(run({"append", t, "ID=1", "NOTE=" + long_text}).status, 0);
  ASSERT_EQ(run({"append", t, "ID=2", "NOTE=caf\xc3\xa9"}).status, 0);
  ASSERT_EQ(run({"set", t, "1", "NOTE=short now"}).status, 0);
  EXPECT_EQ(run({"get", t, "1", "NOTE"}).out, "short now\n");
  EXPECT_EQ(run({"get", t, "2", "note"}).out, "caf\xc3\xa9\n");
  EXPECT_NE(run({"dump", t, "--format", "jsonl"}).out.find("\"NOTE\":\"short now\""), std::string::npos);

  ToolRun info = run({"info", t});
  EXPECT_NE(info.out.find("memo           blocks with headers\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("memo block     1024 bytes\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("memo file size " + std::to_string(dir_.read("n.dbt").size()) + " bytes\n"),
            std::string::npos)
      << info.out;
}

// Over the process's file-size limit the memo write fails, whether SIGXFSZ
// is at its default (which would end the process) or ignored (the write then
// stops short or fails): the tool says so and exits 1, and nothing of the
// record stays behind.
TEST_F(MemoTool, AFileSizeLimitFailsTheAppendInsteadOfEndingTheTool) {
  for (const char* signal : {"", "trap '' XFSZ;"}) {
    for (const char* layout : {"3", "4"}) {
      std::string run_name = std::string(layout) + (*signal ? ", signal ignored" : "");
      std::string t = dir_.path(std::string("limit") + layout + (*signal ? "i" : "") + ".dbf");
      // Swaps the last letter of the extension: limit3.dbf gives limit3.dbt.
      std::string memo = t.substr(0, t.size() - 1) + "t";
      ASSERT_EQ(run({"create", t, "ID:N:4", "NOTE:M", "--memo-layout", layout}).status, 0);
      ASSERT_EQ(run({"append", t, "ID=1", "NOTE=fits"}).status, 0);
      std::string table_name = t.substr(t.rfind('/') + 1), memo_name = memo.substr(memo.rfind('/') + 1);
      // Taken after the first append, so the comparison below covers a memo file that already
      // holds a text.
      std::string table_before = dir_.read(table_name), memo_before = dir_.read(memo_name);
      // The limit applies to this run alone. A POSIX shell counts ulimit -f in units of 512 bytes,
      // so 4 allows 2048: the small table stays under it, the 3000-byte text can't.
      ToolRun r = test::run_tool(dir_, {"append", t, "ID=2", "NOTE=" + std::string(3000, 'x')},
                                 std::string(signal) + "ulimit -f 4;");
      EXPECT_EQ(r.status, 1) << run_name << ": " << r.err;
      EXPECT_NE(r.err.find("Writing the memo text of field NOTE to " + memo + " failed"), std::string::npos)
          << run_name << ": " << r.err;
      EXPECT_NE(r.err.find("the table and its files are as before"), std::string::npos) << run_name << ": " << r.err;
      // The message claims that nothing changed; these two comparisons hold it to that, byte for
      // byte.
      EXPECT_EQ(dir_.read(table_name), table_before) << run_name;
      EXPECT_EQ(dir_.read(memo_name), memo_before) << run_name;
    }
  }
}

}  // namespace
}  // namespace quillbox
