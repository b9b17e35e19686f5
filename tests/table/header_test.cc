// Reading headers and descriptors, well-formed and damaged, and the header write.
#include <gtest/gtest.h>

#include <ctime>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "platform/coding.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

using test::FieldSpec;
using test::TableSpec;

TableSpec id_amount_table() {
  TableSpec spec;
  spec.fields = {{"ID", 'C', 5}, {"AMOUNT", 'N', 8, 2}};
  spec.records = {test::record(spec, {"1", "  123.40"}), test::record(spec, {"2", "    7.00"})};
  return spec;
}

// A header that counts more records than the file holds whole: the table
// has what the file holds, the open says so, and nothing reads or makes room
// for the rest (a tag over it builds at once).
TEST(Header, ACountBeyondTheFileIsTakenAtWhatTheFileHolds) {
  struct Case {
    const char* name;
    uint32_t count;
    size_t cut;  // bytes taken off the end of the file
    uint32_t held;
  };
  for (const Case& c : {Case{"one past", 3, 0, 2}, Case{"far beyond", 0x7FFFFFFF, 0, 2},
                        Case{"last record cut", 2, 5, 1}, Case{"no record", 0xFFFFFFFF, 29, 0}}) {
    test::TempDir dir;
    std::vector<uint8_t> bytes = test::table_bytes(id_amount_table());
    put_u32(&bytes[4], c.count);
    bytes.resize(bytes.size() - c.cut);
    test::write_file(dir.path("t.dbf"), bytes);
    vellumData table;
    ASSERT_EQ(vellum_open(&table, dir.path("t.dbf").c_str()), 0) << c.name;
    EXPECT_EQ(table.record_count(), c.held) << c.name;
    EXPECT_EQ(vellum_whaterror(&table), "Table header counts " + std::to_string(c.count) + " records but the file holds " +
                                            std::to_string(c.held))
        << c.name;
    int read = 0;
    while (vellum_read(&table) == 0) ++read;
    EXPECT_EQ(read, static_cast<int>(c.held)) << c.name;
    ASSERT_EQ(production_mdx_create(table), 0) << c.name;
    EXPECT_EQ(tag_create(table, "IDS", "ID"), 0) << c.name;
    EXPECT_EQ(vellum_close(&table), 0) << c.name;
    EXPECT_EQ(get_u32(test::read_file(dir.path("t.dbf")).data() + 4), c.held) << c.name;  // the header now agrees
  }
}

TEST(Header, FieldsFollowEachOtherInTheRecord) {
  test::TempDir dir;
  test::write_table(dir.path("t.dbf"), id_amount_table());
  vellumData table;
  ASSERT_EQ(vellum_open(&table, dir.path("t.dbf").c_str()), 0);
  ASSERT_EQ(table.field_count(), 2u);
  EXPECT_EQ(table.field_table[0].data, 1u);
  EXPECT_EQ(table.field_table[1].data, 6u);
  EXPECT_EQ(table.record_length(), 14);
  EXPECT_EQ(table.data_offset, 97);
  vellum_close(&table);
}

TEST(Header, ASpareByteAfterTheTerminatorGivesTheSameFields) {
  test::TempDir dir;
  std::vector<uint8_t> bytes = test::table_bytes(id_amount_table());
  // Header length 98: one extra byte between the terminator and record 1.
  bytes.insert(bytes.begin() + 97, 0x00);
  put_u16(&bytes[8], 98);
  test::write_file(dir.path("t.dbf"), bytes);
  vellumData table;
  ASSERT_EQ(vellum_open(&table, dir.path("t.dbf").c_str()), 0);
  EXPECT_EQ(table.field_count(), 2u);
  ASSERT_EQ(vellum_go_to(&table, 2), 0);
  EXPECT_EQ(table.record_buffer[1], '2');
  vellum_close(&table);
}

TEST(Header, NamesPaddedWithBlanksAreFoundWithoutThem) {
  test::TempDir dir;
  std::vector<uint8_t> bytes = test::table_bytes(id_amount_table());
  for (int i = 2; i < 11; ++i) bytes[32 + i] = ' ';  // "ID" then blanks instead of NULs
  test::write_file(dir.path("t.dbf"), bytes);
  vellumData table;
  ASSERT_EQ(vellum_open(&table, dir.path("t.dbf").c_str()), 0);
  EXPECT_STREQ(table.field_table[0].name, "ID");
  EXPECT_NE(find_field(table, "id"), nullptr);
  vellum_close(&table);
}

TEST(Header, UnknownVersionOpensWithTheFirstMemoLayout) {
  test::TempDir dir;
  TableSpec spec = id_amount_table();
  spec.version = 7;  // no version of any family (48 is Visual FoxPro's, with its own memo file)
  test::write_table(dir.path("t.dbf"), spec);
  vellumData table;
  ASSERT_EQ(vellum_open(&table, dir.path("t.dbf").c_str()), 0);
  EXPECT_EQ(table.memo_layout, kMemoLayout512);
  EXPECT_EQ(table.field_count(), 2u);
  vellum_close(&table);
}

TEST(Header, EarlyTerminatorEndsTheFields) {
  test::TempDir dir;
  TableSpec spec = id_amount_table();
  std::vector<uint8_t> bytes = test::table_bytes(spec);
  // Room for three descriptors, two used: the terminator stands in the third slot.
  std::vector<uint8_t> spare(32, 0);
  spare[0] = 0x0D;
  bytes.insert(bytes.begin() + 96, spare.begin(), spare.end());
  put_u16(&bytes[8], 129);
  test::write_file(dir.path("t.dbf"), bytes);
  vellumData table;
  ASSERT_EQ(vellum_open(&table, dir.path("t.dbf").c_str()), 0) << vellum_whaterror(&table);
  EXPECT_EQ(table.field_count(), 2u);
  ASSERT_EQ(vellum_go_to(&table, 1), 0);
  EXPECT_EQ(table.record_buffer[1], '1');
  vellum_close(&table);
}

struct Damage {
  const char* what;
  void (*apply)(std::vector<uint8_t>&);
  const char* expected_text;
};

class DamagedHeader : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedHeader, OpenFailsAndLeavesNothingOpen) {
  test::TempDir dir;
  std::vector<uint8_t> bytes = test::table_bytes(id_amount_table());
  GetParam().apply(bytes);
  test::write_file(dir.path("t.dbf"), bytes);
  vellumData table;
  int16_t rc = vellum_open(&table, dir.path("t.dbf").c_str());
  EXPECT_NE(rc, 0);
  EXPECT_NE(std::string(vellum_whaterror(&table)).find(GetParam().expected_text), std::string::npos)
      << vellum_whaterror(&table);
  EXPECT_FALSE(table.is_open());
  EXPECT_EQ(vellum_read(&table), 1);
  EXPECT_EQ(vellum_close(&table), 0);
  EXPECT_EQ(test::read_file(dir.path("t.dbf")), bytes);  // nothing written
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedHeader,
    ::testing::Values(
        Damage{"empty file", [](std::vector<uint8_t>& b) { b.clear(); }, "32 header bytes"},
        Damage{"short header", [](std::vector<uint8_t>& b) { b.resize(20); }, "32 header bytes"},
        Damage{"cut descriptors", [](std::vector<uint8_t>& b) { b.resize(70); }, "descriptor 2"},
        Damage{"no terminator", [](std::vector<uint8_t>& b) { b.resize(96); }, "terminator"},
        Damage{"record too short",
               [](std::vector<uint8_t>& b) { put_u16(&b[10], 13); }, "record length 13"},
        Damage{"zero record length",
               [](std::vector<uint8_t>& b) { put_u16(&b[10], 0); }, "record length 0"},
        Damage{"header length too short",
               [](std::vector<uint8_t>& b) { put_u16(&b[8], 20); }, "header length 20"}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& c : name) if (c == ' ') c = '_';
      return name;
    });

TEST(Header, WriteStampsDateCountAndCurrentRecord) {
  test::TempDir dir;
  test::write_table(dir.path("t.dbf"), id_amount_table());
  std::vector<uint8_t> before = test::read_file(dir.path("t.dbf"));
  vellumData table;
  ASSERT_EQ(vellum_open(&table, dir.path("t.dbf").c_str()), 0);
  ASSERT_EQ(vellum_write(&table), 0);  // appends record 3 and writes the header
  std::vector<uint8_t> after = test::read_file(dir.path("t.dbf"));
  std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  EXPECT_EQ(after[1], today.tm_year);
  EXPECT_EQ(after[2], today.tm_mon + 1);
  EXPECT_EQ(after[3], today.tm_mday);
  EXPECT_EQ(get_u32(&after[4]), 3u);
  EXPECT_EQ(get_u16(&after[12]), 3u);
  for (int i = 14; i < 32; ++i) EXPECT_EQ(after[i], before[i]) << "byte " << i;
  vellum_close(&table);
}

}  // namespace
}  // namespace quillbox
