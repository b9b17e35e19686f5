// Checking a table file: the samples other tools wrote are sound, and damage
// to its header, descriptors and records is found with its place.
#include <gtest/gtest.h>

#include <string>

#include <quillbox/engine.h>

#include "platform/coding.h"
#include "support/findings.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

using test::TableSpec;

// Base table for the damage tests. Each record takes 14 bytes: the deletion flag, 8 for NAME and 5
// for QTY. Record numbers start at 1, so N7 is record 7 and sits at index 6.
TableSpec twelve() {
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 8}, {"QTY", 'N', 5}};
  for (int i = 1; i <= 12; ++i) spec.records.push_back(test::record(spec, {"N" + std::to_string(i), "1"}));
  return spec;
}

TEST(TableCheck, TheSampleTablesAreSound) {
  test::TempDir dir;
  CheckSummary s = check_table(dir.copy_fixture("people3.dbf").c_str());
  EXPECT_TRUE(test::sound(s));
  EXPECT_EQ(s.records, 12u);
  // FoxPro tables, whose memo files this library reads but does not check.
  for (const char* name : {"pydbf_fp_cp1252", "pydbf_vfp_cp866"}) {
    std::string path = dir.copy_fixture(std::string(name) + ".dbf");
    // The memo file goes beside its table under the same base name, so a missing memo file can't
    // be what the check reports.
    dir.copy_fixture(std::string(name) + ".fpt");
    s = check_table(path.c_str());
    EXPECT_TRUE(test::sound(s)) << name;
    EXPECT_EQ(s.records, 6u) << name;
    EXPECT_EQ(s.memo_texts, 0u) << name;
  }
}

TEST(TableCheck, ARecordCountPastTheFileIsFound) {
  test::TempDir dir;
  std::string path = dir.path("t.dbf");
  std::vector<uint8_t> bytes = test::table_bytes(twelve());
  // Bytes 4 to 7 of the header hold the record count. At 20 it claims 8 records too many, and the
  // single byte after record 12 is too short for a 13th of 14 bytes.
  put_u32(bytes.data() + 4, 20);
  test::write_file(path, bytes);
  CheckSummary s = check_table(path.c_str());
  EXPECT_TRUE(test::has_finding(s, "header", "it counts 20 records, but the file of"));
  EXPECT_TRUE(test::has_finding(s, "header", "ends inside record 13"));  // the 1A marker
  EXPECT_EQ(s.records, 12u);  // the records the file holds are still read
}

TEST(TableCheck, RecordsTheHeaderDoesNotCountAreFound) {
  test::TempDir dir;
  std::string path = dir.path("t.dbf");
  std::vector<uint8_t> bytes = test::table_bytes(twelve());
  // Counting 10 leaves records 11 and 12, 28 bytes, where the table should end.
  put_u32(bytes.data() + 4, 10);
  test::write_file(path, bytes);
  EXPECT_TRUE(test::has_finding(check_table(path.c_str()), "end of file", "follow record 10"));
}

TEST(TableCheck, ABadDeletionFlagNamesItsRecord) {
  test::TempDir dir;
  TableSpec spec = twelve();
  // Byte 0 of a record is its deletion flag, normally a space or an asterisk. X is 58 in hex, as
  // the finding prints it.
  spec.records[6][0] = 'X';
  std::string path = dir.path("t.dbf");
  test::write_table(path, spec);
  CheckSummary s = check_table(path.c_str());
  EXPECT_TRUE(test::has_finding(s, "record 7", "deletion flag is byte 58"));
  // The damage must not spill over into findings about the records after it.
  EXPECT_EQ(s.findings.size(), 1u);
}

TEST(TableCheck, DescriptorsAndLengthsThatDontAgreeAreFound) {
  test::TempDir dir;
  TableSpec spec;
  spec.fields = {{"BORN", 'D', 9}, {"OK", 'L', 1}};
  spec.records.push_back(test::record(spec, {"202401011", "T"}));
  std::string path = dir.path("t.dbf");
  std::vector<uint8_t> bytes = test::table_bytes(spec);
  put_u16(bytes.data() + 10, 12);  // one byte more than the fields take
  // The file grows by the same byte, so its size still fits one record of 12 and an end marker.
  bytes.push_back(' ');
  test::write_file(path, bytes);
  CheckSummary s = check_table(path.c_str());
  EXPECT_TRUE(test::has_finding(s, "field descriptors", "a date field is 8 wide, not 9"));
  EXPECT_TRUE(test::has_finding(s, "header", "the record length is 12, but the deletion flag and the fields take 11"));
}

TEST(TableCheck, AMissingMemoFileAndAnUnreadableHeaderAreFound) {
  test::TempDir dir;
  TableSpec spec;
  spec.version = 0x83;
  spec.fields = {{"NOTE", 'M', 10}};
  std::string path = dir.path("t.dbf");
  test::write_table(path, spec);
  EXPECT_TRUE(test::has_finding(check_table(path.c_str()), "memo file", "can't be opened"));

  // The first byte reads as a version 3 table, but the header stops 12 bytes short.
  test::write_file(path, std::vector<uint8_t>(20, 3));
  CheckSummary s = check_table(path.c_str());
  EXPECT_TRUE(test::has_finding(s, "header", "the file holds 20 of its 32 header bytes"));
  EXPECT_TRUE(test::has_finding(check_table(dir.path("none.dbf").c_str()), "file", "system code 2"));
}

}  // namespace
}  // namespace quillbox
