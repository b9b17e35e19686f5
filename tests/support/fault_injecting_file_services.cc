/*
 * Stands in front of the file services installed before it and makes chosen calls fail or move
 * fewer bytes. A test plans faults by kind of call; each file call made here is counted by next(),
 * which picks the fault that applies, and the method then returns the planned code, shortens the
 * transfer or forwards the call unchanged. Printed text is collected instead of forwarded, and the
 * date can be fixed. Nested objects must be destroyed in reverse order of creation, since each
 * puts back the services it found.
 */
#include "support/fault_injecting_file_services.h"

#include <algorithm>

namespace quillbox::test {

FaultInjectingFileServices::FaultInjectingFileServices()
    : previous_(file_services()) {
  // previous_ has to be taken before this, or it would refer to this object and forwarding would
  // recurse.
  install_file_services(this);
}

FaultInjectingFileServices::~FaultInjectingFileServices() {
  // The system services are put back by installing null, other services by their address.
  install_file_services(&previous_ == &system_file_services() ? nullptr : &previous_);
}

void FaultInjectingFileServices::plan(Fault fault, int nth) {
  // nth counts from this moment, with values below 1 taken as 1: after 3 writes, nth 2 gives first
  // = 5.
  fault.first = count(fault.call) + std::max(nth, 1);
  faults_.push_back(fault);
}

void FaultInjectingFileServices::fail(Call call, uint32_t code, int nth, Repeat repeat) {
  plan({call, 0, repeat == Repeat::from_then_on, code, std::nullopt}, nth);
}

void FaultInjectingFileServices::limit_transfer(Call call, uint32_t max_bytes, int nth,
                                                Repeat repeat) {
  plan({call, 0, repeat == Repeat::from_then_on, std::nullopt, max_bytes}, nth);
}

void FaultInjectingFileServices::halve_transfer(Call call, int nth, Repeat repeat) {
  plan({call, 0, repeat == Repeat::from_then_on, std::nullopt, std::nullopt, true}, nth);
}

uint32_t FaultInjectingFileServices::shortened(const Fault& fault, uint32_t count) {
  // Halving rounds down, so a count of 1 becomes 0. Without halve, max_bytes must hold a value.
  return fault.halve ? count / 2 : std::min(count, *fault.max_bytes);
}

// The call counts keep running; plan() adds them in, so later faults still count from their own
// planning.
void FaultInjectingFileServices::clear_faults() { faults_.clear(); }

// Counts the call even when no fault applies. The earliest planned match wins, and the pointer is
// good only until faults_ changes.
const FaultInjectingFileServices::Fault* FaultInjectingFileServices::next(Call call) {
  int number = ++counts_[static_cast<size_t>(call)];
  for (const Fault& fault : faults_) {
    if (fault.call == call && (number == fault.first || (fault.repeats && number > fault.first)))
      return &fault;
  }
  return nullptr;
}

uint32_t FaultInjectingFileServices::open(const char* name, uint32_t open_flags,
                                          uint32_t open_mode, FileHandle* handle,
                                          uint32_t* action) {
  if (const Fault* fault = next(Call::open); fault && fault->code) {
    if (handle) *handle = 0;
    if (action) *action = 0;
    return *fault->code;
  }
  return previous_.open(name, open_flags, open_mode, handle, action);
}

uint32_t FaultInjectingFileServices::read(FileHandle h, void* buffer, uint32_t count,
                                          uint32_t* bytes_read) {
  const Fault* fault = next(Call::read);
  if (fault && fault->code) {
    if (bytes_read) *bytes_read = 0;
    return *fault->code;
  }
  // A fault without a code shortens the request; the services behind then report the smaller
  // number themselves.
  if (fault) count = shortened(*fault, count);
  return previous_.read(h, buffer, count, bytes_read);
}

uint32_t FaultInjectingFileServices::write(FileHandle h, const void* buffer, uint32_t count,
                                           uint32_t* bytes_written) {
  const Fault* fault = next(Call::write);
  if (fault && fault->code) {
    if (bytes_written) *bytes_written = 0;
    return *fault->code;
  }
  if (fault) count = shortened(*fault, count);
  return previous_.write(h, buffer, count, bytes_written);
}

uint32_t FaultInjectingFileServices::set_file_ptr(FileHandle h, int64_t distance,
                                                  SeekOrigin origin, uint64_t* new_position) {
  // A transfer limit planned for this call has no code and is passed over.
  if (const Fault* fault = next(Call::set_file_ptr); fault && fault->code) return *fault->code;
  return previous_.set_file_ptr(h, distance, origin, new_position);
}

uint32_t FaultInjectingFileServices::set_file_size(FileHandle h, uint64_t size) {
  if (const Fault* fault = next(Call::set_file_size); fault && fault->code) return *fault->code;
  return previous_.set_file_size(h, size);
}

uint32_t FaultInjectingFileServices::set_file_locks(FileHandle h, LockRange unlock,
                                                    LockRange lock, uint32_t timeout_ms,
                                                    uint32_t flags) {
  if (const Fault* fault = next(Call::set_file_locks); fault && fault->code) return *fault->code;
  return previous_.set_file_locks(h, unlock, lock, timeout_ms, flags);
}

uint32_t FaultInjectingFileServices::close(FileHandle h) {
  if (const Fault* fault = next(Call::close); fault && fault->code) return *fault->code;
  return previous_.close(h);
}

uint32_t FaultInjectingFileServices::remove(const char* name) {
  if (const Fault* fault = next(Call::remove); fault && fault->code) return *fault->code;
  return previous_.remove(name);
}

LocalDate FaultInjectingFileServices::local_date() {
  return date_ ? *date_ : previous_.local_date();
}

void FaultInjectingFileServices::print(std::string_view text) { output_.append(text); }

}  // namespace quillbox::test
