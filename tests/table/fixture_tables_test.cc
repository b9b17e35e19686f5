// Every table that independent tools wrote opens, and every record reads back
// with exactly the bytes the tool stored.
#include <gtest/gtest.h>


#include "class/methods.h"
#include "support/fixtures.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

using test::fixture_path;
using test::latin1_bytes;
using test::manifest;

class FixtureTable : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureTable, FieldsAndRecordsMatchTheManifest) {
  const std::string name = GetParam();
  nlohmann::json m = manifest(name);
  test::TempDir dir;
  std::string path = dir.copy_fixture(name + ".dbf");

  vellumData table;
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0) << vellum_whaterror(&table);
  ASSERT_EQ(table.record_count(), m["header"]["record_count"].get<uint32_t>());
  EXPECT_EQ(table.header.header_length(), m["header"]["header_length"].get<int>());
  ASSERT_EQ(table.field_count(), m["fields"].size());
  for (size_t i = 0; i < table.field_count(); ++i) {
    const FieldDesc& f = table.field_table[i];
    EXPECT_EQ(f.name, m["fields"][i]["name"].get<std::string>());
    EXPECT_EQ(std::string(1, f.type), m["fields"][i]["type"].get<std::string>());
    EXPECT_EQ(f.width, m["fields"][i]["width"].get<int>());
    EXPECT_EQ(f.decimals, m["fields"][i]["decimals"].get<int>());
  }

  auto expect_record = [&](const nlohmann::json& rec) {
    const auto* bytes = reinterpret_cast<const char*>(table.record_buffer.data());
    EXPECT_EQ(bytes[0], rec["flag"].get<std::string>()[0]) << "record " << rec["recno"];
    for (const FieldDesc& f : table.field_table) {
      EXPECT_EQ(std::string(bytes + f.data, f.width), latin1_bytes(rec["raw"][f.name].get<std::string>()))
          << "record " << rec["recno"] << " field " << f.name;
    }
  };
  for (const nlohmann::json& rec : m["records"]) {
    ASSERT_EQ(vellum_read(&table), 0);
    EXPECT_EQ(table.current_record, rec["recno"].get<int>());
    expect_record(rec);
  }
  EXPECT_EQ(vellum_read(&table), 1);
  for (auto it = m["records"].rbegin(); it != m["records"].rend(); ++it) {
    ASSERT_EQ(vellum_go_to(&table, (*it)["recno"].get<int>()), 0);
    expect_record(*it);
  }
  EXPECT_EQ(vellum_close(&table), 0);
}

// Closing rewrites the header only: its date, record count and the reserved
// bytes that carry the current record number.
// Opened for writing but only read: the close writes nothing.
TEST_P(FixtureTable, CloseAfterReadingChangesNothing) {
  test::TempDir dir;
  std::string path = dir.copy_fixture(std::string(GetParam()) + ".dbf");
  std::vector<uint8_t> before = test::read_file(path);

  vellumData table;
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  ASSERT_EQ(vellum_go_to(&table, 2), 0);
  ASSERT_EQ(vellum_close(&table), 0);
  EXPECT_EQ(test::read_file(path), before);
}

// After an update the close stamps the header: the date, and the current
// record in bytes 12-13; every other header byte stays.
TEST(FixtureTableStamp, CloseAfterAnUpdateChangesOnlyTheHeaderStamp) {
  test::TempDir dir;
  std::string path = dir.copy_fixture("people3.dbf");
  std::vector<uint8_t> before = test::read_file(path);

  vellumData table;
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  ASSERT_EQ(vellum_go_to(&table, 2), 0);
  ASSERT_EQ(vellum_update(&table), 0);
  ASSERT_EQ(vellum_close(&table), 0);

  std::vector<uint8_t> after = test::read_file(path);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    bool stamped = (i >= 1 && i <= 3) || i == 12 || i == 13;
    if (!stamped) {
      EXPECT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(after[12], 2);
  EXPECT_EQ(after[13], 0);
}

INSTANTIATE_TEST_SUITE_P(AllTables, FixtureTable,
                         ::testing::Values("people3", "notes3", "memos3", "notes4", "notes4k"));

}  // namespace
}  // namespace quillbox
