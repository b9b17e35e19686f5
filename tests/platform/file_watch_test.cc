#include "platform/file_watch.h"

#include <string>

#include <time.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quillbox {
namespace {

// File services whose file times move only when a file is touched, as on a
// file system whose times advance in coarse ticks, for two writes made
// within one tick.
class FrozenTimes final : public FileServices {
 public:
  FrozenTimes() : real_(file_services()) { install_file_services(this); }
  ~FrozenTimes() override { install_file_services(&real_); }
  // The file times every stamp shows from now on, until a touch moves them.
  void set_times(int64_t ns) { ticks_ = ns; }

  uint32_t open(const char* name, uint32_t flags, uint32_t mode, FileHandle* h, uint32_t* action) override {
    return real_.open(name, flags, mode, h, action);
  }
  uint32_t read(FileHandle h, void* b, uint32_t n, uint32_t* got) override { return real_.read(h, b, n, got); }
  uint32_t read_owned(FileHandle h, void* b, uint32_t n, uint32_t* got) override {
    return real_.read_owned(h, b, n, got);
  }
  uint32_t write(FileHandle h, const void* b, uint32_t n, uint32_t* put) override {
    return real_.write(h, b, n, put);
  }
  uint32_t write_owned(FileHandle h, const void* b, uint32_t n, uint32_t* put) override {
    return real_.write_owned(h, b, n, put);
  }
  uint32_t reset_buffer(FileHandle h) override { return real_.reset_buffer(h); }
  uint32_t set_file_ptr(FileHandle h, int64_t d, SeekOrigin o, uint64_t* p) override {
    return real_.set_file_ptr(h, d, o, p);
  }
  uint32_t set_file_size(FileHandle h, uint64_t size) override { return real_.set_file_size(h, size); }
  bool locked_by_other(FileHandle h, LockRange range) override { return real_.locked_by_other(h, range); }
  uint32_t set_file_locks(FileHandle h, LockRange u, LockRange l, uint32_t t, uint32_t f) override {
    return real_.set_file_locks(h, u, l, t, f);
  }
  uint32_t close(FileHandle h) override { return real_.close(h); }
  uint32_t remove(const char* name) override { return real_.remove(name); }
  uint32_t stamp(FileHandle h, FileStamp* stamp) override {
    uint32_t rc = real_.stamp(h, stamp);
    stamp->modified_ns = stamp->changed_ns = ticks_;
    return rc;
  }
  uint64_t writes_made(FileHandle h) override { return real_.writes_made(h); }
  uint32_t touch(FileHandle h, TouchTimes times) override {
    ++ticks_;
    return real_.touch(h, times);
  }
  LocalDate local_date() override { return real_.local_date(); }
  void print(std::string_view text) override { real_.print(text); }

 private:
  FileServices& real_;
  int64_t ticks_ = 1'000'000'000;
};

FileHandle open_file(const std::string& path) {
  FileHandle handle = 0;
  uint32_t action = 0;
  EXPECT_EQ(DosOpen(path.c_str(), kExistsOpen, kAccessReadWrite | kDenyNone, &handle, &action), kOk);
  return handle;
}

void write_first_byte(FileHandle h, char byte) {
  uint64_t position = 0;
  uint32_t written = 0;
  ASSERT_EQ(DosSetFilePtr(h, 0, SeekOrigin::begin, &position), kOk);
  ASSERT_EQ(DosWrite(h, &byte, 1, &written), kOk);
}

TEST(FileWatch, AWriteThatLeavesSizeAndTimesAsTheyWereShowsOnceSettled) {
  test::TempDir dir;
  dir.write("file", "AAAA");
  FrozenTimes times;
  FileHandle mine = open_file(dir.path("file")), theirs = open_file(dir.path("file"));
  FileWatch my_watch, their_watch;
  EXPECT_TRUE(my_watch.changed(mine));  // nothing known before a look
  my_watch.look(mine);
  their_watch.look(theirs);

  // A settle with nothing written touches nothing.
  their_watch.settle(theirs);
  EXPECT_FALSE(my_watch.changed(mine));

  write_first_byte(theirs, 'B');
  EXPECT_FALSE(my_watch.changed(mine));  // within one tick the stamp stays
  their_watch.settle(theirs);
  EXPECT_TRUE(my_watch.changed(mine));

  // Each side's look takes the file as the other left it.
  my_watch.look(mine);
  EXPECT_FALSE(their_watch.changed(theirs));
  write_first_byte(mine, 'C');
  my_watch.settle(mine);
  EXPECT_TRUE(their_watch.changed(theirs));
  EXPECT_FALSE(my_watch.changed(mine));
  DosClose(mine);
  DosClose(theirs);
}

// A change made within one step of a file's times may leave them as they
// were: a watch tells whether the times it saw lie that close to the clock.
// Times in whole seconds (FAT) make the step two seconds.
TEST(FileWatch, TimesWithinOneStepOfTheClockAreARecentChange) {
  test::TempDir dir;
  dir.write("file", "AAAA");
  FrozenTimes times;
  FileHandle h = open_file(dir.path("file"));
  FileWatch watch;
  EXPECT_TRUE(watch.saw_recent_change());  // nothing known before a look
  struct timespec clock = {};
  clock_gettime(CLOCK_REALTIME, &clock);
  const int64_t second = 1'000'000'000, now = clock.tv_sec * second + clock.tv_nsec;
  const struct {
    const char* name;
    int64_t times;
    bool recent;
  } cases[] = {
      {"5 ms ago", (now - 5'000'000) | 1, true},
      {"100 ms ago", (now - 100'000'000) | 1, false},
      {"ahead of the clock", (now + second) | 1, true},
      {"a whole second 1-2 s ago", (clock.tv_sec - 1) * second, true},
      {"a whole second 3-4 s ago", (clock.tv_sec - 3) * second, false},
  };
  for (const auto& c : cases) {
    times.set_times(c.times);
    watch.look(h);
    EXPECT_EQ(watch.saw_recent_change(), c.recent) << c.name;
  }
  DosClose(h);
}

TEST(FileWatch, AGrownFileShowsWithoutASettle) {
  test::TempDir dir;
  dir.write("file", "AAAA");
  FileHandle mine = open_file(dir.path("file")), theirs = open_file(dir.path("file"));
  FileWatch my_watch;
  my_watch.look(mine);
  uint64_t position = 0;
  uint32_t written = 0;
  ASSERT_EQ(DosSetFilePtr(theirs, 0, SeekOrigin::end, &position), kOk);
  ASSERT_EQ(DosWrite(theirs, "more", 4, &written), kOk);
  EXPECT_TRUE(my_watch.changed(mine));
  DosClose(mine);
  DosClose(theirs);
}

}  // namespace
}  // namespace quillbox
