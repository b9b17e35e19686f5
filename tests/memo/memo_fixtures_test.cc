// Every memo table that independent tools wrote reads its texts exactly as its
// manifest gives them, in both memo layouts and both block sizes.
#include <gtest/gtest.h>

#include "class/methods.h"
#include "support/fault_injecting_file_services.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

using test::latin1_bytes;

// Runs one test body over each named sample table: the memo texts are read front to back with
// vellum_read, then back to front with vellum_go_to, and each is compared with the table's JSON
// manifest. The files are copied to a temporary directory first, so the stored samples aren't the
// ones opened.
class MemoFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(MemoFixture, TextsMatchTheManifest) {
  const std::string name = GetParam();
  nlohmann::json m = test::manifest(name);
  test::TempDir dir;
  std::string path = dir.copy_fixture(name + ".dbf");
  dir.copy_fixture(name + ".dbt");

  test::FaultInjectingFileServices services;  // keeps what is printed
  vellumData table;
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0) << vellum_whaterror(&table);
  ASSERT_NE(table.memo_handle, 0u);
  EXPECT_EQ(table.memo_layout, m["memo"]["layout"] == "dbase3" ? kMemoLayout512 : kMemoLayoutBlocks);
  if (table.memo_layout == kMemoLayoutBlocks) {
    EXPECT_EQ(table.memo_block_size, m["memo"]["block_size"].get<int>());
    EXPECT_EQ(table.memo_next_block, m["memo"]["header_next_block"].get<uint32_t>());
  }
  // One reference serves both passes: each read refreshes this field's text and block counts in
  // place.
  FieldDesc& note = *find_field(table, "NOTE");

  auto expect_text = [&](const nlohmann::json& rec) {
    std::string expected = latin1_bytes(rec["memo"]["NOTE"].get<std::string>());
    EXPECT_EQ(note.memo_text, expected) << name << " record " << rec["recno"];
    // The 512-byte layout counts in fixed blocks of 512, so memo_block_size is used for the other
    // layout only.
    EXPECT_GE(size_t{note.memo_alloc_blocks} * (table.memo_layout == kMemoLayout512 ? 512 : table.memo_block_size),
              expected.size());
  };
  for (const nlohmann::json& rec : m["records"]) {
    ASSERT_EQ(vellum_read(&table), 0);
    expect_text(rec);
  }
  // Going backwards gives each text a different predecessor in the same field, so leftovers of a
  // longer text would show.
  for (auto it = m["records"].rbegin(); it != m["records"].rend(); ++it) {
    ASSERT_EQ(vellum_go_to(&table, (*it)["recno"].get<int>()), 0);
    expect_text(*it);
  }
  EXPECT_EQ(services.output(), "");
  vellum_close(&table);
}

INSTANTIATE_TEST_SUITE_P(Tools, MemoFixture,
                         ::testing::Values("notes3", "memos3", "notes4", "notes4k"));

}  // namespace
}  // namespace quillbox
