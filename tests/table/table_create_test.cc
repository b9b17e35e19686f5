// New tables: field checks, the header part write_field_names puts down, and
// a created table as the engine opens it again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/coding.h"
#include "platform/file_services.h"
#include "support/fault_injecting_file_services.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"
#include "core/header.h"
#include "table/table_create.h"
#include "table/table_open.h"

namespace quillbox {
namespace {

TEST(NewFields, ChecksNamesTypesAndWidths) {
  // An empty problem means the fields are accepted. The text is compared whole, so a changed
  // wording fails here too. Each refused case breaks one rule: N 20 with 16 decimals would have
  // room for them (16 + 2 = 18), so only the limit of 15 can refuse it, while N 5 with 4 decimals
  // falls short of 4 + 2 = 6.
  struct Case { std::vector<NewField> fields; const char* problem; };
  const std::vector<Case> cases = {
      {{{"ID", 'N', 5, 0}, {"NAME", 'C', 20, 0}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}, {"R", 'F', 6, 2}}, ""},
      {{}, "a table needs at least one field"},
      {{{"", 'C', 5, 0}}, "a field name is empty"},
      {{{"ABCDEFGHIJK", 'C', 5, 0}}, "field name ABCDEFGHIJK is longer than 10 characters"},
      {{{"1ST", 'C', 5, 0}}, "field name 1ST does not start with a letter"},
      {{{"A-B", 'C', 5, 0}}, "field name A-B may hold only letters, digits and _"},
      {{{"Name", 'C', 5, 0}, {"NAME", 'C', 5, 0}}, "field name NAME is used twice"},
      {{{"A", 'X', 5, 0}}, "field A: type X is not one of C, N, F, D, L, M"},
      {{{"A", 'M', 10, 0}}, ""},
      {{{"A", 'M', 8, 0}}, "field A: a memo field is 10 wide, not 8"},
      {{{"A", 'C', 0, 0}}, "field A: width 0 is not 1-254"},
      {{{"A", 'C', 255, 0}}, "field A: width 255 is not 1-254"},
      {{{"A", 'N', 21, 0}}, "field A: width 21 is not 1-20"},
      {{{"A", 'N', 5, 4}}, "field A: width 5 leaves no room for 4 decimals (at least 6)"},
      {{{"A", 'N', 20, 16}}, "field A: 16 decimals are not 0-15"},
      {{{"A", 'D', 6, 0}}, "field A: a date field is 8 wide, not 6"},
      {{{"A", 'L', 2, 0}}, "field A: a logical field is 1 wide, not 2"},
      {{{"A", 'C', 5, 1}}, "field A: only N and F fields have decimals"},
  };
  for (const Case& c : cases) EXPECT_EQ(check_new_fields(c.fields), c.problem);
  // All 256 fields are named A, so this also pins the order of the checks: the count has to be
  // tested before the names, or the answer would be that A is used twice.
  EXPECT_EQ(check_new_fields(std::vector<NewField>(256, NewField{"A", 'C', 1, 0})),
            "a table has at most 255 fields");
}

TEST(WriteFieldNames, WritesHeaderDescriptorsAndTerminatorLeavingOutPictures) {
  test::TempDir dir;
  vellumData table;
  prepare_new_table(table, {{"A", 'C', 5, 0}, {"B", 'C', 3, 0}, {"N", 'N', 6, 2}});
  // The picture field sits between the other two, so leaving it out must also close the gap: N has
  // to land in the second descriptor, at byte 64, not in the third.
  table.field_table[1].type = 'P';
  // In-memory bookkeeping must not reach the reserved descriptor bytes.
  table.field_table[0].memo_alloc_blocks = 0x7777;
  table.field_table[0].data = 0x01020304;
  // Two descriptors reach the file, not three: 32 + 2 * 32 + 1 for the terminator = 97.
  put_u16(table.header.bytes + hdr::header_length, 97);  // the caller's to prepare

  uint32_t action = 0;
  std::string path = dir.path("n.dbf");
  ASSERT_EQ(DosOpen(path.c_str(), kCreateIfNew | kExistsFail, kAccessReadWrite | kDenyNone,
                    &table.table_handle, &action), 0u);
  EXPECT_EQ(write_field_names(table), 0);
  DosClose(table.table_handle);
  // The handle was closed by hand, so the table must not keep a number the system may give to
  // another file.
  table.table_handle = 0;

  std::vector<uint8_t> bytes = test::read_file(path);
  ASSERT_EQ(bytes.size(), 97u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 32),
            std::vector<uint8_t>(table.header.bytes, table.header.bytes + 32));
  for (int i = 0; i < 2; ++i) {
    const uint8_t* d = &bytes[32 + 32 * i];
    EXPECT_EQ(d[0], i == 0 ? 'A' : 'N');
    // Both planted values have no zero byte, so a leak into one of these places would show.
    for (int at : {12, 13, 14, 15, 18, 19, 20, 25, 31}) EXPECT_EQ(d[at], 0) << "descriptor " << i << " byte " << at;
  }
  // The second descriptor starts at byte 64. Its width is at offset 16 and its decimals at offset
  // 17, so N 6,2 gives 6 and 2.
  EXPECT_EQ(bytes[32 + 32 + 16], 6);
  EXPECT_EQ(bytes[32 + 32 + 17], 2);
  EXPECT_EQ(bytes[96], 0x0D);
}

// Each failing write stops at once with its code and message.
TEST(WriteFieldNames, ReportsEachFailedWrite) {
  using Faults = test::FaultInjectingFileServices;
  // The disk-full code is 39. A failure of the first write comes back as 205, of the third as 620,
  // and of the fourth as the bare 39 with nothing printed, so a caller can rely on a nonzero
  // result but not on a message.
  struct Case { int nth_write; int result; const char* message; };
  for (Case c : {Case{1, 205, "Unable to write field names. dos err = 39 ."},
                 Case{3, 620, "Unable to write file rc = 039"}, Case{4, 39, ""}}) {
    test::TempDir dir;
    vellumData table;
    prepare_new_table(table, {{"A", 'C', 5, 0}, {"N", 'N', 6, 2}});
    uint32_t action = 0;
    std::string path = dir.path("n.dbf");
    ASSERT_EQ(DosOpen(path.c_str(), kCreateIfNew | kExistsFail, kAccessReadWrite | kDenyNone,
                      &table.table_handle, &action), 0u);
    {
      // The faults last for this block only: the file is opened before them and closed after them,
      // so neither call is counted or made to fail.
      Faults faults;
      faults.fail(Faults::Call::write, kDiskFull, c.nth_write);
      EXPECT_EQ(write_field_names(table), c.result) << c.nth_write;
      EXPECT_EQ(faults.output(), c.message);
      EXPECT_EQ(faults.count(Faults::Call::write), c.nth_write);  // nothing written after the failure
    }
    DosClose(table.table_handle);
    table.table_handle = 0;
  }
}

TEST(CreateTable, MakesAnEmptyVersion3TableTheEngineOpens) {
  test::TempDir dir;
  std::string path = dir.path("new.dbf");
  std::string problem;
  ASSERT_EQ(create_table(path.c_str(), {{"id", 'N', 5, 0}, {"Name", 'C', 12, 0}}, problem), 0) << problem;
  std::vector<uint8_t> bytes = test::read_file(path);
  // Header 32, two descriptors of 32, the 0D terminator and the 1A end marker: 98 bytes, with no
  // record between the last two.
  ASSERT_EQ(bytes.size(), 32u + 64 + 1 + 1);
  EXPECT_EQ(bytes[0], 3);
  LocalDate today = file_services().local_date();
  // The header keeps the year in one byte, counted from 1900, so 2024 is stored as 124.
  EXPECT_EQ(bytes[1], today.year - 1900);
  EXPECT_EQ(bytes[2], today.month);
  EXPECT_EQ(bytes[3], today.day);
  EXPECT_EQ(get_u32(&bytes[4]), 0u);
  EXPECT_EQ(get_u16(&bytes[8]), 97);
  // The deletion flag counts as part of the record: 1 + 5 + 12 = 18.
  EXPECT_EQ(get_u16(&bytes[10]), 18);
  EXPECT_EQ(bytes[96], 0x0D);
  EXPECT_EQ(bytes[97], 0x1A);

  vellumData table;
  ASSERT_TRUE(open_table_files(table, path.c_str(), TableAccess::read_only).ok());
  ASSERT_EQ(table.field_count(), 2u);
  EXPECT_STREQ(table.field_table[0].name, "ID");
  EXPECT_STREQ(table.field_table[1].name, "NAME");
  // On an open table, data is the field's offset in the record: the flag is at 0, ID takes 1 to 5,
  // so NAME starts at 6.
  EXPECT_EQ(table.field_table[1].data, 6u);
  EXPECT_EQ(close_table_files(table), 0);
}

TEST(CreateTable, NeverReplacesAFile) {
  test::TempDir dir;
  std::string path = dir.path("old.dbf");
  test::write_file(path, {'x'});
  std::string problem;
  EXPECT_EQ(create_table(path.c_str(), {{"A", 'C', 1, 0}}, problem), int(kFileExists));
  EXPECT_EQ(problem, path + " exists already");
  EXPECT_EQ(test::read_file(path), std::vector<uint8_t>{'x'});
  // The fields are checked before the file is made, so a refusal leaves nothing on disk to clean
  // up.
  EXPECT_EQ(create_table(dir.path("bad.dbf").c_str(), {{"A", 'M', 8, 0}}, problem), kNewFieldsRefused);
  EXPECT_FALSE(std::filesystem::exists(dir.path("bad.dbf")));
}

}  // namespace
}  // namespace quillbox
