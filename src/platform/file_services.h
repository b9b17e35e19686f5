// File services: the operating-system calls every layer reaches files through.
//
// The calls keep the shape of the classic DOS-family base services the file
// formats grew up with: numeric return codes (0 = success), a byte count for
// each transfer, a file position kept in the handle, byte-range locks that
// belong to a handle. The functions below forward to the process-wide
// FileServices object, which tests may replace to make any call fail.
//
// Return codes (the classic numbers; errno is mapped onto them):
//   0 ok                           2 file not found (ENOENT)
//   3 path not found (ENOTDIR)     4 too many open files (EMFILE, ENFILE)
//   5 access denied (EACCES, EPERM, EROFS, EISDIR; a directory or other
//     non-regular file; a write through a read-only handle)
//   6 invalid handle (not a handle this layer opened, EBADF)
//   8 not enough memory (ENOMEM)  33 lock violation (range locked by another handle)
//  39 disk full (ENOSPC, EDQUOT)  80 file exists (EEXIST)
//  87 invalid parameter (EINVAL, bad flags)   131 negative seek
// 206 file name too long (ENAMETOOLONG)      31 general failure (anything else)
//
// How the classic semantics are kept on Linux:
// - A handle is the file descriptor, always >= 3 and close-on-exec. A call
//   with any other number (0, 1, 2, closed, never opened) returns 6 and
//   touches no descriptor.
// - The position lives in the handle; reads and writes use pread/pwrite, so
//   moving from the beginning or the current position costs no system call.
//   A read costs one pread: fewer bytes than asked means the end of the file.
// - Write-through (0x4000) opens with O_DSYNC: each write is durable when it
//   returns. No-cache (0x1000) is accepted and ignored. A handle opened
//   without write-through writes into the system's cache; reset_buffer
//   (fdatasync) makes what it wrote durable. The sharing modes
//   (deny-write 0x0020, deny-none 0x0040, ...) have no Linux equivalent and
//   are not enforced: every open behaves as deny-none.
// - Locks are open-file-description locks (F_OFD_SETLK), exclusive or shared,
//   owned by the handle: two handles conflict whether they live in one
//   process or in two. Linux locks are advisory, so reads and writes check for
//   themselves: locks of other handles of this process are found in an
//   in-memory registry (no system call); locks of other processes need one
//   F_OFD_GETLK probe per transfer, skipped when the handle itself holds a
//   lock over the whole range that shuts the others out (any lock of its own
//   for a read, an exclusive one for a write). No cheaper sound test
//   exists: another process may take a lock at any moment, and only the
//   kernel knows of it. Two kinds of transfer need no probe: those through a
//   handle opened with kNoByteLocks (a file nobody locks: memo and index
//   files), and owned writes (write_owned: bytes no lock can cover, such as a
//   table's header or a record appended behind the last).
// - Output pointers other than `handle` may be null when the value is not
//   wanted.
#pragma once

#include <cstdint>
#include <string_view>

#include <quillbox/result_codes.h>

namespace quillbox {

// A handle names a file this layer opened. It is never 0 ("no file") and never
// names standard input, output or error.
using FileHandle = uint32_t;

// Open flags: what to do when the file exists (low nibble) or is new (0x10).
// Flags that would neither open nor create (0x0000) give 87.
inline constexpr uint32_t kExistsFail = 0x0000;
inline constexpr uint32_t kExistsOpen = 0x0001;
inline constexpr uint32_t kExistsReplace = 0x0002;
inline constexpr uint32_t kCreateIfNew = 0x0010;

// Open mode: access, sharing and cache bits. Any other bit gives 87.
inline constexpr uint32_t kAccessReadOnly = 0x0000;
inline constexpr uint32_t kAccessWriteOnly = 0x0001;
inline constexpr uint32_t kAccessReadWrite = 0x0002;
inline constexpr uint32_t kDenyReadWrite = 0x0010;
inline constexpr uint32_t kDenyWrite = 0x0020;
inline constexpr uint32_t kDenyRead = 0x0030;
inline constexpr uint32_t kDenyNone = 0x0040;
inline constexpr uint32_t kNoCache = 0x1000;
inline constexpr uint32_t kWriteThrough = 0x4000;  // each write durable when it returns
// This layer's own bit: no byte-range lock is ever taken on the file, by this
// process or another, so transfers through the handle look for none.
inline constexpr uint32_t kNoByteLocks = 0x0800;

// Action word reported by an open.
inline constexpr uint32_t kActionOpened = 1;
inline constexpr uint32_t kActionCreated = 2;
inline constexpr uint32_t kActionReplaced = 3;

enum class SeekOrigin : uint32_t { begin = 0, current = 1, end = 2 };

// Lock flag: a shared lock instead of an exclusive one.
inline constexpr uint32_t kLockShared = 0x0001;
// Lock flag for an exclusive lock: the timeout applies only while shared
// locks of other handles alone stand in the way (they are held for moments);
// an exclusive lock of another handle makes the call fail at once.
inline constexpr uint32_t kLockWaitOutShared = 0x0002;

struct LockRange {
  uint32_t offset = 0;
  uint32_t length = 0;  // 0: no range
};

// What a file looks like at one moment, to tell whether it changed since:
// its size and its times (nanoseconds since 1970), and how many writes (or
// size changes) went through the handle that asked.
struct FileStamp {
  int64_t size = -1;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;  // the inode's change time: moves with every write, too
  uint64_t own_writes = 0;

  // Looking the same (the handle's own writes aside).
  bool looks_like(const FileStamp& other) const {
    return size == other.size && modified_ns == other.modified_ns && changed_ns == other.changed_ns;
  }
};

// Which times a touch sets to now.
enum class TouchTimes : uint32_t {
  modified,  // access and modification times, as a write would
  status,    // the access time alone: the inode's change time still moves, so
             // watchers see that something happened, but the file's contents
             // do not look modified
};

struct LocalDate {
  int year;   // e.g. 2026
  int month;  // 1-12
  int day;    // 1-31
};

// The seam: one object serves the whole process. Tests install their own
// (wrapping the real one) to fail chosen calls.
class FileServices {
 public:
  virtual ~FileServices() = default;
  virtual uint32_t open(const char* name, uint32_t open_flags, uint32_t open_mode,
                        FileHandle* handle, uint32_t* action) = 0;
  virtual uint32_t read(FileHandle h, void* buffer, uint32_t count, uint32_t* bytes_read) = 0;
  // A read of bytes the caller owns (it is about to overwrite them with an
  // owned write): no other process's lock is looked for.
  virtual uint32_t read_owned(FileHandle h, void* buffer, uint32_t count, uint32_t* bytes_read) = 0;
  virtual uint32_t write(FileHandle h, const void* buffer, uint32_t count,
                         uint32_t* bytes_written) = 0;
  // A write of bytes the caller owns: no lock of another process can cover
  // them (the bytes of no record), so the kernel is not asked for one. Locks
  // of this process's other handles are still honoured.
  virtual uint32_t write_owned(FileHandle h, const void* buffer, uint32_t count,
                               uint32_t* bytes_written) = 0;
  virtual uint32_t set_file_ptr(FileHandle h, int64_t distance, SeekOrigin origin,
                                uint64_t* new_position) = 0;
  // set_file_ptr to `offset` from the start, then write (write_owned when
  // `owned`), in one call: what the two calls would do and report.
  virtual uint32_t write_from(FileHandle h, int64_t offset, const void* buffer, uint32_t count, bool owned,
                              uint32_t* bytes_written) {
    if (bytes_written != nullptr) *bytes_written = 0;
    uint64_t position = 0;
    if (uint32_t rc = set_file_ptr(h, offset, SeekOrigin::begin, &position); rc != 0) return rc;
    return owned ? write_owned(h, buffer, count, bytes_written) : write(h, buffer, count, bytes_written);
  }
  virtual uint32_t set_file_size(FileHandle h, uint64_t size) = 0;
  // Releases `unlock` then locks `lock`, in one call: exclusive with flags 0,
  // shared with kLockShared (other shared locks may overlap it; it keeps out
  // exclusive locks and other handles' writes, not their reads). A conflicting
  // lock of another handle makes the call fail with 33 (timeout 0: no
  // waiting; a longer timeout retries until it has passed; see also
  // kLockWaitOutShared). Other flags give 87.
  virtual uint32_t set_file_locks(FileHandle h, LockRange unlock, LockRange lock,
                                  uint32_t timeout_ms, uint32_t flags) = 0;
  // Whether another handle holds a lock, shared or exclusive, over any byte
  // of the range; asks without taking anything. False when it can't be told.
  virtual bool locked_by_other(FileHandle h, LockRange range) = 0;
  // Puts everything written through the handle on the disk (what DosResetBuffer
  // does): 0 once it is there, else the code of the failure.
  virtual uint32_t reset_buffer(FileHandle h) = 0;
  // Closes the handle and releases the locks it holds.
  virtual uint32_t close(FileHandle h) = 0;
  // How the file looks now (see FileStamp).
  virtual uint32_t stamp(FileHandle h, FileStamp* stamp) = 0;
  // FileStamp::own_writes alone, without asking the system.
  virtual uint64_t writes_made(FileHandle h) = 0;
  // Sets the file's times to now: see TouchTimes.
  virtual uint32_t touch(FileHandle h, TouchTimes times) = 0;
  // Deletes the named file (a symbolic link itself, not its target).
  virtual uint32_t remove(const char* name) = 0;
  virtual LocalDate local_date() = 0;
  // Writes the text to standard output exactly as given, no line end added.
  virtual void print(std::string_view text) = 0;
};

// The real services of this operating system.
FileServices& system_file_services();
// The services in use; `install_file_services(nullptr)` restores the real ones.
FileServices& file_services();
void install_file_services(FileServices* services);

inline uint32_t DosOpen(const char* name, uint32_t open_flags, uint32_t open_mode,
                        FileHandle* handle, uint32_t* action) {
  return file_services().open(name, open_flags, open_mode, handle, action);
}
inline uint32_t DosRead(FileHandle h, void* buffer, uint32_t count, uint32_t* bytes_read) {
  return file_services().read(h, buffer, count, bytes_read);
}
inline uint32_t DosReadOwned(FileHandle h, void* buffer, uint32_t count, uint32_t* bytes_read) {
  return file_services().read_owned(h, buffer, count, bytes_read);
}
inline uint32_t DosWrite(FileHandle h, const void* buffer, uint32_t count,
                         uint32_t* bytes_written) {
  return file_services().write(h, buffer, count, bytes_written);
}
inline uint32_t DosWriteOwned(FileHandle h, const void* buffer, uint32_t count,
                              uint32_t* bytes_written) {
  return file_services().write_owned(h, buffer, count, bytes_written);
}
inline uint32_t DosSetFilePtr(FileHandle h, int64_t distance, SeekOrigin origin,
                              uint64_t* new_position) {
  return file_services().set_file_ptr(h, distance, origin, new_position);
}
inline uint32_t DosSetFileSize(FileHandle h, uint64_t size) {
  return file_services().set_file_size(h, size);
}
inline uint32_t DosSetFileLocks(FileHandle h, LockRange unlock, LockRange lock,
                                uint32_t timeout_ms, uint32_t flags) {
  return file_services().set_file_locks(h, unlock, lock, timeout_ms, flags);
}
inline bool DosLockedByOther(FileHandle h, LockRange range) {
  return file_services().locked_by_other(h, range);
}
inline uint32_t DosResetBuffer(FileHandle h) { return file_services().reset_buffer(h); }
inline uint32_t DosClose(FileHandle h) { return file_services().close(h); }
inline uint32_t DosQueryFileStamp(FileHandle h, FileStamp* stamp) {
  return file_services().stamp(h, stamp);
}
inline uint32_t DosTouchFile(FileHandle h, TouchTimes times = TouchTimes::modified) {
  return file_services().touch(h, times);
}
inline uint64_t DosWritesMade(FileHandle h) { return file_services().writes_made(h); }
inline uint32_t DosDelete(const char* name) { return file_services().remove(name); }

// The two ways the library changes a file's bytes. While a WriteJournal is
// open on the thread (platform/write_journal.h), each first keeps what it
// replaces, so the change can be taken back.
//
// Positions the file at `offset` from its start and writes `count` bytes. The
// return code; a short write counts as a full disk. `written`, when given,
// receives the bytes written.
[[nodiscard]] uint32_t write_at(FileHandle h, int64_t offset, const void* bytes, uint32_t count,
                                uint32_t* written = nullptr);
// The same, where the caller knows the bytes the write replaces as the file
// holds them (`replaced`, `count` bytes, or null for not known): a journal
// keeps them without reading the file. An owned transfer (write_owned) writes
// bytes no other process's lock can cover.
enum class Transfer { checked, owned };
[[nodiscard]] uint32_t write_replacing(FileHandle h, int64_t offset, const void* bytes, const void* replaced,
                                       uint32_t count, Transfer transfer = Transfer::checked,
                                       uint32_t* written = nullptr);
// Sets the file's size; the return code.
[[nodiscard]] uint32_t resize_file(FileHandle h, uint64_t size);

}  // namespace quillbox
