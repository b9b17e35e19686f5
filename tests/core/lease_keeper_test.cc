// A table keeps its turn between calls (a lease): other handles, in this
// process or another, still get theirs, and a reader serving records from
// its lease still sees a record another process locked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "core/change_lock.h"
#include "support/child_process.h"
#include "support/field_bytes.h"
#include "support/indexed_table.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

using test::start_child;
using test::wait_for;

constexpr int kSeeds = 5;

// Another process that locks record `n` of the table at `path` and holds
// the lock until release(), which gives the child's exit status.
class RecordLocker {
 public:
  RecordLocker(const std::string& path, int32_t n) {
    if (pipe(to_child_) != 0 || pipe(to_parent_) != 0) return;
    child_ = start_child([&] {
      vellumData* table = open_table(path.c_str());
      if (table == nullptr || vellum_go_to(table, n) != 0 || lock_record(*table) != 0) return 10;
      char ready = 'L';
      if (write(to_parent_[1], &ready, 1) != 1 || read(to_child_[0], &ready, 1) != 1) return 11;
      close_all_tables();
      return 0;
    });
  }
  ~RecordLocker() {
    for (int fd : {to_child_[0], to_child_[1], to_parent_[0], to_parent_[1]}) close(fd);
  }
  // Whether the child holds the lock by now; no wait.
  bool locked() {
    struct pollfd ready = {to_parent_[0], POLLIN, 0};
    char byte = 0;
    return poll(&ready, 1, 0) == 1 && read(to_parent_[0], &byte, 1) == 1;
  }
  int release() {
    char go = 'G';
    if (write(to_child_[1], &go, 1) != 1) return -1;
    return wait_for(child_);
  }

 private:
  int to_child_[2] = {-1, -1}, to_parent_[2] = {-1, -1};
  pid_t child_ = -1;
};

class Lease : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.path("leased.dbf");
    ASSERT_NO_FATAL_FAILURE(test::create_names_and_groups_table(path_, 20, 6, kMemoLayoutBlocks));
    vellumData table;
    ASSERT_EQ(vellum_open(&table, path_.c_str()), 0);
    for (int i = 1; i <= kSeeds; ++i) ASSERT_EQ(append(table, "SEED" + std::to_string(i)), 0);
    ASSERT_EQ(vellum_close(&table), 0);
  }
  void TearDown() override { change_lock_timeout = saved_timeout_; }

  static int append(vellumData& table, const std::string& name) {
    vellum_setfld(&table, "NAME", name.c_str());
    vellum_setfld(&table, "GRP", "1");
    vellum_setfld(&table, "NOTE", ("note of " + name).c_str());
    return vellum_write(&table);
  }

  // A table of NAME C(10) alone, seeded as the fixture's: with no memo field
  // its records come from the read-ahead window (memo texts are read with
  // their record, one at a time). Its times are let age past the stamp's
  // step, within which a file is read a record at a time.
  std::string plain_table() {
    test::TableSpec spec;
    spec.fields = {{"NAME", 'C', 10}};
    for (int i = 1; i <= kSeeds; ++i) spec.records.push_back(test::record(spec, {"SEED" + std::to_string(i)}));
    const std::string path = dir_.path("plain.dbf");
    test::write_table(path, spec);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return path;
  }

  test::TempDir dir_{"/dev/shm"};
  std::string path_;
  uint32_t saved_timeout_ = change_lock_timeout;
};

// The process's own objects never wait for each other's leases: a lock one
// keeps between calls is let go when another wants it, with no wait at all.
TEST_F(Lease, AnotherObjectOfTheProcessTakesTheLockAtOnce) {
  change_lock_timeout = 0;
  vellumData first, second;
  ASSERT_EQ(vellum_open(&first, path_.c_str()), 0);
  ASSERT_EQ(append(first, "FIRST"), 0);  // keeps the exclusive lock
  ASSERT_EQ(vellum_open(&second, path_.c_str()), 0) << vellum_whaterror(&second);
  ASSERT_EQ(vellum_read(&second), 0);  // keeps a shared one
  ASSERT_EQ(append(first, "FIRST-AGAIN"), 0) << vellum_whaterror(&first);
  ASSERT_EQ(append(second, "SECOND"), 0) << vellum_whaterror(&second);
  // Each sees the other's records.
  ASSERT_EQ(vellum_go_to(&first, kSeeds + 3), 0);
  EXPECT_EQ(test::field_text(first, "NAME"), "SECOND");
  ASSERT_EQ(vellum_go_to(&second, kSeeds + 2), 0);
  EXPECT_EQ(test::field_text(second, "NAME"), "FIRST-AGAIN");
  EXPECT_EQ(vellum_close(&first), 0);
  EXPECT_EQ(vellum_close(&second), 0);
}

// A record lock takes the change lock without reading anything again; a
// change that follows while the table keeps that lock still reads again what
// another writer changed before it.
TEST_F(Lease, AChangeAfterARecordLockReadsAgainWhatAnotherWriterChanged) {
  vellumData first, second;
  ASSERT_EQ(vellum_open(&first, path_.c_str()), 0);
  ASSERT_EQ(vellum_open(&second, path_.c_str()), 0);
  ASSERT_EQ(vellum_go_to(&first, 1), 0);
  ASSERT_EQ(append(second, "SECOND"), 0);
  ASSERT_EQ(lock_record(first), 0);
  ASSERT_EQ(append(first, "FIRST"), 0) << vellum_whaterror(&first);
  unlock_record(first);
  ASSERT_EQ(vellum_go_to(&first, kSeeds + 1), 0);
  EXPECT_EQ(test::field_text(first, "NAME"), "SECOND");
  ASSERT_EQ(vellum_go_to(&first, kSeeds + 2), 0);
  EXPECT_EQ(test::field_text(first, "NAME"), "FIRST");
  EXPECT_EQ(vellum_close(&first), 0);
  EXPECT_EQ(vellum_close(&second), 0);
  CheckSummary check = check_table(path_.c_str());
  EXPECT_TRUE(check.findings.empty()) << check.findings.front().place << ": " << check.findings.front().problem;
}

// A process that changed or read the table and then went idle holds it no
// longer: another process's change gets in while it still waits.
TEST_F(Lease, AnIdleHolderLetsAnotherProcessIn) {
  int to_parent[2];
  ASSERT_EQ(pipe(to_parent), 0);
  vellumData table;
  ASSERT_EQ(vellum_open(&table, path_.c_str()), 0);
  for (bool change : {true, false}) {
    if (change) {
      ASSERT_EQ(append(table, "PARENT"), 0);
    } else {
      ASSERT_EQ(vellum_go_to(&table, 1), 0);
    }
    pid_t child = start_child([&] {
      vellumData other;
      std::string name = change ? "CHILD-AFTER-CHANGE" : "CHILD-AFTER-READ";
      int rc = vellum_open(&other, path_.c_str()) != 0 ? 10 : append(other, name) != 0 ? 11 : 0;
      char done = 'D';
      if (write(to_parent[1], &done, 1) != 1) return 12;
      return rc != 0 ? rc : vellum_close(&other) == 0 ? 0 : 13;
    });
    // The parent is idle until the child has appended.
    char done = 0;
    ASSERT_EQ(read(to_parent[0], &done, 1), 1) << (change ? "after a change" : "after a read");
    EXPECT_EQ(wait_for(child), 0);
  }
  ASSERT_EQ(vellum_go_to(&table, kSeeds + 3), 0);
  EXPECT_EQ(test::field_text(table, "NAME"), "CHILD-AFTER-READ");
  EXPECT_EQ(vellum_close(&table), 0);
  close(to_parent[0]);
  close(to_parent[1]);
}

// A reader whose window holds every record, read under its lease, is
// refused a record another process locked afterwards: the lock waits for the
// lease (the reader keeps using it meanwhile), and the reader looks at the
// file once its lease is gone.
TEST_F(Lease, AReaderSeesARecordLockedAfterItReadTheWindow) {
  const std::string path = plain_table();
  vellumData reader;
  ASSERT_EQ(vellum_open(&reader, path.c_str()), 0);
  ASSERT_EQ(vellum_read(&reader), 0);  // the window: all records
  RecordLocker locker(path, 3);
  while (!locker.locked()) {
    reader.current_record = 0;
    ASSERT_EQ(vellum_read(&reader), 0);
  }
  EXPECT_EQ(vellum_read(&reader), 0);
  EXPECT_EQ(test::field_text(reader, "NAME"), "SEED2");
  EXPECT_NE(vellum_read(&reader), 0);
  EXPECT_EQ(reader.current_record, 2);
  EXPECT_EQ(locker.release(), 0);
  EXPECT_EQ(vellum_read(&reader), 0);
  EXPECT_EQ(test::field_text(reader, "NAME"), "SEED3");
  EXPECT_EQ(vellum_close(&reader), 0);
}

// A writer that keeps its turn knows no other handle locks a record, and
// reads and rewrites records without a look for locks. A record lock taken
// by another process while the writer keeps rewriting (the lock waits for
// the lease) still refuses the rewrite and the read; the refused rewrite
// changed nothing, and the table stays writable.
TEST_F(Lease, AWriterIsRefusedARecordLockedWhileItKeptItsTurn) {
  const std::string path = plain_table();
  vellumData writer;
  ASSERT_EQ(vellum_open(&writer, path.c_str()), 0);
  ASSERT_EQ(vellum_go_to(&writer, 2), 0);
  ASSERT_EQ(vellum_update(&writer), 0);  // keeps the exclusive lock
  RecordLocker locker(path, 3);
  while (!locker.locked()) {
    ASSERT_EQ(vellum_go_to(&writer, 2), 0);
    ASSERT_EQ(vellum_update(&writer), 0);
  }
  writer.current_record = 3;
  EXPECT_NE(vellum_update(&writer), 0);
  EXPECT_NE(vellum_go_to(&writer, 3), 0);
  ASSERT_EQ(vellum_go_to(&writer, 2), 0);
  EXPECT_EQ(vellum_update(&writer), 0) << vellum_whaterror(&writer);  // a record nobody locked
  EXPECT_EQ(locker.release(), 0);
  ASSERT_EQ(vellum_go_to(&writer, 3), 0);
  EXPECT_EQ(vellum_update(&writer), 0);
  EXPECT_EQ(vellum_close(&writer), 0);
}

// A program that locks a record without taking turns: a writer keeping its
// lease and rewriting that record over and over is refused within a lease
// period (it looks for record locks again each time the keeper lets the
// lease run on), not only once it goes idle.
TEST_F(Lease, AWriterKeepingItsLeaseSeesALocklessRecordLockSoon) {
  const std::string path = plain_table();
  vellumData writer;
  ASSERT_EQ(vellum_open(&writer, path.c_str()), 0);
  ASSERT_EQ(vellum_go_to(&writer, 2), 0);
  ASSERT_EQ(vellum_update(&writer), 0);
  ASSERT_EQ(vellum_update(&writer), 0);
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = writer.data_offset + off_t{writer.record_length()};
  lock.l_len = writer.record_length();
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int rc = 0;
  while (rc == 0 && std::chrono::steady_clock::now() < give_up) rc = vellum_update(&writer);
  EXPECT_NE(rc, 0);
  ::close(fd);
  EXPECT_EQ(vellum_close(&writer), 0);
}

// A program that takes no locks changes a record in a window a reader keeps
// serving under its lease: the reader, reading it over and over, sees the
// change within a lease period (the keeper starts a new window generation
// each time it lets a lease run on), not only once it goes idle.
TEST_F(Lease, AReaderKeepingItsLeaseSeesALocklessChangeSoon) {
  const std::string path = plain_table();
  vellumData reader;
  ASSERT_EQ(vellum_open(&reader, path.c_str()), 0);
  ASSERT_EQ(vellum_read(&reader), 0);
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const off_t record2 = reader.data_offset + off_t{reader.record_length()} + 1;
  ASSERT_EQ(pwrite(fd, "CHANGED   ", 10, record2), 10);
  ::close(fd);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::string name;
  while (name != "CHANGED" && std::chrono::steady_clock::now() < give_up) {
    reader.current_record = 1;
    ASSERT_EQ(vellum_read(&reader), 0);
    name = test::field_text(reader, "NAME");
  }
  EXPECT_EQ(name, "CHANGED");
  EXPECT_EQ(vellum_close(&reader), 0);
}

// A reader scanning the table over and over does not shut a writer of
// another process out: its leases end, and it takes none for a while after.
TEST_F(Lease, AScanningReaderLetsAWriterOfAnotherProcessIn) {
  constexpr int kAppends = 200;
  pid_t child = start_child([&] {
    vellumData writer;
    if (vellum_open(&writer, path_.c_str()) != 0) return 10;
    for (int i = 0; i < kAppends; ++i) {
      if (append(writer, "W" + std::to_string(i)) != 0) return 11;
    }
    return vellum_close(&writer) == 0 ? 0 : 12;
  });
  vellumData reader;
  ASSERT_EQ(vellum_open(&reader, path_.c_str()), 0);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    reader.current_record = 0;
    while (vellum_read(&reader) == 0) {
    }
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  reader.current_record = 0;
  int records = 0;
  while (vellum_read(&reader) == 0) ++records;
  EXPECT_EQ(records, kSeeds + kAppends);
  EXPECT_EQ(vellum_close(&reader), 0);
}

}  // namespace
}  // namespace quillbox
