// Tables keeping their turn between calls (core/turn_lease.h), and the
// keeper: one thread of the process that lets each lease's lock go when its
// time is up.
#pragma once

#include "core/table.h"

namespace quillbox {

// A turn of the table begins: its turn mutex is held until leave_turn. A
// lease the keeper let go meanwhile is wound up (the indexes are no longer
// caught up).
void enter_turn(vellumData& table);
void leave_turn(vellumData& table);

// In a turn: the lease the table holds now.
inline LeaseMode lease_mode(const vellumData& table) { return table.lease.mode.load(); }

// Whether the table may keep its lock past this turn: it owns its files
// (a borrowed handle may be closed behind its back), it is not a bulk load
// (which keeps the lock its own way), and no lease of it ran out lately.
bool may_take_lease(const vellumData& table);

// In a turn that holds the change byte in `mode`: the table keeps it when
// the turn ends. A new lease starts its time; one kept again is renewed.
void keep_lease(vellumData& table, LeaseMode mode);

// The table used its lease now: the keeper lets it go only after
// kLeaseIdleNs without a use.
void renew_lease(vellumData& table);

// In a turn: lets go of the lease's lock now (a change wants the exclusive
// lock, the table closes).
void end_lease(vellumData& table);

// Lets go of the leases of the process's other tables that are between
// turns: a lock another table of this process keeps was in the way.
void end_idle_leases(const vellumData* except);

// The table goes away: its lease ends and the keeper forgets it.
void forget_lease(vellumData& table);

}  // namespace quillbox
