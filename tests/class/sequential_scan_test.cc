// What `read` hands out, by default and in a sequential scan: by default a
// record as the file holds it when read is called, a record another process
// locks refused; in a sequential scan, records as the last fill of the
// read-ahead buffer found them, a record locked at that moment refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

// NAME C(96): 97-byte records, so 64 KB hold 675 of them.
constexpr int kRecords = 2000;

std::string name_of(int n) { return "NAME" + std::to_string(n); }

// A child process that holds an exclusive lock on one record's bytes until
// it is let go; the lock is in place when the constructor returns.
class LockingProcess {
 public:
  LockingProcess(const std::string& path, off_t offset, off_t length) {
    int locked[2];
    if (pipe(locked) != 0 || pipe(release_) != 0) ADD_FAILURE() << "no pipe";
    child_ = fork();
    if (child_ == 0) {
      int fd = ::open(path.c_str(), O_RDWR);
      struct flock lock = {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      lock.l_start = offset;
      lock.l_len = length;
      char done = fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
      if (::write(locked[1], &done, 1) != 1 || ::read(release_[0], &done, 1) != 1) _exit(1);
      _exit(0);
    }
    char answer = 'n';
    EXPECT_EQ(::read(locked[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    ::close(locked[0]);
    ::close(locked[1]);
  }
  ~LockingProcess() {
    if (::write(release_[1], "x", 1) != 1) ADD_FAILURE() << "child not let go";
    int status = 0;
    waitpid(child_, &status, 0);
    ::close(release_[0]);
    ::close(release_[1]);
  }

 private:
  pid_t child_ = -1;
  int release_[2] = {-1, -1};
};

class Scan : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.path("t.dbf");
    test::TableSpec spec;
    spec.fields = {{"NAME", 'C', 96}};
    for (int n = 1; n <= kRecords; ++n) spec.records.push_back(test::record(spec, {name_of(n)}));
    test::write_table(path_, spec);
    ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
    ASSERT_EQ(vellum_open(&other_, path_.c_str()), 0);
  }
  void TearDown() override {
    vellum_close(&table_);
    vellum_close(&other_);
  }

  std::string name() {
    char value[128];
    EXPECT_EQ(vellum_getfld(&table_, "NAME", value), 0);
    std::string text(value);
    return text.substr(0, text.find(' '));
  }
  // Another object changes record n on disk.
  void rename(int n, const std::string& name) {
    ASSERT_EQ(vellum_go_to(&other_, n), 0);
    ASSERT_EQ(vellum_setfld(&other_, "NAME", name.c_str()), 0);
    ASSERT_EQ(vellum_update(&other_), 0);
  }
  off_t offset_of(int n) const { return table_.data_offset + off_t{n - 1} * table_.record_length(); }

  test::TempDir dir_;
  std::string path_;
  vellumData table_;
  vellumData other_;
};

TEST_F(Scan, EveryRecordComesInOrderAcrossManyFills) {
  for (bool scan : {false, true}) {
    set_sequential_scan(table_, scan);
    ASSERT_EQ(vellum_go_to(&table_, 1), 0);
    ASSERT_EQ(name(), name_of(1));
    for (int n = 2; n <= kRecords; ++n) {
      ASSERT_EQ(vellum_read(&table_), 0) << n;
      ASSERT_EQ(name(), name_of(n)) << "scan " << scan;
    }
    EXPECT_EQ(vellum_read(&table_), 1);
    EXPECT_STREQ(vellum_whaterror(&table_), "end of file");
  }
}

TEST_F(Scan, ByDefaultARecordIsAsTheFileHoldsItWhenReadIsCalled) {
  ASSERT_EQ(vellum_read(&table_), 0);
  rename(2, "CHANGED");
  ASSERT_EQ(vellum_read(&table_), 0);
  EXPECT_EQ(name(), "CHANGED");

  LockingProcess lock(path_, offset_of(3), table_.record_length());
  EXPECT_EQ(vellum_read(&table_), 1);
  EXPECT_EQ(table_.current_record, 2) << "stays on the record before";
}

TEST_F(Scan, ASequentialScanHandsOutRecordsAsTheFillFoundThem) {
  set_sequential_scan(table_, true);
  ASSERT_EQ(vellum_read(&table_), 0);  // fills the buffer with records 1 to 675
  rename(2, "CHANGED");
  {
    LockingProcess lock(path_, offset_of(3), table_.record_length());
    ASSERT_EQ(vellum_read(&table_), 0);
    EXPECT_EQ(name(), name_of(2)) << "as the fill found it";
    ASSERT_EQ(vellum_read(&table_), 0) << "not locked when the buffer was filled";

    // go_to empties the buffer: the next fill finds both.
    ASSERT_EQ(vellum_go_to(&table_, 1), 0);
    ASSERT_EQ(vellum_read(&table_), 0);
    EXPECT_EQ(name(), "CHANGED");
    EXPECT_EQ(vellum_read(&table_), 1) << "locked when the buffer was filled";
    EXPECT_EQ(table_.current_record, 2);
  }
  // The records around the lock came one at a time; the buffer fills again
  // behind them.
  ASSERT_EQ(vellum_read(&table_), 0);
  EXPECT_EQ(name(), name_of(3));
  for (int n = 4; n <= 700; ++n) ASSERT_EQ(vellum_read(&table_), 0);
  EXPECT_EQ(name(), name_of(700));
}

TEST_F(Scan, ItsOwnChangesAreReadAgain) {
  set_sequential_scan(table_, true);
  ASSERT_EQ(vellum_read(&table_), 0);
  ASSERT_EQ(vellum_setfld(&table_, "NAME", "MINE"), 0);
  ASSERT_EQ(vellum_update(&table_), 0);
  rename(2, "THEIRS");
  ASSERT_EQ(vellum_read(&table_), 0);
  EXPECT_EQ(name(), "THEIRS") << "the update emptied the buffer";
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  EXPECT_EQ(name(), "MINE");
}

}  // namespace
}  // namespace quillbox
