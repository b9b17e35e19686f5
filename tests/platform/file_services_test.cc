/*
 * Runs the file calls on real files in a temporary directory and judges them by return code,
 * handle position and the bytes left in the file. Small helpers join a move with a read or write,
 * so a test can name an offset and look at the result. Lock conflicts are staged with two handles
 * in this process and with a forked child that reports over pipes. Steps that would disturb the
 * test process, such as closing its standard streams, also run in a child, whose exit status
 * carries the verdict. The last test puts fault-injecting services behind the same calls.
 */
#include "platform/file_services.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <string>

#include <gtest/gtest.h>

#include "platform/messages.h"
#include "support/fault_injecting_file_services.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

using test::FaultInjectingFileServices;
using test::TempDir;
using Call = FaultInjectingFileServices::Call;

constexpr uint32_t kOpenExisting = kExistsOpen;
constexpr uint32_t kReadWrite = kAccessReadWrite | kDenyNone;

FileHandle open_file(const std::string& path, uint32_t flags = kOpenExisting,
                     uint32_t mode = kReadWrite) {
  FileHandle handle = 0;
  uint32_t action = 0;
  EXPECT_EQ(DosOpen(path.c_str(), flags, mode, &handle, &action), kOk) << path;
  return handle;
}

// Moves to the offset first and leaves the handle there when the read is refused, which the lock
// test relies on. The result is cut to the bytes read, so a short read gives a shorter string and
// a refused one an empty string.
std::string read_at(FileHandle h, uint32_t offset, uint32_t count, uint32_t* code) {
  uint64_t position = 0;
  EXPECT_EQ(DosSetFilePtr(h, offset, SeekOrigin::begin, &position), kOk);
  std::string bytes(count, '\0');
  uint32_t got = 0;
  *code = DosRead(h, bytes.data(), count, &got);
  bytes.resize(got);
  return bytes;
}

// Tells only whether the read was allowed: a range at or behind the end of the file also gives
// kOk, with no bytes.
uint32_t read_code(FileHandle h, uint32_t offset, uint32_t count) {
  uint32_t code = 0;
  read_at(h, offset, count, &code);
  return code;
}

uint32_t write_code(FileHandle h, uint32_t offset, std::string_view bytes) {
  uint64_t position = 0;
  EXPECT_EQ(DosSetFilePtr(h, offset, SeekOrigin::begin, &position), kOk);
  uint32_t written = 0;
  return DosWrite(h, bytes.data(), bytes.size(), &written);
}

uint32_t lock(FileHandle h, uint32_t offset, uint32_t length) {
  return DosSetFileLocks(h, {}, {offset, length}, 0, 0);
}

// Runs `body` in a forked child and gives its exit status (255 on a crash).
int in_child(const std::function<int()>& body) {
  pid_t child = fork();
  // _exit skips the exit handlers and buffered output inherited from the test process. A failed
  // EXPECT in the child does not reach the parent's result, so the body must return what matters,
  // in the low eight bits.
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// A child process that opens `path` and holds [offset, offset + length)
// locked until the object is released (or goes). held() tells whether it
// got the lock.
class ChildHoldingLock {
 public:
  // One pipe carries the child's answer, the other the order to let go. The constructor waits for
  // the answer, so when it returns the lock is either held or has failed. If a pipe cannot be
  // made, child_ stays 0 and held_ false.
  ChildHoldingLock(const std::string& path, uint32_t offset, uint32_t length) {
    if (pipe(locked_) != 0 || pipe(release_) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      FileHandle h = 0;
      uint32_t action = 0;
      char go = DosOpen(path.c_str(), kOpenExisting, kReadWrite, &h, &action) == kOk &&
                        lock(h, offset, length) == kOk
                    ? 'y'
                    : 'n';
      // The child sleeps in this read with the lock held. It has its own copy of the pipe's write
      // end, so closing the parent's end would not wake it; release() has to send a byte.
      if (::write(locked_[1], &go, 1) != 1 || ::read(release_[0], &go, 1) != 1) _exit(1);
      _exit(0);
    }
    char answer = 0;
    held_ = child_ > 0 && ::read(locked_[0], &answer, 1) == 1 && answer == 'y';
  }
  ~ChildHoldingLock() { release(); }
  bool held() const { return held_; }
  // Ends the child, whose exit releases the lock.
  void release() {
    if (child_ <= 0) return;
    if (::write(release_[1], "x", 1) != 1) kill(child_, SIGKILL);
    int status = 0;
    // Once the wait is over the child is gone and its lock with it, so a caller can test the range
    // at once.
    waitpid(child_, &status, 0);
    child_ = 0;
    for (int fd : {locked_[0], locked_[1], release_[0], release_[1]}) ::close(fd);
  }

 private:
  int locked_[2] = {-1, -1}, release_[2] = {-1, -1};
  pid_t child_ = 0;
  bool held_ = false;
};

struct OpenCase {
  bool exists;
  uint32_t flags;
  uint32_t code;
  uint32_t action;
  const char* content_after;
};

TEST(FileServicesTest, OpenActsOnExistsAndNewFlags) {
  const OpenCase cases[] = {
      {false, kExistsOpen, kFileNotFound, 0, nullptr},
      {false, kCreateIfNew | kExistsFail, kOk, kActionCreated, ""},
      {false, kCreateIfNew | kExistsOpen, kOk, kActionCreated, ""},
      {false, kCreateIfNew | kExistsReplace, kOk, kActionCreated, ""},
      {true, kExistsOpen, kOk, kActionOpened, "old"},
      {true, kCreateIfNew | kExistsFail, kFileExists, 0, "old"},
      {true, kCreateIfNew | kExistsOpen, kOk, kActionOpened, "old"},
      {true, kCreateIfNew | kExistsReplace, kOk, kActionReplaced, ""},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "exists " << c.exists << " flags " << c.flags);
    TempDir dir;
    std::string path = c.exists ? dir.write("t.dbf", "old") : dir.path("t.dbf");
    // The 99s show that a refused open sets both outputs to 0 itself.
    FileHandle handle = 99;
    uint32_t action = 99;
    EXPECT_EQ(DosOpen(path.c_str(), c.flags, kReadWrite | kWriteThrough, &handle, &action),
              c.code);
    EXPECT_EQ(action, c.action);
    if (c.code == kOk) {
      EXPECT_GE(handle, 3u);
      EXPECT_EQ(DosClose(handle), kOk);
    } else {
      EXPECT_EQ(handle, 0u);
    }
    if (c.content_after) {
      EXPECT_EQ(dir.read("t.dbf"), c.content_after);
    }
  }
}

TEST(FileServicesTest, OpenErrorsMapToClassicCodes) {
  TempDir dir;
  std::string file = dir.write("plain", "x");
  FileHandle h = 0;
  uint32_t action = 0;
  // A missing directory counts as file not found; a plain file used as a directory, as in the next
  // call, gives the path error.
  EXPECT_EQ(DosOpen(dir.path("no/such").c_str(), kOpenExisting, kReadWrite, &h, &action),
            kFileNotFound);
  EXPECT_EQ(DosOpen((file + "/below").c_str(), kOpenExisting, kReadWrite, &h, &action),
            kPathNotFound);
  // Read-only, because the system itself lets a directory be opened for reading; the refusal has
  // to come from the service.
  EXPECT_EQ(DosOpen(dir.path().c_str(), kOpenExisting, kAccessReadOnly, &h, &action),
            kAccessDenied);
  EXPECT_EQ(DosOpen(dir.path(std::string(300, 'n')).c_str(), kOpenExisting, kReadWrite, &h,
                    &action),
            kNameTooLong);
  EXPECT_EQ(DosOpen(file.c_str(), 0, kReadWrite, &h, &action), kInvalidParameter);
  EXPECT_EQ(DosOpen(file.c_str(), 0x0003, kReadWrite, &h, &action), kInvalidParameter);
  EXPECT_EQ(DosOpen(file.c_str(), kOpenExisting, 0x8002, &h, &action), kInvalidParameter);
  EXPECT_EQ(DosOpen(file.c_str(), kOpenExisting, 0x0003, &h, &action), kInvalidParameter);
  EXPECT_EQ(DosOpen(nullptr, kOpenExisting, kReadWrite, &h, &action), kInvalidParameter);
}

// fcntl can be asked directly, as the handle is the descriptor number. With the close-on-exec
// flag, a program started by exec does not inherit the file.
TEST(FileServicesTest, HandlesAreCloseOnExecAndWriteThroughIsSynchronous) {
  TempDir dir;
  std::string path = dir.write("t.dbf", "x");
  FileHandle cached = open_file(path, kOpenExisting, kReadWrite);
  FileHandle durable = open_file(path, kOpenExisting, kReadWrite | kNoCache | kWriteThrough);
  EXPECT_TRUE(fcntl(durable, F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(fcntl(cached, F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(fcntl(durable, F_GETFL) & O_DSYNC, O_DSYNC);
  EXPECT_EQ(fcntl(cached, F_GETFL) & O_DSYNC, 0);
  DosClose(cached);
  DosClose(durable);
}

TEST(FileServicesTest, ReadsWritesAndPositions) {
  TempDir dir;
  FileHandle h = open_file(dir.path("t.dbf"), kCreateIfNew, kReadWrite);
  uint32_t count = 0;
  uint64_t position = 0;
  ASSERT_EQ(DosWrite(h, "hello world", 11, &count), kOk);
  EXPECT_EQ(count, 11u);
  EXPECT_EQ(DosSetFilePtr(h, 0, SeekOrigin::current, &position), kOk);
  EXPECT_EQ(position, 11u);

  uint32_t code = 0;
  EXPECT_EQ(read_at(h, 6, 10, &code), "world");  // short read at the end
  EXPECT_EQ(code, kOk);
  // The last read left the handle at 11, so the next one finds nothing: the end shows in the
  // count, not in the code.
  char byte;
  EXPECT_EQ(DosRead(h, &byte, 1, &count), kOk);  // at the end
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(read_at(h, 50, 4, &code), "");  // behind the end
  EXPECT_EQ(code, kOk);

  EXPECT_EQ(DosSetFilePtr(h, 0, SeekOrigin::end, &position), kOk);
  EXPECT_EQ(position, 11u);
  // 11 - 3 = 8. The refused moves below would end at -1, at 8 - 9 = -1, at 11 - 12 = -1 and, for
  // INT64_MIN, far below zero.
  EXPECT_EQ(DosSetFilePtr(h, -3, SeekOrigin::current, &position), kOk);
  EXPECT_EQ(position, 8u);
  EXPECT_EQ(DosSetFilePtr(h, -1, SeekOrigin::begin, &position), kNegativeSeek);
  EXPECT_EQ(DosSetFilePtr(h, -9, SeekOrigin::current, &position), kNegativeSeek);
  EXPECT_EQ(DosSetFilePtr(h, -12, SeekOrigin::end, &position), kNegativeSeek);
  EXPECT_EQ(DosSetFilePtr(h, INT64_MIN, SeekOrigin::current, &position), kNegativeSeek);
  EXPECT_EQ(DosSetFilePtr(h, 0, SeekOrigin::current, &position), kOk);
  EXPECT_EQ(position, 8u);  // unchanged by the refused moves

  EXPECT_EQ(write_code(h, 13, "!"), kOk);  // a write behind the end leaves a gap of zeros
  EXPECT_EQ(DosClose(h), kOk);
  // Eleven bytes of text, zeros at 11 and 12, then the mark at 13. The length is given because the
  // literal would otherwise end at its first zero.
  EXPECT_EQ(dir.read("t.dbf"), std::string("hello world\0\0!", 14));
}

// A write from an offset in one call does and reports what a move and a
// write do (the default, taken by services that don't override it), in every
// case: the code, the bytes written, where the handle stands, the file.
TEST(FileServicesTest, AWriteFromAnOffsetIsAMoveAndAWrite) {
  struct Case {
    const char* name;
    uint32_t mode;
    int64_t offset;
    const char* bytes;
    bool owned;
    bool foreign_handle;
  } cases[] = {
      {"inside", kReadWrite, 2, "XY", false, false},
      {"owned, behind the end", kReadWrite, 8, "Z", true, false},
      {"nothing", kReadWrite, 4, "", false, false},
      {"negative offset", kReadWrite, -1, "X", false, false},
      {"read-only handle", kAccessReadOnly | kDenyNone, 3, "X", false, false},
      {"foreign handle", kReadWrite, 0, "X", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Outcome {
      uint32_t code, written;
      uint64_t position;
      std::string file;
    } outcome[2];
    // Pass 0 runs on the system services, pass 1 on the object built in default_way, which stands
    // behind file_services() until the pass ends. Each pass has a fresh file, so neither sees the
    // other's bytes.
    for (int way = 0; way < 2; ++way) {
      TempDir dir;
      std::optional<FaultInjectingFileServices> default_way;  // its write_from is the base class's
      if (way == 1) default_way.emplace();
      FileHandle h = open_file(dir.write("t.dbf", "abcdef"), kOpenExisting, c.mode);
      uint64_t position = 0;
      // Starts at 5, a place no move in the cases leads to, so a handle that stayed put can be
      // told from one that moved: XY written from 2 ends at 4.
      ASSERT_EQ(DosSetFilePtr(h, 5, SeekOrigin::begin, &position), kOk);
      Outcome& o = outcome[way];
      o.written = 99;
      o.code = file_services().write_from(c.foreign_handle ? FileHandle{123456} : h, c.offset, c.bytes,
                                          static_cast<uint32_t>(std::strlen(c.bytes)), c.owned, &o.written);
      EXPECT_EQ(DosSetFilePtr(h, 0, SeekOrigin::current, &o.position), kOk);
      DosClose(h);
      o.file = dir.read("t.dbf");
    }
    EXPECT_EQ(outcome[0].code, outcome[1].code);
    EXPECT_EQ(outcome[0].written, outcome[1].written);
    EXPECT_EQ(outcome[0].position, outcome[1].position);
    EXPECT_EQ(outcome[0].file, outcome[1].file);
  }
}

TEST(FileServicesTest, SetFileSizeCutsAndExtends) {
  TempDir dir;
  FileHandle h = open_file(dir.write("t.dbf", "abcdef"));
  EXPECT_EQ(DosSetFileSize(h, 2), kOk);
  EXPECT_EQ(dir.read("t.dbf"), "ab");
  // The bytes cut off do not come back: growing again gives zeros. UINT64_MAX below does not fit a
  // signed file offset.
  EXPECT_EQ(DosSetFileSize(h, 4), kOk);
  EXPECT_EQ(dir.read("t.dbf"), std::string("ab\0\0", 4));
  EXPECT_EQ(DosSetFileSize(h, UINT64_MAX), kInvalidParameter);
  DosClose(h);
}

TEST(FileServicesTest, ReadOnlyHandleRefusesChanges) {
  TempDir dir;
  FileHandle h = open_file(dir.write("t.dbf", "abc"), kOpenExisting, kAccessReadOnly);
  uint32_t code = 0;
  EXPECT_EQ(read_at(h, 0, 3, &code), "abc");
  EXPECT_EQ(write_code(h, 0, "x"), kAccessDenied);
  EXPECT_EQ(DosSetFileSize(h, 0), kAccessDenied);
  DosClose(h);
  EXPECT_EQ(dir.read("t.dbf"), "abc");
}

TEST(FileServicesTest, ForeignHandlesAreRefusedWithoutTouchingThem) {
  TempDir dir;
  // Closed at once and with no other open before the loop, since the system could hand out the
  // same number again.
  FileHandle closed = open_file(dir.write("t.dbf", "abc"));
  ASSERT_EQ(DosClose(closed), kOk);
  // 0, 1 and 2 are normally live descriptors, but DosOpen did not give them out, so a handle must
  // be refused for where it came from and not just for being dead.
  for (FileHandle h : {FileHandle{0}, FileHandle{1}, FileHandle{2}, closed,
                       FileHandle{123456}, FileHandle{0xFFFFFFFF}}) {
    SCOPED_TRACE(h);
    char buffer[4] = {};
    uint32_t count = 7;
    uint64_t position = 7;
    EXPECT_EQ(DosRead(h, buffer, 4, &count), kInvalidHandle);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DosWrite(h, "oops", 4, &count), kInvalidHandle);
    EXPECT_EQ(DosSetFilePtr(h, 0, SeekOrigin::end, &position), kInvalidHandle);
    EXPECT_EQ(DosSetFileSize(h, 0), kInvalidHandle);
    EXPECT_EQ(lock(h, 0, 1), kInvalidHandle);
    EXPECT_EQ(DosClose(h), kInvalidHandle);
  }
  EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1);  // still open
}

TEST(FileServicesTest, HandlesStayAboveStandardStreamsEvenWhenTheyAreClosed) {
  TempDir dir;
  std::string path = dir.write("t.dbf", "abc");
  // Run in a child, since the test's own output needs the streams. The return value tells which
  // step failed.
  int status = in_child([&] {
    ::close(STDIN_FILENO);
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
    FileHandle a = 0, b = 0;
    uint32_t action = 0;
    if (DosOpen(path.c_str(), kOpenExisting, kReadWrite, &a, &action) != kOk) return 1;
    if (DosOpen(dir.path("new").c_str(), kCreateIfNew, kReadWrite, &b, &action) != kOk)
      return 2;
    // With 0 to 2 free, a plain open would return 0 first, and text meant for a standard stream
    // could then land in a data file.
    if (a < 3 || b < 3) return 3;
    if (fcntl(0, F_GETFD) != -1 || fcntl(1, F_GETFD) != -1) return 4;  // low ones closed again
    file_services().print("nobody listens");
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(FileServicesTest, PrintWritesTheTextUnchangedAndSurvivesABrokenPipe) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  int status = in_child([&] {
    dup2(pipe_ends[1], STDOUT_FILENO);
    // The %d must come out as it is: the text is not taken as a format.
    file_services().print("rc = %d\nno line end");
    return 0;
  });
  ::close(pipe_ends[1]);
  EXPECT_EQ(status, 0);
  char text[64] = {};
  // 7 characters, a line end and 11 more make 19. The parent has closed its write end, so this
  // read would return 0 and not hang if the child had printed nothing.
  EXPECT_EQ(::read(pipe_ends[0], text, sizeof text), 19);
  EXPECT_STREQ(text, "rc = %d\nno line end");
  ::close(pipe_ends[0]);

  ASSERT_EQ(pipe(pipe_ends), 0);
  ::close(pipe_ends[0]);  // nobody will read
  // The read end is closed before the fork, so no reader is left. The write then raises SIGPIPE,
  // which by default would end the child and make in_child return 255.
  status = in_child([&] {
    dup2(pipe_ends[1], STDOUT_FILENO);
    file_services().print("lost");
    return 0;
  });
  ::close(pipe_ends[1]);
  EXPECT_EQ(status, 0);
}

TEST(FileServicesTest, LockOfOneHandleBlocksOtherHandlesInTheProcess) {
  TempDir dir;
  std::string path = dir.write("t.dbf", std::string(40, '.'));
  FileHandle a = open_file(path);
  FileHandle b = open_file(path);
  ASSERT_EQ(lock(a, 10, 5), kOk);

  uint32_t code = 0;
  // The lock covers bytes 10 to 14. A read of 8 to 11 runs into it, while 0 to 9 and 15 to 24
  // below just miss it.
  EXPECT_EQ(read_at(b, 8, 4, &code), "");
  EXPECT_EQ(code, kLockViolation);
  uint64_t position = 0;
  EXPECT_EQ(DosSetFilePtr(b, 0, SeekOrigin::current, &position), kOk);
  EXPECT_EQ(position, 8u);  // a refused read does not move
  EXPECT_EQ(read_code(b, 0, 10), kOk);
  EXPECT_EQ(read_code(b, 15, 10), kOk);
  EXPECT_EQ(write_code(b, 14, "x"), kLockViolation);
  EXPECT_EQ(lock(b, 12, 1), kLockViolation);
  EXPECT_EQ(read_code(a, 8, 10), kOk);  // the holder itself reads and writes
  EXPECT_EQ(write_code(a, 10, "AAAAA"), kOk);

  // Moving the lock in one call frees the old range.
  EXPECT_EQ(DosSetFileLocks(a, {10, 5}, {20, 5}, 0, 0), kOk);
  EXPECT_EQ(read_code(b, 10, 5), kOk);
  EXPECT_EQ(read_code(b, 24, 1), kLockViolation);

  // Unlocking the middle of a range keeps its two ends.
  EXPECT_EQ(DosSetFileLocks(a, {22, 1}, {}, 0, 0), kOk);
  // What remains locked is 20 to 21 and 23 to 24.
  EXPECT_EQ(read_code(b, 22, 1), kOk);
  EXPECT_EQ(read_code(b, 21, 1), kLockViolation);
  EXPECT_EQ(read_code(b, 23, 1), kLockViolation);

  // A waiting request still fails while the lock stays held.
  EXPECT_EQ(DosSetFileLocks(b, {}, {20, 1}, 20, 0), kLockViolation);
  // The value 4 alone, and below the two flags together, are refused as arguments, although the
  // range is free.
  EXPECT_EQ(DosSetFileLocks(b, {}, {30, 1}, 0, 4), kInvalidParameter);
  EXPECT_EQ(DosSetFileLocks(b, {}, {30, 1}, 0, kLockShared | kLockWaitOutShared), kInvalidParameter);
  // Waiting out shared locks only: an exclusive one fails the call at once,
  // however long the timeout.
  EXPECT_EQ(DosSetFileLocks(b, {}, {20, 1}, 600'000, kLockWaitOutShared), kLockViolation);
  // Shared locks admit each other and other handles' reads, not their writes.
  EXPECT_EQ(DosSetFileLocks(a, {}, {40, 2}, 0, kLockShared), kOk);
  // Bytes 40 and 41 lie behind the end of the 40-byte file: a range can be locked before there is
  // data in it.
  EXPECT_EQ(DosSetFileLocks(b, {}, {40, 2}, 0, kLockShared), kOk);
  EXPECT_EQ(DosSetFileLocks(b, {}, {41, 1}, 0, 0), kLockViolation);
  EXPECT_EQ(read_code(b, 40, 2), kOk);

  EXPECT_EQ(DosClose(a), kOk);  // closing releases
  // Succeeds only if both remaining pieces of the other handle's lock are gone.
  EXPECT_EQ(lock(b, 20, 5), kOk);
  DosClose(b);
}

// A reader's shared lock is held for a moment; an exclusive request that
// waits out shared locks gets the range once it is let go.
TEST(FileServicesTest, AnExclusiveLockWaitsOutSharedOnes) {
  TempDir dir;
  std::string path = dir.write("t.dbf", std::string(40, '.'));
  FileHandle a = open_file(path);
  FileHandle b = open_file(path);
  ASSERT_EQ(DosSetFileLocks(a, {}, {0, 40}, 0, kLockShared), kOk);
  EXPECT_EQ(DosSetFileLocks(b, {}, {10, 5}, 0, 0), kLockViolation);
  // Lets go from another thread about 30 ms later, because the request below blocks this one.
  std::thread reader([&] {
    struct timespec moment = {0, 30'000'000};
    nanosleep(&moment, nullptr);
    EXPECT_EQ(DosSetFileLocks(a, {0, 40}, {}, 0, 0), kOk);
  });
  EXPECT_EQ(DosSetFileLocks(b, {}, {10, 5}, 600'000, kLockWaitOutShared), kOk);
  reader.join();
  // A shared request inside 10 to 14 is refused, which proves that the other handle's lock is
  // exclusive and in place.
  EXPECT_EQ(DosSetFileLocks(a, {}, {12, 1}, 0, kLockShared), kLockViolation);
  DosClose(a);
  DosClose(b);
}

TEST(FileServicesTest, LocksConflictAcrossProcesses) {
  TempDir dir;
  std::string path = dir.write("t.dbf", std::string(40, '.'));

  // A child holds a lock while this process reads, writes and locks.
  ChildHoldingLock child(path, 10, 5);
  ASSERT_TRUE(child.held());
  FileHandle h = open_file(path);
  EXPECT_EQ(read_code(h, 12, 10), kLockViolation);
  // Eleven bytes from 0 reach byte 10, the first one locked; the read of 0 to 9 below does not.
  EXPECT_EQ(write_code(h, 0, std::string(11, 'x')), kLockViolation);
  EXPECT_EQ(lock(h, 14, 1), kLockViolation);
  EXPECT_EQ(read_code(h, 0, 10), kOk);
  child.release();
  EXPECT_EQ(read_code(h, 12, 10), kOk);  // its exit released the lock

  // This process holds a lock while a child reads.
  ASSERT_EQ(lock(h, 30, 5), kOk);
  EXPECT_EQ(in_child([&] {
              FileHandle other = open_file(path);
              return static_cast<int>(read_code(other, 28, 4));
            }),
            static_cast<int>(kLockViolation));
  DosClose(h);
}

// Transfers that look for no other process's lock: through a handle of a
// file nobody locks, and reads and writes of bytes the caller owns. Locks of this
// process's other handles still count for an owned write.
TEST(FileServicesTest, SomeTransfersLookForNoLocks) {
  TempDir dir;
  std::string path = dir.write("t.dbf", std::string(40, '.'));
  ChildHoldingLock child(path, 20, 5);
  ASSERT_TRUE(child.held());
  // A short write is turned into kDiskFull, so kOk from this helper means that the bytes were
  // written in full.
  auto owned_write = [](FileHandle h, uint32_t offset, std::string_view bytes) {
    uint64_t position = 0;
    EXPECT_EQ(DosSetFilePtr(h, offset, SeekOrigin::begin, &position), kOk);
    uint32_t written = 0;
    uint32_t rc = DosWriteOwned(h, bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
    return rc == kOk && written != bytes.size() ? uint32_t{kDiskFull} : rc;
  };
  FileHandle plain = open_file(path);
  FileHandle unlocked = open_file(path, kOpenExisting, kReadWrite | kNoByteLocks);
  // The child holds 20 to 24. The plain handle is refused for both read and write; the one opened
  // with kNoByteLocks and the owned calls pass.
  EXPECT_EQ(read_code(plain, 18, 4), kLockViolation);
  EXPECT_EQ(write_code(plain, 22, "x"), kLockViolation);
  EXPECT_EQ(read_code(unlocked, 18, 4), kOk);
  EXPECT_EQ(write_code(unlocked, 22, "y"), kOk);
  EXPECT_EQ(owned_write(plain, 23, "z"), kOk);
  char owned[2] = {};
  uint32_t got = 0;
  uint64_t at = 0;
  ASSERT_EQ(DosSetFilePtr(plain, 22, SeekOrigin::begin, &at), kOk);
  EXPECT_EQ(DosReadOwned(plain, owned, 2, &got), kOk);
  EXPECT_EQ(std::string(owned, got), "yz");
  child.release();
  uint32_t code = 0;
  EXPECT_EQ(read_at(plain, 22, 2, &code), "yz");

  FileHandle holder = open_file(path);
  ASSERT_EQ(lock(holder, 20, 5), kOk);
  // The child's lock was released above, so the refusal can come only from holder's.
  EXPECT_EQ(owned_write(plain, 21, "w"), kLockViolation);
  for (FileHandle h : {plain, unlocked, holder}) DosClose(h);
}

// A program that lowers its file-size limit while it runs gets a full disk
// for a write past it, not the signal that would end it: the limit is looked
// at again within a tick of the coarse clock.
TEST(FileServicesTest, AFileSizeLimitLoweredWhileRunningFailsTheWrite) {
  TempDir dir;
  std::string path = dir.write("t.dbf", std::string(40, '.'));
  EXPECT_EQ(in_child([&] {
              FileHandle h = open_file(path);
              // This write happens under the old limit, so the later one has to notice the change.
              if (write_code(h, 0, "before") != kOk) return 1;
              struct rlimit limit = {4096, 4096};
              if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
              struct timespec tick = {};
              clock_getres(CLOCK_MONOTONIC_COARSE, &tick);
              // Two ticks, so that the clock has moved on by the next write: 4 ms becomes 8 ms.
              tick.tv_nsec *= 2;
              nanosleep(&tick, nullptr);
              // The write starts past the 4096-byte limit. Were SIGXFSZ to end the child, in_child
              // would return 255; 3 means another code came back.
              return write_code(h, 8192, "past") == kDiskFull ? 0 : 3;
            }),
            0);
}

TEST(FileServicesTest, LocalDateIsToday) {
  time_t now = time(nullptr);
  struct tm local = {};
  localtime_r(&now, &local);
  LocalDate date = file_services().local_date();
  EXPECT_EQ(date.year, local.tm_year + 1900);
  EXPECT_EQ(date.month, local.tm_mon + 1);
  EXPECT_EQ(date.day, local.tm_mday);
}

TEST(FaultInjectingFileServicesTest, FailsShortensCountsAndCaptures) {
  TempDir dir;
  std::string path = dir.write("t.dbf", "abcdef");
  {
    FaultInjectingFileServices faults;
    EXPECT_EQ(&file_services(), &faults);
    // The second write from here fails and the next read is cut to 2 bytes; the other calls go
    // through.
    faults.fail(Call::write, kDiskFull, 2);
    faults.limit_transfer(Call::read, 2);
    FileHandle h = open_file(path);
    uint32_t count = 0;
    EXPECT_EQ(DosWrite(h, "A", 1, &count), kOk);
    EXPECT_EQ(DosWrite(h, "B", 1, &count), kDiskFull);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DosWrite(h, "C", 1, &count), kOk);

    uint32_t code = 0;
    EXPECT_EQ(read_at(h, 0, 6, &code), "AC");  // shortened to 2 bytes
    EXPECT_EQ(read_at(h, 0, 6, &code), "ACcdef");  // the failed write did not move

    faults.fail(Call::read, kLockViolation, 1, FaultInjectingFileServices::Repeat::from_then_on);
    EXPECT_EQ(read_code(h, 0, 1), kLockViolation);
    EXPECT_EQ(read_code(h, 0, 1), kLockViolation);
    // Two reads through read_at and two failed ones: failing calls count as well.
    EXPECT_EQ(faults.count(Call::read), 4);
    faults.clear_faults();
    EXPECT_EQ(read_code(h, 0, 1), kOk);

    print_message("Unable to read file rc = %3.3d", 33);
    // The precision of 3 pads 33 with a zero.
    EXPECT_EQ(faults.output(), "Unable to read file rc = 033");
    faults.set_local_date({1999, 12, 31});
    EXPECT_EQ(file_services().local_date().year, 1999);
    EXPECT_EQ(DosClose(h), kOk);
  }
  EXPECT_EQ(&file_services(), &system_file_services());
}

}  // namespace
}  // namespace quillbox
