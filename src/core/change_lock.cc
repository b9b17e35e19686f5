#include "core/change_lock.h"

namespace quillbox {

uint32_t change_lock_timeout = 5000;

namespace {

constexpr LockRange kChangeByte{kChangeLockOffset, 1};

}  // namespace

int take_change_lock(vellumData& table) {
  if (table.change_depth > 0) {
    ++table.change_depth;
    return 0;
  }
  if (DosSetFileLocks(table.table_handle, LockRange{}, kChangeByte, change_lock_timeout, 0) != 0) {
    return kTableBusy;
  }
  table.change_depth = 1;
  return 0;
}

void release_change_lock(vellumData& table) {
  if (table.change_depth == 0 || --table.change_depth > 0) return;
  // A release can't fail on a handle that holds the lock; closing the handle
  // would release it too.
  (void)DosSetFileLocks(table.table_handle, kChangeByte, LockRange{}, 0, 0);
}

int take_read_lock(vellumData& table) {
  if (holds_change_lock(table)) return 0;
  uint32_t rc = DosSetFileLocks(table.table_handle, LockRange{}, kChangeByte, change_lock_timeout,
                                kLockShared);
  return rc == 0 ? 0 : kTableBusy;
}

void release_read_lock(vellumData& table) {
  if (holds_change_lock(table)) return;
  (void)DosSetFileLocks(table.table_handle, kChangeByte, LockRange{}, 0, 0);
}

}  // namespace quillbox
