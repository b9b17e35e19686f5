// File services for tests: pass every call to the services that were in use,
// except the calls a test picked to fail or to transfer fewer bytes; keep
// printed text in a string instead of writing it; optionally give a fixed
// local date. Installs itself when made and puts the previous services back
// when destroyed.
//
//   FaultInjectingFileServices faults;
//   faults.fail(FaultInjectingFileServices::Call::write, kDiskFull, 3);  // the 3rd write
//   faults.fail(FaultInjectingFileServices::Call::read, 5, 1, Repeat::from_then_on);
//   ... EXPECT_EQ(faults.output(), "Unable to read file rc = 005");
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_services.h"

namespace quillbox::test {

class FaultInjectingFileServices final : public FileServices {
 public:
  enum class Call {
    open, read, write, set_file_ptr, set_file_size, set_file_locks, close, remove, reset_buffer
  };
  enum class Repeat { once, from_then_on };

  FaultInjectingFileServices();
  ~FaultInjectingFileServices() override;
  FaultInjectingFileServices(const FaultInjectingFileServices&) = delete;
  FaultInjectingFileServices& operator=(const FaultInjectingFileServices&) = delete;

  // The nth `call` from now (1: the next one) returns `code` without reaching
  // the file; with from_then_on, every later one too.
  void fail(Call call, uint32_t code, int nth = 1, Repeat repeat = Repeat::once);
  // The nth read or write from now transfers at most `max_bytes`, successfully.
  void limit_transfer(Call call, uint32_t max_bytes, int nth = 1, Repeat repeat = Repeat::once);
  // The nth read or write from now transfers half the bytes asked (rounded
  // down), successfully.
  void halve_transfer(Call call, int nth = 1, Repeat repeat = Repeat::once);
  // Forgets every planned fault.
  void clear_faults();
  // How many times `call` was made since construction.
  int count(Call call) const { return counts_[static_cast<size_t>(call)]; }
  // Everything printed since construction (or since clear_output).
  const std::string& output() const { return output_; }
  void clear_output() { output_.clear(); }
  void set_local_date(LocalDate date) { date_ = date; }

  uint32_t open(const char* name, uint32_t open_flags, uint32_t open_mode, FileHandle* handle,
                uint32_t* action) override;
  uint32_t read(FileHandle h, void* buffer, uint32_t count, uint32_t* bytes_read) override;
  // Counted, failed and shortened as a read.
  uint32_t read_owned(FileHandle h, void* buffer, uint32_t count, uint32_t* bytes_read) override;
  uint32_t write(FileHandle h, const void* buffer, uint32_t count,
                 uint32_t* bytes_written) override;
  // Counted, failed and shortened as a write.
  uint32_t write_owned(FileHandle h, const void* buffer, uint32_t count,
                       uint32_t* bytes_written) override;
  uint32_t set_file_ptr(FileHandle h, int64_t distance, SeekOrigin origin,
                        uint64_t* new_position) override;
  uint32_t set_file_size(FileHandle h, uint64_t size) override;
  uint32_t set_file_locks(FileHandle h, LockRange unlock, LockRange lock, uint32_t timeout_ms,
                          uint32_t flags) override;
  bool locked_by_other(FileHandle h, LockRange range) override { return previous_.locked_by_other(h, range); }
  uint32_t reset_buffer(FileHandle h) override;
  uint32_t close(FileHandle h) override;
  uint32_t stamp(FileHandle h, FileStamp* stamp) override { return previous_.stamp(h, stamp); }
  uint32_t touch(FileHandle h, TouchTimes times) override { return previous_.touch(h, times); }
  uint64_t writes_made(FileHandle h) override { return previous_.writes_made(h); }
  uint32_t remove(const char* name) override;
  LocalDate local_date() override;
  void print(std::string_view text) override;

 private:
  struct Fault {
    Call call;
    int first;  // the call number (1-based, since construction) it starts at
    bool repeats;
    std::optional<uint32_t> code;      // fail with this code
    std::optional<uint32_t> max_bytes; // or shorten the transfer
    bool halve = false;                // or transfer half of it
  };
  using ReadCall = uint32_t (FileServices::*)(FileHandle, void*, uint32_t, uint32_t*);
  using WriteCall = uint32_t (FileServices::*)(FileHandle, const void*, uint32_t, uint32_t*);
  // A read (either kind) with its planned fault, else passed on by `pass`.
  uint32_t faulted_read(FileHandle h, void* buffer, uint32_t count, uint32_t* bytes_read, ReadCall pass);
  // A write (either kind) with its planned fault, else passed on by `pass`.
  uint32_t faulted_write(FileHandle h, const void* buffer, uint32_t count, uint32_t* bytes_written,
                         WriteCall pass);
  // The bytes the transfer moves under the fault.
  static uint32_t shortened(const Fault& fault, uint32_t count);
  // Counts the call and gives the fault that applies to it, if any.
  const Fault* next(Call call);
  void plan(Fault fault, int nth);

  FileServices& previous_;  // the services calls are passed to, put back at the end
  std::array<int, 9> counts_{};
  std::vector<Fault> faults_;
  std::string output_;
  std::optional<LocalDate> date_;
};

}  // namespace quillbox::test
