// Positioning, record reads (locks, short files, I/O errors), the record
// filter and record write failures, below the methods.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "class/methods.h"
#include "runtime/som_trace.h"
#include "support/fault_injecting_file_services.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"
#include "table/filter.h"
#include "table/record_io.h"
#include <quillbox/engine.h>
#include "table/record_write.h"

namespace quillbox {
namespace {

using Call = test::FaultInjectingFileServices::Call;
using test::TableSpec;

TableSpec people() {
  TableSpec spec;
  spec.fields = {{"ID", 'C', 5}, {"AMOUNT", 'N', 8, 2}};  // header 97, record 14
  spec.records = {test::record(spec, {"SMITH", "   12.50"}), test::record(spec, {"JONES", "    3.00"}),
                  test::record(spec, {"BROWN", "  100.00"}, '*'), test::record(spec, {"WHITE", "   -1.00"})};
  return spec;
}

class Records : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.path("t.dbf");
    test::write_table(path_, people());
    ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
  }
  void TearDown() override { vellum_close(&table_); }
  std::string id() const {
    return std::string(reinterpret_cast<const char*>(table_.record_buffer.data()) + 1, 5);
  }
  test::TempDir dir_;
  std::string path_;
  vellumData table_;
};

TEST_F(Records, SeekPutsThePositionAtTheRecord) {
  EXPECT_EQ(record_offset(table_, 1), 97);
  EXPECT_EQ(record_offset(table_, 3), 125);
  ASSERT_EQ(seek_record(table_, 3), 0);
  EXPECT_EQ(table_.current_record, 3);
  ASSERT_EQ(read_record(table_), 0);
  EXPECT_EQ(id(), "BROWN");
  EXPECT_EQ(table_.record_buffer[0], '*');  // deleted records read like any other
}

TEST_F(Records, ReadingBehindTheLastRecordIsAShortRead) {
  test::FaultInjectingFileServices faults;
  ASSERT_EQ(seek_record(table_, 2), 0);
  ASSERT_EQ(read_record(table_), 0);
  ASSERT_EQ(seek_record(table_, 5), 0);  // only the end marker lies there
  EXPECT_EQ(read_record(table_), kShortRecordRead);
  EXPECT_EQ(faults.output(), "Read record size does not match");
  ASSERT_EQ(seek_record(table_, 6), 0);
  EXPECT_EQ(read_record(table_), kShortRecordRead);
}

TEST_F(Records, AFailedReadReportsTheSystemCode) {
  test::FaultInjectingFileServices faults;
  faults.fail(Call::read, 5);
  ASSERT_EQ(seek_record(table_, 1), 0);
  EXPECT_EQ(read_record(table_), kRecordReadFailed);
  EXPECT_EQ(faults.output(), "Unable to read file rc = 005");
}

// A record that can't be read whole is not taken for read: the buffer and the
// record number stay on the record read before, so an update can't write one
// record's bytes over another's.
TEST_F(Records, MethodsReportARecordTheyCouldNotRead) {
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  std::vector<uint8_t> before = test::read_file(path_);
  test::FaultInjectingFileServices faults;

  faults.fail(Call::read, 5);
  EXPECT_EQ(vellum_go_to(&table_, 2), 1);
  EXPECT_STREQ(vellum_whaterror(&table_), "Unable to read record 2 (code 711)");
  EXPECT_EQ(table_.current_record, 1);
  EXPECT_EQ(id(), "SMITH");

  // A window that comes short is followed by a read of the record alone:
  // both come short here.
  faults.limit_transfer(Call::read, 3, 1, test::FaultInjectingFileServices::Repeat::from_then_on);
  EXPECT_EQ(vellum_read(&table_), 1);
  EXPECT_STREQ(vellum_whaterror(&table_), "Unable to read record 2 (code 715)");
  EXPECT_EQ(table_.current_record, 1);
  EXPECT_EQ(id(), "SMITH");
  faults.clear_faults();

  faults.fail(Call::set_file_ptr, 131);
  EXPECT_EQ(vellum_go_to(&table_, 4), 1);
  EXPECT_STREQ(vellum_whaterror(&table_), "Unable to read record 4 (code 700)");
  EXPECT_EQ(id(), "SMITH");

  // The update that follows puts record 1 back where it was.
  ASSERT_EQ(vellum_update(&table_), 0);
  EXPECT_EQ(test::read_file(path_), before);
  ASSERT_EQ(vellum_read(&table_), 0);  // and reading goes on with record 2
  EXPECT_EQ(id(), "JONES");
}

TEST_F(Records, ARecordLockedThroughAnotherHandleCannotBeRead) {
  vellumData other;
  ASSERT_EQ(vellum_open(&other, path_.c_str()), 0);
  ASSERT_EQ(seek_record(other, 2), 0);
  ASSERT_EQ(lock_record(other), 0);
  EXPECT_EQ(other.lock_offset, 111u);
  EXPECT_EQ(other.lock_length, 14u);

  test::FaultInjectingFileServices faults;
  ASSERT_EQ(seek_record(table_, 2), 0);
  EXPECT_EQ(read_record(table_), kRecordLocked);
  EXPECT_EQ(faults.output(), "Unable to read file rc = 033");
  EXPECT_EQ(vellum_go_to(&table_, 2), 1);
  EXPECT_STREQ(vellum_whaterror(&table_), "Unable to read record 2 (code 171)");
  ASSERT_EQ(seek_record(table_, 1), 0);
  EXPECT_EQ(read_record(table_), 0);  // the neighbours stay readable
  EXPECT_EQ(lock_record(table_), 0);  // and lockable

  // Moving the lock to record 3 frees record 2 in the same call.
  ASSERT_EQ(seek_record(other, 3), 0);
  ASSERT_EQ(lock_record(other), 0);
  EXPECT_EQ(other.lock_offset, 125u);
  ASSERT_EQ(seek_record(table_, 2), 0);
  EXPECT_EQ(read_record(table_), 0);
  ASSERT_EQ(seek_record(table_, 3), 0);
  EXPECT_EQ(lock_and_read_record(table_), kLockFailed);
  EXPECT_EQ(table_.lock_offset, 0u);
  EXPECT_NE(faults.output().find("Lock rec and range are 97 14 125 14\nUnable to lock file rc = 033"),
            std::string::npos) << faults.output();

  // A rewrite through the locking handle releases its lock.
  ASSERT_EQ(seek_record(other, 3), 0);
  ASSERT_EQ(read_record(other), 0);
  ASSERT_EQ(vellum_update(&other), 0);
  EXPECT_EQ(other.lock_length, 0u);
  ASSERT_EQ(seek_record(table_, 3), 0);
  EXPECT_EQ(read_record(table_), 0);
  vellum_close(&other);
}

// Reads in record order come from one read of a quiet table file (one not
// changed within a step of its file times), yet each gives its record as the file
// holds it when read is called: another handle's update, or its record lock
// (which changes no byte), after the fill is seen.
TEST(ReadAhead, ReadsInOrderSeeWhatOthersDidAfterTheFill) {
  test::TempDir dir;
  const std::string updated = dir.path("updated.dbf"), locked = dir.path("locked.dbf");
  test::write_table(updated, people());
  test::write_table(locked, people());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  vellumData reader, writer, reader2, locker;
  ASSERT_EQ(vellum_open(&reader, updated.c_str()), 0);
  ASSERT_EQ(vellum_open(&writer, updated.c_str()), 0);
  ASSERT_EQ(vellum_open(&reader2, locked.c_str()), 0);
  ASSERT_EQ(vellum_open(&locker, locked.c_str()), 0);
  char amount[16];

  test::FaultInjectingFileServices faults;
  ASSERT_EQ(vellum_read(&reader), 0);
  const int reads = faults.count(Call::read);
  ASSERT_EQ(vellum_read(&reader), 0);
  EXPECT_EQ(faults.count(Call::read), reads);  // record 2 came with record 1
  ASSERT_EQ(vellum_go_to(&writer, 3), 0);
  ASSERT_EQ(vellum_setfld(&writer, "AMOUNT", "7"), 0);
  ASSERT_EQ(vellum_update(&writer), 0);
  ASSERT_EQ(vellum_read(&reader), 0);
  ASSERT_EQ(vellum_getfld(&reader, "AMOUNT", amount), 0);
  EXPECT_EQ(std::string(amount).find("7.00"), 0u) << amount;

  ASSERT_EQ(vellum_read(&reader2), 0);
  ASSERT_EQ(vellum_go_to(&locker, 3), 0);
  ASSERT_EQ(lock_record(locker), 0);
  ASSERT_EQ(vellum_read(&reader2), 0);
  EXPECT_EQ(vellum_read(&reader2), 1);
  EXPECT_STREQ(vellum_whaterror(&reader2), "Unable to read record 3 (code 171)");
  unlock_record(locker);
  EXPECT_EQ(vellum_read(&reader2), 0);
  for (vellumData* table : {&reader, &writer, &reader2, &locker}) EXPECT_EQ(vellum_close(table), 0);
}

TEST_F(Records, UnlockWithoutALockDoesNothing) {
  test::FaultInjectingFileServices faults;
  unlock_record(table_);
  EXPECT_EQ(faults.count(Call::set_file_locks), 0);
}

TEST_F(Records, WriteFailuresLeaveTheFileTheCountAndHeaderAlone) {
  std::vector<uint8_t> before = test::read_file(path_);
  const std::string as_before = "; the table and its files are as before";
  test::FaultInjectingFileServices faults;
  faults.fail(Call::write, 39);
  EXPECT_EQ(vellum_write(&table_), kRecordWriteFailed);
  EXPECT_EQ(faults.output(), " Unable to write file rc = 039");
  EXPECT_EQ(vellum_whaterror(&table_), "Writing record 5 of " + path_ + " failed (code 718)" + as_before);
  EXPECT_EQ(table_.record_count(), 4u);
  EXPECT_EQ(test::read_file(path_), before);

  faults.clear_output();
  faults.limit_transfer(Call::write, 5);
  EXPECT_EQ(vellum_write(&table_), kShortRecordWrite);
  EXPECT_EQ(faults.output(), "Written record size does not match");
  EXPECT_EQ(table_.record_count(), 4u);
  EXPECT_EQ(test::read_file(path_), before);  // the part written over the marker is taken back

  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  faults.fail(Call::write, 39);
  EXPECT_EQ(vellum_update(&table_), kRecordWriteFailed);
  EXPECT_EQ(vellum_whaterror(&table_), "Writing record 1 of " + path_ + " failed (code 718)" + as_before);
  EXPECT_EQ(test::read_file(path_), before);
}

// The record goes through, then the end marker behind it (in the same
// write) or the header fails: the record is taken back and the count stays.
// Also right after an append that kept the change lock, where the bytes
// replaced are the ones that append wrote, not read from the file.
TEST_F(Records, EndMarkerAndHeaderFailuresTakeTheRecordBack) {
  struct Case {
    bool marker;  // the record's write stops short of the marker; else the header's write fails
    int code;
    const char* printed;
    const char* what;
  };
  for (bool after_an_append : {false, true}) {
    for (const Case& c : {Case{true, kEndMarkerWriteFailed, "Unable to write eof marker.  dos err = 39 .",
                               "the end-of-file marker"},
                          Case{false, kHeaderWriteFailed, "Unable to write record.  dos err = 39 .", "the header"}}) {
      if (after_an_append) {
        ASSERT_EQ(vellum_write(&table_), 0);
      }
      const uint32_t count = table_.record_count();
      std::vector<uint8_t> before = test::read_file(path_);
      test::FaultInjectingFileServices faults;
      if (c.marker) {
        faults.limit_transfer(Call::write, table_.record_length());
      } else {
        faults.fail(Call::write, 39, 2);
      }
      EXPECT_EQ(vellum_write(&table_), c.code);
      EXPECT_EQ(faults.output(), c.printed);
      EXPECT_EQ(vellum_whaterror(&table_), "Writing " + std::string(c.what) + " of " + path_ + " failed (code " +
                                               std::to_string(c.code) + "); the table and its files are as before");
      EXPECT_EQ(table_.record_count(), count);
      EXPECT_EQ(test::read_file(path_), before) << (after_an_append ? "after an append" : "");
    }
  }
  const uint32_t count = table_.record_count();
  ASSERT_EQ(vellum_write(&table_), 0);  // nothing left behind in memory either
  EXPECT_EQ(table_.record_count(), count + 1);
}

// Opening a table closes the one the object had open. When that one was
// changed and its header can't be written, the open fails and says so.
TEST_F(Records, AnOpenOverAChangedTableReportsItsHeaderWrite) {
  ASSERT_EQ(vellum_write(&table_), 0);
  test::FaultInjectingFileServices faults;
  faults.fail(Call::write, 39);
  EXPECT_EQ(vellum_open(&table_, path_.c_str()), kHeaderWriteFailed);
  EXPECT_EQ(vellum_whaterror(&table_),
            "Writing the header of " + path_ + " failed (code " + std::to_string(kHeaderWriteFailed) + ")");
  faults.clear_faults();
  EXPECT_EQ(vellum_open(&table_, path_.c_str()), 0);
  EXPECT_EQ(table_.record_count(), 5u);
}

struct FilterCase {
  const char* name;
  std::vector<FilterCondition> conditions;
  std::vector<int> passing;  // record numbers that pass
};

class Filter : public Records, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(Filter, SelectsTheRecords) {
  set_record_filter(table_, GetParam().conditions);
  std::vector<int> passing;
  ASSERT_EQ(seek_record(table_, 1), 0);
  for (int n = 1; n <= 4; ++n) {
    table_.current_record = n;
    int rc = read_record(table_);
    ASSERT_TRUE(rc == 0 || rc == kFilteredOut);
    if (rc == 0) passing.push_back(n);
  }
  EXPECT_EQ(passing, GetParam().passing);
}

using FC = FilterCondition;
INSTANTIATE_TEST_SUITE_P(
    Cases, Filter,
    ::testing::Values(
        FilterCase{"TrailingBlanksIgnored", {{FC::field, "ID", FC::equal, FC::quoted, "'SMITH'"}}, {1}},
        FilterCase{"Numeric", {{FC::field, "AMOUNT", FC::greater, FC::text, "5"}}, {1, 3}},
        FilterCase{"And",
                   {{FC::field, "AMOUNT", FC::greater, FC::text, "5", '&'},
                    {FC::field, "ID", FC::not_equal, FC::quoted, "'BROWN'"}},
                   {1}},
        FilterCase{"Or",
                   {{FC::field, "AMOUNT", FC::less, FC::text, "0", '|'},
                    {FC::field, "ID", FC::equal, FC::quoted, "'JONES'"}},
                   {2, 4}},
        FilterCase{"UnknownFieldIsFalse", {{FC::field, "NOPE", FC::equal, FC::text, "x"}}, {}},
        FilterCase{"LiteralOnLeft", {{FC::quoted, "'JONES'", FC::less_equal, FC::field, "ID"}},
                   {1, 2, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Records, TheClassIgnoresTheFilter) {
  set_record_filter(table_, {{FC::field, "ID", FC::equal, FC::quoted, "'NOBODY'"}});
  ASSERT_EQ(vellum_go_to(&table_, 2), 0);
  EXPECT_EQ(id(), "JONES");
  set_record_filter(table_, {});
  EXPECT_EQ(table_.filter_on, 0);
}

TEST_F(Records, TraceLinesNameTheMethodAndItsSource) {
  test::FaultInjectingFileServices faults;
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  EXPECT_EQ(faults.output(), "");
  SOM_TraceLevel = 1;
  vellum_go_to(&table_, 1);
  vellum_whaterror(&table_);
  SOM_TraceLevel = 0;
  const std::string& out = faults.output();
  EXPECT_EQ(out.rfind("\"navigation.cc\": ", 0), 0u) << out;
  EXPECT_NE(out.find(":\tIn vellum:go_to \n"), std::string::npos) << out;
  EXPECT_NE(out.find(":\tIn vellum:whaterror \n"), std::string::npos) << out;
}

}  // namespace
}  // namespace quillbox
