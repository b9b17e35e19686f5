#include <quillbox/engine.h>

#include <cstdio>

#include "core/change_lock.h"
#include "platform/file_services.h"
#include "platform/messages.h"
#include "table/record_io.h"

namespace quillbox {

// By default a lock request never waits: a range another handle holds fails at once.
uint32_t lock_timeout = 0;

int lock_record(vellumData& table) {
  LockRange release{table.lock_offset, table.lock_length};
  LockRange take{static_cast<uint32_t>(record_offset(table, table.current_record)),
                 table.record_length()};
  table.lock_offset = take.offset;
  table.lock_length = take.length;
  // Readers keeping a lease serve records they read earlier without looking
  // at the file: the lock is taken in a writer's turn, which waits for them.
  uint32_t rc = take_change_lock(table) == 0 ? 0 : uint32_t{kLockViolation};
  const bool turn_taken = rc == 0;
  if (rc == 0) {
    // Readers of this library hold the records from the one they read
    // onwards shared for a moment (see core/change_lock.h): such a lock is
    // waited out, another handle's record lock only for lock_timeout.
    rc = lock_timeout > 0 ? DosSetFileLocks(table.table_handle, release, take, lock_timeout, 0)
                          : DosSetFileLocks(table.table_handle, release, take, change_lock_timeout,
                                            kLockWaitOutShared);
  }
  // Readers of this library serve records from a read-ahead window while the
  // table file's stamp stays: the lock moves the stamp (the inode's change
  // time, not the modification time) so that they see the record locked.
  if (rc == 0 && (rc = DosTouchFile(table.table_handle, TouchTimes::status)) != 0) {
    (void)DosSetFileLocks(table.table_handle, take, LockRange{}, 0, 0);
  }
  if (turn_taken) release_change_lock(table);
  if (rc != 0) {
    char message[64];
    std::snprintf(message, sizeof message, "Unable to lock file rc = %3.3d", static_cast<int>(rc));
    print_message("Lock rec and range are %d %d %d %d\n", static_cast<int>(release.offset),
                  static_cast<int>(release.length), static_cast<int>(take.offset),
                  static_cast<int>(take.length));
    table.lock_offset = 0;
    table.lock_length = 0;
    print_message("%s", message);
    return kLockFailed;
  }
  return 0;
}

void unlock_record(vellumData& table) {
  if (table.lock_offset == 0 && table.lock_length == 0) return;
  DosSetFileLocks(table.table_handle, LockRange{table.lock_offset, table.lock_length},
                  LockRange{}, lock_timeout, 0);
  table.lock_offset = 0;
  table.lock_length = 0;
}

int lock_and_read_record(vellumData& table) {
  if (int rc = lock_record(table); rc != 0) return rc;
  return read_record(table);
}

}  // namespace quillbox
