// The engine's read-only open: a table is read as after `open`, and nothing
// is ever written to its file, not even at close.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <quillbox/engine.h>

#include "class/methods.h"
#include "support/fixtures.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

// Checks that a table opened with open_table_read_only reads normally, refuses update and write,
// and leaves its file untouched, judged by the bytes and by the modification time fetched here. If
// stat fails, the time comes back as zero and cannot match the expected one. The last test opens
// the same object again for writing, to show that the read-only state ends with the table it
// belonged to.
struct timespec modified(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mtim;
}

TEST(ReadOnlyOpen, ReadsEverythingAndWritesNothing) {
  test::TempDir dir;
  std::string path = dir.copy_fixture("people3.dbf");
  // With the write permission gone, the open has to manage with read access.
  chmod(path.c_str(), 0444);
  std::vector<uint8_t> before = test::read_file(path);
  // Pretend the file is old, so any write would move its time forward.
  struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, path.c_str(), old_times, 0);

  vellumData table;
  ASSERT_EQ(open_table_read_only(table, path.c_str()), 0) << vellum_whaterror(&table);
  int records = 0;
  char value[64];
  while (vellum_read(&table) == 0) {
    ++records;
    ASSERT_EQ(vellum_getfld(&table, "NAME", value), 0);
  }
  EXPECT_EQ(records, 12);
  ASSERT_EQ(vellum_go_to(&table, 2), 0);
  ASSERT_EQ(vellum_setfld(&table, "NAME", "changed"), 0);  // the buffer only
  EXPECT_EQ(vellum_update(&table), 1);
  EXPECT_STREQ(vellum_whaterror(&table), "Table is open for reading only");
  EXPECT_EQ(vellum_write(&table), 1);
  close_table_read_only(table);
  EXPECT_FALSE(table.is_open());

  // Equal bytes alone would not reveal a header rewritten with the same content; the unchanged
  // time does.
  EXPECT_EQ(test::read_file(path), before);
  EXPECT_EQ(modified(path).tv_sec, 1000000000);
}

TEST(ReadOnlyOpen, MissingFileGivesTheSystemCode) {
  test::TempDir dir;
  vellumData table;
  EXPECT_EQ(open_table_read_only(table, dir.path("none.dbf").c_str()), 2);
  EXPECT_STREQ(vellum_whaterror(&table), "Error will opening file 2");
}

TEST(ReadOnlyOpen, OpenAfterwardsWritesAgain) {
  test::TempDir dir;
  test::TableSpec spec;
  spec.fields = {{"A", 'C', 3}};
  spec.records = {test::record(spec, {"abc"})};
  test::write_table(dir.path("t.dbf"), spec);
  vellumData table;
  ASSERT_EQ(open_table_read_only(table, dir.path("t.dbf").c_str()), 0);
  // The object is still open for reading at this point, so vellum_open must both replace that
  // table and drop the refusal to write.
  ASSERT_EQ(vellum_open(&table, dir.path("t.dbf").c_str()), 0);
  ASSERT_EQ(vellum_go_to(&table, 1), 0);
  EXPECT_EQ(vellum_update(&table), 0);
  vellum_close(&table);
}

}  // namespace
}  // namespace quillbox
