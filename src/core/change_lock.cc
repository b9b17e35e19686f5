#include "core/change_lock.h"

#include "core/header.h"
#include "core/lease_keeper.h"

namespace quillbox {

uint32_t change_lock_timeout = 5000;

namespace {

// Takes the change byte, shared (flags kLockShared) or exclusive: at once
// when it can; else the process's own tables between calls let go of their
// leases, and the wait lasts up to `change_lock_timeout`, the waiting byte
// telling holders in other processes that somebody waits (core/turn_lease.h).
bool take_change_byte(vellumData& table, uint32_t flags) {
  const FileHandle h = table.table_handle;
  if (DosSetFileLocks(h, LockRange{}, kChangeByte, 0, flags) == 0) return true;
  end_idle_leases(&table);
  const bool announced = DosSetFileLocks(h, LockRange{}, kWaitingByte, 0, kLockShared) == 0;
  const bool taken = DosSetFileLocks(h, LockRange{}, kChangeByte, change_lock_timeout, flags) == 0;
  if (announced) (void)DosSetFileLocks(h, kWaitingByte, LockRange{}, 0, 0);
  return taken;
}

}  // namespace

int take_change_lock(vellumData& table) {
  if (table.change_depth > 0) {
    ++table.change_depth;
    return 0;
  }
  enter_turn(table);
  if (lease_mode(table) != LeaseMode::exclusive) {
    end_lease(table);  // a shared one: the exclusive lock is taken anew
    if (!take_change_byte(table, 0)) {
      leave_turn(table);
      return kTableBusy;
    }
    ++table.exclusive_hold;
  }
  table.change_depth = 1;
  return 0;
}

void release_change_lock(vellumData& table) {
  if (table.change_depth == 0 || --table.change_depth > 0) return;
  if (may_take_lease(table)) {
    // Until the lease ends no other writer can change the index files: they
    // stay caught up.
    keep_lease(table, LeaseMode::exclusive);
  } else if (lease_mode(table) != LeaseMode::none) {
    end_lease(table);
  } else {
    forget_caught_up(table);
    // A release can't fail on a handle that holds the lock; closing the
    // handle would release it too.
    (void)DosSetFileLocks(table.table_handle, kChangeByte, LockRange{}, 0, 0);
  }
  leave_turn(table);
}

int take_record_read_lock(vellumData& table, int64_t offset, LockRange* held) {
  *held = {};
  enter_turn(table);
  // Holding the lock, or keeping it, no writer comes in; the read finds a
  // record lock of another handle itself.
  if (holds_change_lock(table) || lease_mode(table) != LeaseMode::none) return 0;
  // A record lock of the table's own would be turned into a shared one (and
  // given back with it) by a lock over its range.
  bool own_record_lock = table.lock_length != 0;
  if (!own_record_lock && offset >= 0 && offset < kChangeLockOffset) {
    LockRange span{static_cast<uint32_t>(offset), kChangeLockOffset + 1 - static_cast<uint32_t>(offset)};
    if (DosSetFileLocks(table.table_handle, LockRange{}, span, 0, kLockShared) == 0) {
      *held = span;
      return 0;
    }
  }
  if (!take_change_byte(table, kLockShared)) {
    leave_turn(table);
    return kTableBusy;
  }
  *held = kChangeByte;
  return 0;
}

void release_record_read_lock(vellumData& table, LockRange held) {
  if (held.length != 0) {
    if (may_take_lease(table)) {
      // The records go, the change byte stays as the table's lease.
      if (held.length > 1) {
        (void)DosSetFileLocks(table.table_handle, LockRange{held.offset, held.length - 1}, LockRange{}, 0, 0);
      }
      keep_lease(table, LeaseMode::shared);
    } else {
      (void)DosSetFileLocks(table.table_handle, held, LockRange{}, 0, 0);
    }
  }
  leave_turn(table);
}

int take_read_lock(vellumData& table, LockRange* held) { return take_record_read_lock(table, -1, held); }

void release_read_lock(vellumData& table, LockRange held) { release_record_read_lock(table, held); }

int catch_up_index(vellumData& table, IndexHandle& index) {
  // Inside a turn that found the file as last seen (a change's, a bulk
  // load's between its changes), the index is as the file holds it.
  if (index.caught_up) return 0;
  if (index.watch.changed(index.file_handle)) {
    if (int rc = index.reload(table); rc != 0) return rc;
    index.watch.look(index.file_handle);
  }
  index.caught_up = true;
  return 0;
}

void forget_own_writes(vellumData& table) {
  table.header_written_in = 0;
  table.end_written_in = 0;
  table.record_known_in = 0;
  table.size_known_in = 0;
}

bool others_lock_no_records(vellumData& table) {
  if (!holds_exclusive(table)) return false;
  const uint64_t generation = table.lease.generation.load();
  if (holds_since(table, table.records_unlocked_in) && table.records_unlocked_generation == generation) return true;
  if (DosLockedByOther(table.table_handle, LockRange{0, kWaitingOffset})) return false;
  table.records_unlocked_in = table.exclusive_hold;
  table.records_unlocked_generation = generation;
  return true;
}

bool known_table_size(const vellumData& table, uint64_t* size) {
  // The take's own writes first: that answer needs no call to the file services.
  if (holds_since(table, table.size_known_in)) {
    *size = table.size_known;
    return true;
  }
  return table.table_watch.knows_size(table.table_handle, size);
}

void settle_table_files(vellumData& table) {
  const bool settled = table.settled_in == table.exclusive_hold && holds_since(table, table.size_known_in);
  if (!settled) {
    table.table_watch.settle(table.table_handle);
    uint64_t size = 0;
    const bool known = holds_exclusive(table) && table.table_watch.knows_size(table.table_handle, &size);
    table.size_known = size;
    table.size_known_in = known ? table.exclusive_hold : 0;
    table.settled_in = known ? table.exclusive_hold : 0;
  }
  if (table.memo_handle != 0) table.memo_watch.settle(table.memo_handle);
  for (auto& index : table.index_list) index->watch.settle(index->file_handle);
}

ReadTurn::ReadTurn(vellumData& table, IndexHandle& index) : table_(table), index_(index) {
  status_ = take_read_lock(table, &held_);
  if (status_ != 0) return;
  taken_ = true;
  // No writer can change the file until the turn ends.
  const bool was_caught_up = index.caught_up;
  status_ = catch_up_index(table, index);
  marks_caught_up_ = !was_caught_up && index.caught_up;
}

ReadTurn::~ReadTurn() {
  if (marks_caught_up_) index_.caught_up = false;
  if (taken_) release_read_lock(table_, held_);
}

ChangeTurn::ChangeTurn(vellumData& table, IndexHandle* index) : table_(table), index_(index) {
  if (table.read_only || !table.is_open()) return;
  outermost_ = !holds_change_lock(table);
  status_ = take_change_lock(table);
  if (status_ != 0) {
    outermost_ = false;
    return;
  }
  held_ = true;
  // A nested turn works from what the outer one read. The record count is
  // read again once a take of the lock (a lease kept holds the same take):
  // no other writer comes in until the table lets go.
  if (outermost_ && table.count_caught_up_in != table.exclusive_hold) {
    table_changed_ = table.table_watch.changed(table.table_handle);
    if (table_changed_) {
      // Reading the header moves the file position; a change may have set
      // it already (write_record_raw writes where seek_end left it).
      uint64_t position = 0;
      DosSetFilePtr(table.table_handle, 0, SeekOrigin::current, &position);
      status_ = reread_record_count(table);
      if (status_ == 0) table.table_watch.look(table.table_handle);
      DosSetFilePtr(table.table_handle, static_cast<int64_t>(position), SeekOrigin::begin, &position);
    }
    if (status_ == 0) table.count_caught_up_in = table.exclusive_hold;
  }
  if (status_ == 0 && index_) status_ = catch_up_index(table, *index_);
}

ChangeTurn::~ChangeTurn() {
  if (!held_) return;
  // A bulk load keeps the table to itself until its next commit point: the
  // changes after this one take no turn and catch up with nobody.
  if (outermost_ && table_.bulk && index_ == nullptr) {
    table_.bulk_hold = true;
    leave_turn(table_);
    return;
  }
  if (outermost_) settle_table_files(table_);
  release_change_lock(table_);
}

}  // namespace quillbox
