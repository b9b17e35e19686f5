// open, read, go_to, write, update and close as a client sees them.
#include <gtest/gtest.h>

#include <cstring>

#include "class/methods.h"
#include "platform/coding.h"
#include "support/fault_injecting_file_services.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

using test::TableSpec;

// Calls the vellum_ functions directly on a vellumData, without the object runtime, and checks
// return codes, error text, the current record and the bytes left on disk. The Navigation tests
// start from a fresh three-record file that SetUp opens; the later tests manage their own objects.
// Records of this table take 16 bytes, a flag byte plus 10 for NAME and 5 for QTY, behind a
// 97-byte header, and the offsets used below rest on that. Call order matters, because read,
// go_to, write and update share one record buffer and one current record.
TableSpec three_records() {
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 10}, {"QTY", 'N', 5}};
  for (const char* name : {"ANNA", "BERT", "CARL"}) spec.records.push_back(test::record(spec, {name, "    1"}));
  return spec;
}

class Navigation : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.path("t.dbf");
    test::write_table(path_, three_records());
    ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
  }
  void TearDown() override { vellum_close(&table_); }
  std::string name() const {
    // Byte 0 of the buffer is the record's flag byte, so NAME starts at 1. Four characters are
    // enough to tell the records apart.
    return std::string(reinterpret_cast<const char*>(table_.record_buffer.data()) + 1, 4);
  }

  test::TempDir dir_;
  std::string path_;
  vellumData table_;
};

TEST_F(Navigation, ReadWalksTheRecordsThenReportsTheEnd) {
  for (const char* expected : {"ANNA", "BERT", "CARL"}) {
    ASSERT_EQ(vellum_read(&table_), 0);
    EXPECT_EQ(name(), expected);
    EXPECT_STREQ(vellum_whaterror(&table_), "");
  }
  EXPECT_EQ(vellum_read(&table_), 1);
  EXPECT_STREQ(vellum_whaterror(&table_), "end of file");
  EXPECT_EQ(vellum_read(&table_), 1);  // and again
  // The end is not final: go_to has to load a record again and clear the end-of-file text.
  ASSERT_EQ(vellum_go_to(&table_, 3), 0);
  EXPECT_EQ(name(), "CARL");
  EXPECT_STREQ(vellum_whaterror(&table_), "");
}

TEST_F(Navigation, GoToRefusesNumbersOutsideTheTable) {
  // With three records, 0 and 4 are the nearest numbers outside the table. The two extremes would
  // expose an offset computed, and overflowing, before the range check.
  for (int32_t n : {0, -1, 4, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(vellum_go_to(&table_, n), 1) << n;
    EXPECT_STREQ(vellum_whaterror(&table_), "Invalid record number");
  }
  EXPECT_EQ(vellum_go_to(&table_, 2), 0);
  EXPECT_EQ(name(), "BERT");
}

TEST_F(Navigation, UpdateNeedsACurrentRecord) {
  // A fresh open stands before the first record, so there is nothing yet that update could
  // rewrite.
  EXPECT_EQ(vellum_update(&table_), 1);
  EXPECT_STREQ(vellum_whaterror(&table_), "invalid record position");
  ASSERT_EQ(vellum_go_to(&table_, 2), 0);
  std::memcpy(table_.record_buffer.data() + 1, "BETTY", 5);
  EXPECT_EQ(vellum_update(&table_), 0);
  EXPECT_EQ(table_.current_record, 2);
  EXPECT_EQ(table_.record_count(), 3u);
  // Going to record 1 first replaces the buffer, so the name checked below comes from the file and
  // not from the memcpy. name() cuts BETTY to BETT.
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  ASSERT_EQ(vellum_go_to(&table_, 2), 0);
  EXPECT_EQ(name(), "BETT");
}

TEST_F(Navigation, WriteAppendsAndKeepsTheHeaderAndEndMarker) {
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  ASSERT_EQ(vellum_write(&table_), 0);  // the buffer as it stands: a copy of record 1
  EXPECT_EQ(table_.current_record, 4);
  std::vector<uint8_t> bytes = test::read_file(path_);
  EXPECT_EQ(get_u32(&bytes[4]), 4u);
  // Four 16-byte records behind the header put the end marker at 97 + 64 = 161, which makes the
  // file 162 bytes long.
  size_t end = 97 + 4 * 16;
  ASSERT_EQ(bytes.size(), end + 1);
  EXPECT_EQ(bytes[end], 0x1A);
  EXPECT_EQ(std::memcmp(&bytes[97 + 3 * 16], &bytes[97], 16), 0);
  EXPECT_EQ(vellum_read(&table_), 1);  // record 4 was the last
  // The read that hit the end also gave up the current record, so update refuses although record 4
  // was current just before.
  EXPECT_EQ(vellum_update(&table_), 1);
  EXPECT_STREQ(vellum_whaterror(&table_), "invalid record position");
}

TEST_F(Navigation, WriteBeforeAnyReadAppendsABlankRecord) {
  ASSERT_EQ(vellum_write(&table_), 0);
  std::vector<uint8_t> bytes = test::read_file(path_);
  // The new record is 16 spaces, its flag byte included.
  EXPECT_EQ(std::string(bytes.begin() + 97 + 3 * 16, bytes.begin() + 97 + 4 * 16), std::string(16, ' '));
}

// After a failed positioning the file stands wherever the last transfer left
// it, on another record: write and update give the code and write nothing.
TEST_F(Navigation, WriteAndUpdateWriteNothingWhenPositioningFails) {
  using Faults = test::FaultInjectingFileServices;
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  std::memcpy(table_.record_buffer.data() + 1, "ZED ", 4);
  // Taken while the buffer already differs from record 1 on disk, so a write that slipped through
  // would show in the comparison.
  const std::vector<uint8_t> before = test::read_file(path_);
  Faults faults;
  faults.fail(Faults::Call::set_file_ptr, kInvalidHandle);
  EXPECT_EQ(vellum_update(&table_), 700);
  // Armed again because write has to position the file for itself, at the end rather than on
  // record 1.
  faults.fail(Faults::Call::set_file_ptr, kInvalidHandle);
  EXPECT_EQ(vellum_write(&table_), 700);
  EXPECT_EQ(faults.count(Faults::Call::write), 0);
  EXPECT_EQ(test::read_file(path_), before);
  EXPECT_EQ(table_.record_count(), 3u);
  EXPECT_EQ(faults.output(),
            "Unable to reposition file rc = 006"
            "Unable to reposition file rc = 006");
}

TEST(Lifecycle, OpeningAMissingFileReportsTheSystemCode) {
  test::TempDir dir;
  vellumData table;
  int16_t rc = vellum_open(&table, dir.path("missing.dbf").c_str());
  // 2 is the system's code for a file that is not found; open hands it on unchanged.
  EXPECT_EQ(rc, 2);
  EXPECT_STREQ(vellum_whaterror(&table), "Error will opening file 2");
  EXPECT_FALSE(table.is_open());
}

TEST(Lifecycle, MethodsOnAnObjectThatIsNotOpenRefuseCleanly) {
  vellumData table;
  char value[32];
  EXPECT_EQ(vellum_read(&table), 1);
  EXPECT_STREQ(vellum_whaterror(&table), "Table is not open");
  EXPECT_EQ(vellum_go_to(&table, 1), 1);
  EXPECT_EQ(vellum_write(&table), 1);
  EXPECT_EQ(vellum_update(&table), 1);
  EXPECT_EQ(vellum_getfld(&table, "NAME", value), 1);
  EXPECT_EQ(vellum_close(&table), 0);
  EXPECT_EQ(vellum_close(&table), 0);  // twice: nothing released twice

  test::TempDir dir;
  test::write_table(dir.path("t.dbf"), three_records());
  ASSERT_EQ(vellum_open(&table, dir.path("t.dbf").c_str()), 0);
  ASSERT_EQ(vellum_close(&table), 0);
  EXPECT_EQ(vellum_read(&table), 1);  // closed again
  EXPECT_STREQ(vellum_whaterror(&table), "Table is not open");
}

TEST(Lifecycle, ReopeningAnOpenObjectClosesTheFirstTable) {
  test::TempDir dir;
  test::write_table(dir.path("a.dbf"), three_records());
  test::write_table(dir.path("b.dbf"), three_records());
  vellumData table;
  ASSERT_EQ(vellum_open(&table, dir.path("a.dbf").c_str()), 0);
  ASSERT_EQ(vellum_go_to(&table, 3), 0);
  // The update comes before the second open so that a's position, record 3, has to reach its
  // header when that open closes it.
  ASSERT_EQ(vellum_update(&table), 0);
  ASSERT_EQ(vellum_open(&table, dir.path("b.dbf").c_str()), 0);
  EXPECT_EQ(table.current_record, 0);
  EXPECT_EQ(test::read_file(dir.path("a.dbf"))[12], 3);  // a's header was written at its close
  vellum_close(&table);
}

// Record numbers are 32-bit: every record of a large table is reachable.
TEST(LargeTable, EveryRecordOfAHundredThousandIsReachable) {
  test::TempDir dir;
  TableSpec spec;
  spec.fields = {{"N", 'N', 7}};
  const int count = 100000;
  std::vector<uint8_t> bytes = test::table_bytes(spec);
  bytes.pop_back();  // the end marker goes behind the records
  for (int i = 1; i <= count; ++i) {
    char text[9];
    // A space for the flag byte and the number right-aligned in seven places make 8 bytes. The
    // ninth byte of text holds the terminator and is not copied.
    std::snprintf(text, sizeof text, " %7d", i);
    bytes.insert(bytes.end(), text, text + 8);
  }
  bytes.push_back(0x1A);
  // The spec had no records, so the header's count must be set by hand to match the ones appended
  // here.
  put_u32(&bytes[4], count);
  test::write_file(dir.path("big.dbf"), bytes);

  vellumData table;
  ASSERT_EQ(vellum_open(&table, dir.path("big.dbf").c_str()), 0);
  // Skips the flag byte; stoi passes over the leading spaces of the number.
  auto value = [&] { return std::stoi(std::string(table.record_buffer.begin() + 1, table.record_buffer.end())); };
  int n = 0;
  while (vellum_read(&table) == 0) {
    ++n;
    ASSERT_EQ(value(), n);
  }
  EXPECT_EQ(n, count);
  ASSERT_EQ(vellum_go_to(&table, count), 0);
  EXPECT_EQ(value(), count);
  // 40000 is beyond a signed 16-bit number, so a record number narrowed on the way would miss this
  // record.
  ASSERT_EQ(vellum_go_to(&table, 40000), 0);
  EXPECT_EQ(value(), 40000);
  ASSERT_EQ(vellum_go_to(&table, 1), 0);
  EXPECT_EQ(value(), 1);
  ASSERT_EQ(vellum_write(&table), 0);
  EXPECT_EQ(table.current_record, count + 1);
  vellum_close(&table);
  bytes = test::read_file(dir.path("big.dbf"));
  EXPECT_EQ(get_u32(&bytes[4]), uint32_t{count + 1});
  // 100001 needs 17 bits: the count at offset 4 keeps it whole, while this field holds 100001 -
  // 65536 = 34465.
  EXPECT_EQ(get_u16(&bytes[12]), uint16_t((count + 1) & 0xFFFF));  // the low 16 bits
}

}  // namespace
}  // namespace quillbox
