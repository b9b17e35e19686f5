// Taking turns with other writers of a table, in this process or another.
//
// Every change of a table (a record appended or rewritten with its memo texts
// and index entries, a tag or key file built, the header written at close)
// runs while its handle holds an exclusive lock on one byte of the table file
// far past any record, where record locks never reach. A reader holds a
// shared lock on the same byte while it brings in a record and its memo
// texts, so that it never sees half of a change. Neither lock touches record
// bytes: reading a record nobody locked with lock_record is never refused by
// them.
//
// Holding the lock, a writer first catches up with what other writers did
// since its last turn (each file's FileWatch tells whether they changed it),
// and before it lets go it makes its own writes show in the files' stamps.
#pragma once

#include <cstdint>

#include "core/lease_keeper.h"
#include "core/table.h"

namespace quillbox {

// Takes the change lock, waiting up to `change_lock_timeout` milliseconds for
// another writer. Nested takes by the same table count; the outermost take
// and release are the table's turn (core/lease_keeper.h), and the release
// may keep the lock as the table's lease; a take that continues a lease is
// no new take (vellumData::exclusive_hold). 0, or kTableBusy when the wait
// ran out (nothing is held then).
int take_change_lock(vellumData& table);
void release_change_lock(vellumData& table);
// Whether the table holds its change lock now.
inline bool holds_change_lock(const vellumData& table) { return table.change_depth > 0; }

// In a turn: whether the table holds the change lock, in a change or kept
// between calls.
inline bool holds_exclusive(const vellumData& table) {
  return holds_change_lock(table) || lease_mode(table) == LeaseMode::exclusive;
}

// Whether the table holds the change lock it took as `hold`
// (vellumData::exclusive_hold): what it wrote since is what the file holds.
inline bool holds_since(const vellumData& table, uint64_t hold) {
  return hold != 0 && hold == table.exclusive_hold && holds_exclusive(table);
}

// The table knows nothing any more of the table file's bytes from its own
// writes (header, end-of-file marker, record, size): a change was taken back,
// or bytes went where it does not follow them.
void forget_own_writes(vellumData& table);

// In a writer's turn: whether no other handle, in this process or another,
// holds a lock on any record, so that a record's read or rewrite needs no
// probe of its own (an owned transfer). Another handle takes a record lock
// only in a writer's turn, so one look over every record's bytes holds for the
// whole take of the change lock; a lease kept looks again each time the keeper
// lets it run on (kLeaseLongestNs), for programs that lock records without
// taking turns. False when a lock was found: each transfer then probes.
bool others_lock_no_records(vellumData& table);

// The table file's size, when the table knows it without a look: nothing was
// written through its handle since its last look, or it holds the lock it
// took when it last learned the size.
bool known_table_size(const vellumData& table, uint64_t* size);

// The reader's turn: a shared lock on the same byte, unless the table holds
// the change lock or a lease already (a write reads its own table). 0 with
// `held` what to give back to release_read_lock, or kTableBusy. The release
// may keep the byte as the table's lease.
int take_read_lock(vellumData& table, LockRange* held);
void release_read_lock(vellumData& table, LockRange held);

// The reader's turn for one record at [offset, offset + length): one shared
// lock from the record's first byte through the change byte, which both keeps
// writers out and finds no other handle holding the record locked, so the
// read that follows needs no probe of its own. When another handle holds a
// lock in that span (a writer at work, or a record lock of its own), it falls
// back to take_read_lock, and the read finds a record lock itself. 0 with
// `held` the range to give back to release_record_read_lock (none when the
// table holds the change lock or a lease: under a shared lease the read
// finds a record lock itself), or kTableBusy.
int take_record_read_lock(vellumData& table, int64_t offset, LockRange* held);
void release_record_read_lock(vellumData& table, LockRange held);

// In a turn (the change lock, or the reader's): reads the index again when
// another writer changed its file since this table last looked. The index is
// then caught up (IndexHandle::caught_up) until the change lock goes, or the
// reader's turn that caught it up ends. 0, or the reload's code.
int catch_up_index(vellumData& table, IndexHandle& index);

// At the end of a change, before the lock is let go: the table, memo and
// index files show its writes to the other writers' watches
// (platform/file_watch.h). The table file needs it once a take of the lock:
// its stamp then differs from any other handle's last look, and no other
// handle looks before the lock goes.
void settle_table_files(vellumData& table);

// A reader's turn over an index walk (a whole walk, or finding the current
// record's entries): the shared lock, and `index` reloaded first when another
// writer changed its file; meanwhile the index is caught up. Check status()
// before reading; 0, kTableBusy, or the reload's code.
class ReadTurn {
 public:
  ReadTurn(vellumData& table, IndexHandle& index);
  ~ReadTurn();
  ReadTurn(const ReadTurn&) = delete;
  ReadTurn& operator=(const ReadTurn&) = delete;
  int status() const { return status_; }

 private:
  vellumData& table_;
  IndexHandle& index_;
  bool taken_ = false;
  LockRange held_;
  bool marks_caught_up_ = false;
  int status_ = 0;
};

// One writer's turn, from construction to destruction: the change lock, and
// for the outermost turn of the table the record count read again when
// another writer changed the table file, and `index` (when given) reloaded
// when its file changed. At the end the table's files show this turn's writes
// to the other writers (settle_table_files). A table open for reading only
// takes no turn: its writes are refused anyway. Check status() before writing. In bulk
// mode the outermost turn of a table change (no `index`) keeps the lock
// (vellumData::bulk_hold) until end_bulk_hold at the next commit point.
class ChangeTurn {
 public:
  explicit ChangeTurn(vellumData& table, IndexHandle* index = nullptr);
  ~ChangeTurn();
  ChangeTurn(const ChangeTurn&) = delete;
  ChangeTurn& operator=(const ChangeTurn&) = delete;

  // 0: go ahead. kTableBusy when another writer kept the lock too long, or
  // the code of a file that could not be read again: nothing may be written.
  int status() const { return status_; }
  // This turn took the lock first and catches up for the table.
  bool outermost() const { return outermost_; }
  // Another writer changed the table file since this table last looked.
  bool table_changed() const { return table_changed_; }

 private:
  vellumData& table_;
  IndexHandle* index_;
  bool held_ = false;
  bool outermost_ = false;
  bool table_changed_ = false;
  int status_ = 0;
};

}  // namespace quillbox
