// The file services on Linux: descriptors as handles, pread/pwrite at a
// position kept in the handle, open-file-description locks, and a check for
// other handles' locks on every transfer (Linux locks are only advisory).
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <quillbox/engine.h>

#include "platform/file_services.h"
#include "platform/held_signal.h"
#include "platform/lock_registry.h"
#include "platform/spin_lock.h"

namespace quillbox {
namespace {

uint32_t code_for_errno(int error) {
  switch (error) {
    case EFBIG: return kDiskFull;  // past the process's file-size limit
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EMFILE: case ENFILE: return kTooManyOpenFiles;
    case EACCES: case EPERM: case EROFS: case EISDIR: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return kNotEnoughMemory;
    case ENOSPC: case EDQUOT: return kDiskFull;
    case EEXIST: return kFileExists;
    case EINVAL: return kInvalidParameter;
    case ENAMETOOLONG: return kNameTooLong;
    default: return kGeneralFailure;
  }
}

template <typename T>
void report(T* out, T value) {
  if (out != nullptr) *out = value;
}

// The kind of another handle's lock that stands in the way of a lock of
// `type` (F_RDLCK or F_WRLCK) over the range: F_UNLCK when none does. A file
// system without locks holds none: a failed probe finds nothing.
short lock_in_the_way(int fd, ByteRange range, short type) {
  struct flock probe = {};
  probe.l_type = type;
  probe.l_whence = SEEK_SET;
  probe.l_start = range.start;
  probe.l_len = range.end - range.start;
  return fcntl(fd, F_OFD_GETLK, &probe) == 0 ? probe.l_type : short{F_UNLCK};
}

// What the layer knows of one open handle.
struct OpenFile {
  FileId file;
  int64_t position = 0;
  bool readable = false;
  bool writable = false;
  bool lockable = true;  // opened without kNoByteLocks: transfers look for locks
  uint64_t writes = 0;  // successful writes and size changes through the handle
};

constexpr uint32_t kExistsActionMask = 0x000F;
constexpr uint32_t kKnownOpenFlags = kExistsActionMask | kCreateIfNew;
constexpr uint32_t kAccessMask = 0x0007;
constexpr uint32_t kShareMask = 0x0070;
constexpr uint32_t kKnownOpenMode = kAccessMask | kShareMask | kNoCache | kWriteThrough | kNoByteLocks;

// Which locks a transfer must look for.
enum class LockCheck { all, this_process };

class PosixFileServices final : public FileServices {
 public:
  uint32_t open(const char* name, uint32_t open_flags, uint32_t open_mode, FileHandle* handle,
                uint32_t* action) override;
  uint32_t read(FileHandle h, void* buffer, uint32_t count, uint32_t* bytes_read) override;
  uint32_t read_owned(FileHandle h, void* buffer, uint32_t count, uint32_t* bytes_read) override;
  uint32_t write(FileHandle h, const void* buffer, uint32_t count,
                 uint32_t* bytes_written) override;
  uint32_t write_owned(FileHandle h, const void* buffer, uint32_t count,
                       uint32_t* bytes_written) override;
  uint32_t set_file_ptr(FileHandle h, int64_t distance, SeekOrigin origin,
                        uint64_t* new_position) override;
  uint32_t write_from(FileHandle h, int64_t offset, const void* buffer, uint32_t count, bool owned,
                      uint32_t* bytes_written) override;
  uint32_t set_file_size(FileHandle h, uint64_t size) override;
  bool locked_by_other(FileHandle h, LockRange range) override;
  uint32_t set_file_locks(FileHandle h, LockRange unlock, LockRange lock, uint32_t timeout_ms,
                          uint32_t flags) override;
  uint32_t reset_buffer(FileHandle h) override;
  uint32_t close(FileHandle h) override;
  uint32_t stamp(FileHandle h, FileStamp* stamp) override;
  uint32_t touch(FileHandle h, TouchTimes times) override;
  uint64_t writes_made(FileHandle h) override;
  uint32_t remove(const char* name) override;
  LocalDate local_date() override;
  void print(std::string_view text) override;

 private:
  bool find(FileHandle h, OpenFile* state) const;
  // False when `h` is not an open handle of this layer.
  bool set_position(FileHandle h, int64_t position, bool wrote = false);
  uint32_t check_locks(FileHandle h, const OpenFile& state, int64_t count, bool for_write,
                       LockCheck check = LockCheck::all) const;
  uint32_t read_checked(FileHandle h, void* buffer, uint32_t count, uint32_t* bytes_read, LockCheck check);
  uint32_t write_checked(FileHandle h, const void* buffer, uint32_t count, uint32_t* bytes_written,
                         LockCheck check, int64_t from = -1);
  uint32_t take_lock(int fd, ByteRange range, uint32_t timeout_ms, uint32_t flags) const;

  // The handle's entry, or null; mutex_ held.
  OpenFile* entry(FileHandle h) const {
    return h < open_files_.size() ? open_files_[h].get() : nullptr;
  }

  mutable SpinLock mutex_;
  // By descriptor: the kernel hands out the lowest free one, so descriptors
  // stay small and index the table directly.
  std::vector<std::unique_ptr<OpenFile>> open_files_;
  LockRegistry locks_;
};

// Opens with the creation the flags allow, telling which action happened.
// A file that appears between the open and the exclusive create is opened on
// a second round; the rounds are few, since a dangling symbolic link looks
// missing to the one and present to the other.
int open_descriptor(const char* name, uint32_t open_flags, int access_flags, uint32_t* action) {
  uint32_t exists_action = open_flags & kExistsActionMask;
  bool create = (open_flags & kCreateIfNew) != 0;
  int replace = exists_action == kExistsReplace ? O_TRUNC : 0;
  for (int round = 1;; ++round) {
    if (exists_action != kExistsFail) {
      int fd = ::open(name, access_flags | replace);
      if (fd >= 0 || errno != ENOENT || !create) {
        *action = replace ? kActionReplaced : kActionOpened;
        return fd;
      }
    }
    int fd = ::open(name, access_flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0 || errno != EEXIST || exists_action == kExistsFail || round == 3) {
      *action = kActionCreated;
      return fd;
    }
  }
}

// The lowest descriptors belong to standard input, output and error even
// when closed: a handle moves above them.
int above_standard_streams(int fd) {
  if (fd > STDERR_FILENO) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return moved;
}

uint32_t PosixFileServices::open(const char* name, uint32_t open_flags, uint32_t open_mode,
                                 FileHandle* handle, uint32_t* action) {
  report(handle, FileHandle{0});
  report(action, uint32_t{0});
  uint32_t exists_action = open_flags & kExistsActionMask;
  uint32_t access = open_mode & kAccessMask;
  if (name == nullptr || handle == nullptr || (open_flags & ~kKnownOpenFlags) != 0 ||
      exists_action > kExistsReplace || open_flags == 0 ||
      (open_mode & ~kKnownOpenMode) != 0 || access > kAccessReadWrite)
    return kInvalidParameter;

  // O_NONBLOCK keeps an open of a FIFO from waiting for a writer; it changes
  // nothing for regular files, and anything else is refused below.
  int access_flags = (access == kAccessReadOnly    ? O_RDONLY
                      : access == kAccessWriteOnly ? O_WRONLY
                                                   : O_RDWR) |
                     O_CLOEXEC | O_NONBLOCK | ((open_mode & kWriteThrough) ? O_DSYNC : 0);
  uint32_t done = 0;
  int fd = open_descriptor(name, open_flags, access_flags, &done);
  if (fd >= 0) fd = above_standard_streams(fd);
  if (fd < 0) return code_for_errno(errno);

  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  {
    std::lock_guard guard(mutex_);
    if (static_cast<size_t>(fd) >= open_files_.size()) open_files_.resize(static_cast<size_t>(fd) + 1);
    open_files_[static_cast<size_t>(fd)] = std::make_unique<OpenFile>(
        OpenFile{{info.st_dev, info.st_ino}, 0, access != kAccessWriteOnly, access != kAccessReadOnly,
                 (open_mode & kNoByteLocks) == 0});
  }
  *handle = static_cast<FileHandle>(fd);
  report(action, done);
  return kOk;
}

bool PosixFileServices::find(FileHandle h, OpenFile* state) const {
  std::lock_guard guard(mutex_);
  const OpenFile* file = entry(h);
  if (file == nullptr) return false;
  if (state != nullptr) *state = *file;
  return true;
}

bool PosixFileServices::set_position(FileHandle h, int64_t position, bool wrote) {
  std::lock_guard guard(mutex_);
  OpenFile* file = entry(h);
  if (file == nullptr) return false;
  file->position = position;
  if (wrote) ++file->writes;
  return true;
}

// 0 when no other handle, in this process or another, locks a byte of the
// transfer. A read is blocked only by exclusive locks, a write by any lock.
uint32_t PosixFileServices::check_locks(FileHandle h, const OpenFile& state, int64_t count,
                                        bool for_write, LockCheck check) const {
  if (!state.lockable) return kOk;
  int fd = static_cast<int>(h);
  ByteRange range{state.position, state.position + count};
  if (locks_.held_by_other(state.file, fd, range, for_write)) return kLockViolation;
  if (check == LockCheck::this_process || locks_.held_by(fd, range, for_write)) return kOk;
  const short type = for_write ? F_WRLCK : F_RDLCK;
  return lock_in_the_way(fd, range, type) == F_UNLCK ? uint32_t{kOk} : uint32_t{kLockViolation};
}

uint32_t PosixFileServices::read(FileHandle h, void* buffer, uint32_t count,
                                 uint32_t* bytes_read) {
  return read_checked(h, buffer, count, bytes_read, LockCheck::all);
}

uint32_t PosixFileServices::read_owned(FileHandle h, void* buffer, uint32_t count,
                                       uint32_t* bytes_read) {
  return read_checked(h, buffer, count, bytes_read, LockCheck::this_process);
}

uint32_t PosixFileServices::read_checked(FileHandle h, void* buffer, uint32_t count, uint32_t* bytes_read,
                                         LockCheck check) {
  report(bytes_read, uint32_t{0});
  OpenFile state;
  if (!find(h, &state)) return kInvalidHandle;
  if (!state.readable) return kAccessDenied;
  if (count == 0) return kOk;
  if (buffer == nullptr || state.position > INT64_MAX - count) return kInvalidParameter;
  if (uint32_t code = check_locks(h, state, count, false, check)) return code;

  ssize_t got;
  do {
    got = pread(static_cast<int>(h), buffer, count, state.position);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return code_for_errno(errno);
  set_position(h, state.position + got);
  report(bytes_read, static_cast<uint32_t>(got));
  return kOk;
}

uint32_t PosixFileServices::write(FileHandle h, const void* buffer, uint32_t count,
                                  uint32_t* bytes_written) {
  return write_checked(h, buffer, count, bytes_written, LockCheck::all);
}

uint32_t PosixFileServices::write_owned(FileHandle h, const void* buffer, uint32_t count,
                                        uint32_t* bytes_written) {
  return write_checked(h, buffer, count, bytes_written, LockCheck::this_process);
}

uint32_t PosixFileServices::write_from(FileHandle h, int64_t offset, const void* buffer, uint32_t count,
                                       bool owned, uint32_t* bytes_written) {
  if (offset < 0) {
    report(bytes_written, uint32_t{0});
    return find(h, nullptr) ? uint32_t{kNegativeSeek} : uint32_t{kInvalidHandle};
  }
  return write_checked(h, buffer, count, bytes_written, owned ? LockCheck::this_process : LockCheck::all, offset);
}

// A write from the handle's position, or from `from` when it is not negative
// (the handle then stands at `from` even when nothing is written).
uint32_t PosixFileServices::write_checked(FileHandle h, const void* buffer, uint32_t count,
                                          uint32_t* bytes_written, LockCheck check, int64_t from) {
  report(bytes_written, uint32_t{0});
  OpenFile state;
  if (!find(h, &state)) return kInvalidHandle;
  const bool moved = from >= 0 && from != state.position;
  if (moved) state.position = from;
  // A write refused before any byte leaves the handle where it was put.
  auto refuse = [&](uint32_t code) {
    if (moved) set_position(h, from);
    return code;
  };
  if (!state.writable) return refuse(kAccessDenied);
  if (count == 0) return refuse(kOk);
  if (buffer == nullptr || state.position > INT64_MAX - count) return refuse(kInvalidParameter);
  if (uint32_t code = check_locks(h, state, count, true, check)) return refuse(code);

  // A partial transfer goes on with the rest; an error after it reports both
  // the error and what was written. A write past the file-size limit fails
  // with a full disk instead of ending the process.
  const char* bytes = static_cast<const char*>(buffer);
  uint32_t written = 0;
  uint32_t code = kOk;
  HeldSignal size_limit(SIGXFSZ);
  while (written < count) {
    ssize_t put = pwrite(static_cast<int>(h), bytes + written, count - written,
                         state.position + written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put < 0 && errno == EFBIG) size_limit.discard_raised();
      code = put < 0 ? code_for_errno(errno) : uint32_t{kDiskFull};
      break;
    }
    written += static_cast<uint32_t>(put);
  }
  set_position(h, state.position + written, written > 0);
  report(bytes_written, written);
  return code;
}

uint32_t PosixFileServices::set_file_ptr(FileHandle h, int64_t distance, SeekOrigin origin,
                                         uint64_t* new_position) {
  if (origin == SeekOrigin::begin && distance >= 0) {
    // The commonest move needs nothing of the handle but that it is open: one look-up.
    if (!set_position(h, distance)) return kInvalidHandle;
    report(new_position, static_cast<uint64_t>(distance));
    return kOk;
  }
  OpenFile state;
  if (!find(h, &state)) return kInvalidHandle;
  int64_t base = 0;
  switch (origin) {
    case SeekOrigin::begin: break;
    case SeekOrigin::current: base = state.position; break;
    case SeekOrigin::end: {
      struct stat info;
      if (fstat(static_cast<int>(h), &info) != 0) return code_for_errno(errno);
      base = info.st_size;
      break;
    }
    default: return kInvalidParameter;
  }
  int64_t position;
  if (__builtin_add_overflow(base, distance, &position))
    return distance < 0 ? kNegativeSeek : kInvalidParameter;
  if (position < 0) return kNegativeSeek;
  if (position != state.position) set_position(h, position);  // else a look at where it stands
  report(new_position, static_cast<uint64_t>(position));
  return kOk;
}

uint32_t PosixFileServices::set_file_size(FileHandle h, uint64_t size) {
  OpenFile state;
  if (!find(h, &state)) return kInvalidHandle;
  if (!state.writable) return kAccessDenied;
  if (size > INT64_MAX) return kInvalidParameter;
  HeldSignal size_limit(SIGXFSZ);
  int result;
  do {
    result = ftruncate(static_cast<int>(h), static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    set_position(h, state.position, true);
    return kOk;
  }
  int error = errno;
  if (error == EFBIG) size_limit.discard_raised();
  return code_for_errno(error);
}

// One attempt, then (with a timeout) retries every millisecond: a holder may
// keep the lock between its calls and let go of it at any moment.
uint32_t PosixFileServices::take_lock(int fd, ByteRange range, uint32_t timeout_ms,
                                       uint32_t flags) const {
  constexpr long kRetryNanoseconds = 1'000'000;
  const bool shared = (flags & kLockShared) != 0;
  long waited_ns = 0;
  for (;;) {
    struct flock lock = {};
    lock.l_type = shared ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = range.start;
    lock.l_len = range.end - range.start;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return kOk;
    const int error = errno;
    if (error != EAGAIN && error != EACCES && error != EINTR) return code_for_errno(error);
    if (error != EINTR && (flags & kLockWaitOutShared) != 0) {
      // Which lock stands in the way: a shared one is waited out.
      if (lock_in_the_way(fd, range, lock.l_type) == F_WRLCK) return kLockViolation;
    }
    if (error != EINTR) {
      if (waited_ns >= static_cast<long>(timeout_ms) * 1'000'000) return kLockViolation;
      struct timespec pause = {0, kRetryNanoseconds};
      nanosleep(&pause, nullptr);
      waited_ns += kRetryNanoseconds;
    }
  }
}

uint32_t PosixFileServices::set_file_locks(FileHandle h, LockRange unlock, LockRange lock,
                                           uint32_t timeout_ms, uint32_t flags) {
  OpenFile state;
  if (!find(h, &state)) return kInvalidHandle;
  if ((flags & ~(kLockShared | kLockWaitOutShared)) != 0 ||
      (flags & (kLockShared | kLockWaitOutShared)) == (kLockShared | kLockWaitOutShared)) {
    return kInvalidParameter;
  }
  int fd = static_cast<int>(h);
  if (unlock.length != 0) {
    ByteRange range{unlock.offset, int64_t{unlock.offset} + unlock.length};
    struct flock release = {};
    release.l_type = F_UNLCK;
    release.l_whence = SEEK_SET;
    release.l_start = range.start;
    release.l_len = unlock.length;
    if (fcntl(fd, F_OFD_SETLK, &release) != 0) return code_for_errno(errno);
    locks_.remove(fd, range);
  }
  if (lock.length != 0) {
    ByteRange range{lock.offset, int64_t{lock.offset} + lock.length};
    bool shared = (flags & kLockShared) != 0;
    if (uint32_t code = take_lock(fd, range, timeout_ms, flags)) return code;
    // Locking a range the handle holds replaces that lock, as the kernel does.
    locks_.remove(fd, range);
    locks_.add(state.file, fd, range, shared);
  }
  return kOk;
}

bool PosixFileServices::locked_by_other(FileHandle h, LockRange range) {
  OpenFile state;
  if (!find(h, &state) || range.length == 0) return false;
  const ByteRange bytes{range.offset, int64_t{range.offset} + range.length};
  return lock_in_the_way(static_cast<int>(h), bytes, F_WRLCK) != F_UNLCK;
}

uint32_t PosixFileServices::reset_buffer(FileHandle h) {
  OpenFile state;
  if (!find(h, &state)) return kInvalidHandle;
  if (!state.writable) return kOk;  // nothing written through it
  int result;
  do {
    result = fdatasync(static_cast<int>(h));
  } while (result != 0 && errno == EINTR);
  return result == 0 ? uint32_t{kOk} : code_for_errno(errno);
}

uint32_t PosixFileServices::close(FileHandle h) {
  {
    std::lock_guard guard(mutex_);
    if (entry(h) == nullptr) return kInvalidHandle;
    open_files_[h].reset();
  }
  locks_.forget(static_cast<int>(h));
  // Linux releases the descriptor even when close reports EINTR: no retry.
  ::close(static_cast<int>(h));
  return kOk;
}

uint32_t PosixFileServices::stamp(FileHandle h, FileStamp* stamp) {
  OpenFile state;
  if (!find(h, &state)) return kInvalidHandle;
  if (stamp == nullptr) return kInvalidParameter;
  struct stat info;
  if (fstat(static_cast<int>(h), &info) != 0) return code_for_errno(errno);
  auto nanoseconds = [](const struct timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
  *stamp = FileStamp{static_cast<int64_t>(info.st_size), nanoseconds(info.st_mtim),
                     nanoseconds(info.st_ctim), state.writes};
  return kOk;
}

uint64_t PosixFileServices::writes_made(FileHandle h) {
  OpenFile state;
  return find(h, &state) ? state.writes : 0;
}

// Setting the access time alone needs the file's owner; setting both times
// to now, the owner or write permission; a handle open for writing whose file
// lost that permission rewrites its first byte, which moves the times just as
// well. Each falls back to the next, so a touch moves the change time
// whenever the handle may write.
uint32_t PosixFileServices::touch(FileHandle h, TouchTimes times) {
  OpenFile state;
  if (!find(h, &state)) return kInvalidHandle;
  if (!state.writable) return kAccessDenied;
  int fd = static_cast<int>(h);
  const struct timespec access_only[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
  if (times == TouchTimes::status && futimens(fd, access_only) == 0) return kOk;
  if (futimens(fd, nullptr) == 0) return kOk;
  char first = 0;
  ssize_t got = pread(fd, &first, 1, 0);
  if (got < 0 || (got == 1 && pwrite(fd, &first, 1, 0) != 1)) return code_for_errno(errno);
  return got == 1 ? uint32_t{kOk} : uint32_t{kGeneralFailure};
}

uint32_t PosixFileServices::remove(const char* name) {
  if (name == nullptr) return kInvalidParameter;
  return ::unlink(name) == 0 ? uint32_t{kOk} : code_for_errno(errno);
}

LocalDate PosixFileServices::local_date() {
  // Every append stamps the header with the date: the calendar is worked
  // out once a second.
  thread_local time_t worked_out_at = -1;
  thread_local LocalDate date;
  const time_t now = time(nullptr);
  if (now != worked_out_at) {
    struct tm local = {};
    localtime_r(&now, &local);
    date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    worked_out_at = now;
  }
  return date;
}

std::atomic<MessageHandler> message_handler{nullptr};

// Writes to descriptor 1 with SIGPIPE held back, so that a closed pipe on
// standard output costs the message, not the client's process. A program that
// installed a message handler gets the text instead.
void PosixFileServices::print(std::string_view text) {
  if (MessageHandler handler = message_handler.load(std::memory_order_acquire)) {
    handler(text.data(), text.size());
    return;
  }
  HeldSignal broken_pipe(SIGPIPE);
  while (!text.empty()) {
    ssize_t put = ::write(STDOUT_FILENO, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put < 0 && errno == EPIPE) broken_pipe.discard_raised();
      break;
    }
    text.remove_prefix(static_cast<size_t>(put));
  }
}

std::atomic<FileServices*> installed_services{nullptr};

}  // namespace

FileServices& system_file_services() {
  // Never destroyed: files may still be closed while the process exits.
  static FileServices* const services = new PosixFileServices;
  return *services;
}

FileServices& file_services() {
  FileServices* services = installed_services.load(std::memory_order_acquire);
  return services != nullptr ? *services : system_file_services();
}

void install_file_services(FileServices* services) {
  installed_services.store(services, std::memory_order_release);
}

void set_message_handler(MessageHandler handler) {
  message_handler.store(handler, std::memory_order_release);
}

}  // namespace quillbox
