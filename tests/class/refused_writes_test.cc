// Tables that open and read but would lose something if written: a version
// we don't write (binary or memo fields of another kind), a memo file or a
// marked production index that can't be opened. write and update refuse
// with a text that names the reason, and no byte of any file changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "support/fault_injecting_file_services.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

struct RefusedCase {
  const char* name;
  uint8_t version;
  bool memo_field;     // a NOTE M(10), without a memo file
  uint8_t production;  // header byte 28, without an .mdx
  const char* refusal; // {dir} stands for the table's folder
};

class RefusedWrites : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedWrites, TheTableIsReadButNotWritten) {
  const RefusedCase& c = GetParam();
  test::TempDir dir;
  test::TableSpec spec;
  spec.version = c.version;
  spec.fields = {{"NAME", 'C', 8}};
  if (c.memo_field) spec.fields.push_back({"NOTE", 'M', 10});
  spec.production_mdx = c.production;
  spec.records = {test::record(spec, {"ANNA", "0000000001"}), test::record(spec, {"BERT", "          "})};
  std::string path = dir.path("t.dbf");
  test::write_table(path, spec);
  std::vector<uint8_t> before = test::read_file(path);

  test::FaultInjectingFileServices messages;  // keeps the open's messages
  std::string refusal = c.refusal;
  if (size_t at = refusal.find("{dir}"); at != std::string::npos) refusal.replace(at, 5, dir.path());
  vellumData table;
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  char name[16];
  ASSERT_EQ(vellum_go_to(&table, 2), 0);
  ASSERT_EQ(vellum_getfld(&table, "NAME", name), 0);
  EXPECT_STREQ(name, "BERT    ");
  ASSERT_EQ(vellum_setfld(&table, "NAME", "CARL"), 0);
  EXPECT_EQ(vellum_update(&table), 1);
  EXPECT_EQ(vellum_whaterror(&table), refusal);
  EXPECT_EQ(vellum_write(&table), 1);
  EXPECT_EQ(vellum_whaterror(&table), refusal);
  EXPECT_EQ(table.record_count(), 2u);
  EXPECT_EQ(vellum_close(&table), 0);
  EXPECT_EQ(test::read_file(path), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a file was made";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedWrites,
    ::testing::Values(
        RefusedCase{"FoxBase", 0x30, false, 0, "Table version 0x30 can be read here but not written"},
        RefusedCase{"FoxProMemo", 0xF5, true, 0, "Table version 0xF5 can be read here but not written"},
        RefusedCase{"DBase4Memo", 0x84, false, 0, "Table version 0x84 can be read here but not written"},
        RefusedCase{"MemoFileMissing", 0x83, true, 0,
                    "Memo file {dir}/t.dbt could not be opened: memo texts would be lost"},
        RefusedCase{"BlockMemoFileMissing", 0x8B, true, 0,
                    "Memo file {dir}/t.dbt could not be opened: memo texts would be lost"},
        RefusedCase{"ProductionIndexMissing", 0x03, false, 1,
                    "Production index {dir}/t.mdx could not be opened: its tags would miss the changes"}),
    [](const auto& info) { return std::string(info.param.name); });

// Index changes are refused for a version we don't write, and for a table
// opened for reading only.
TEST(RefusedChanges, TagsAreNotMadeOnATableOfAnotherVersion) {
  test::TempDir dir;
  test::TableSpec spec;
  spec.version = 0x30;
  spec.fields = {{"NAME", 'C', 8}};
  std::string path = dir.path("t.dbf");
  test::write_table(path, spec);
  std::vector<uint8_t> before = test::read_file(path);
  test::FaultInjectingFileServices messages;
  vellumData table;
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  EXPECT_EQ(production_mdx_create(table), kChangesRefused);
  EXPECT_STREQ(vellum_whaterror(&table), "Table version 0x30 can be read here but not written");
  EXPECT_EQ(rebuild_indexes(table), kChangesRefused);
  EXPECT_STREQ(vellum_whaterror(&table), "Table version 0x30 can be read here but not written");
  EXPECT_EQ(vellum_close(&table), 0);
  ASSERT_EQ(open_table_read_only(table, path.c_str()), 0);
  EXPECT_EQ(production_mdx_create(table), kChangesRefused);
  EXPECT_STREQ(vellum_whaterror(&table), "Table is open for reading only");
  EXPECT_EQ(close_table_read_only(table), 0);
  EXPECT_EQ(test::read_file(path), before);
  EXPECT_FALSE(std::filesystem::exists(dir.path("t.mdx")));
}

}  // namespace
}  // namespace quillbox
