// A table's turn kept from one call to the next.
//
// Taking and letting go of the change lock costs two system calls, and a
// reader that did not hold it must look at the file's stamp before it may
// serve a record it read earlier. A table used over and over therefore keeps
// the lock it had (shared after a read, exclusive after a change) for a few
// milliseconds: while it holds it no other writer can have changed anything,
// so its next call needs neither the lock nor a look. The lease keeper (a
// thread of this library, core/lease_keeper.h) lets the lock go once the
// table has been idle for kLeaseIdleNs. Every kLeaseLongestNs it looks
// whether another handle waits for the lock (a waiter holds the byte before
// the change byte shared while it waits): then it lets the lock go, and the
// table takes no lease for kLeaseQuietNs, so that the waiter gets its turn.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/file_services.h"

namespace quillbox {

// The byte the change lock holds: the last whole byte a 32-bit lock offset
// names. A table whose records reached it could not be locked record by
// record anyway.
inline constexpr uint32_t kChangeLockOffset = 0xFFFFFFFE;

// Held shared by a handle while it waits for the change byte.
inline constexpr uint32_t kWaitingOffset = kChangeLockOffset - 1;

inline constexpr LockRange kChangeByte{kChangeLockOffset, 1};
inline constexpr LockRange kWaitingByte{kWaitingOffset, 1};

inline constexpr int64_t kLeaseIdleNs = 2'000'000;
inline constexpr int64_t kLeaseLongestNs = 20'000'000;
inline constexpr int64_t kLeaseQuietNs = 10'000'000;

enum class LeaseMode : int { none, shared, exclusive };

struct TurnLease {
  // Held by every turn of the table (recursively: turns nest), and by the
  // keeper while it lets the lock go: the lock never goes in the middle of
  // a turn.
  std::recursive_mutex turn;
  std::atomic<LeaseMode> mode{LeaseMode::none};
  // The keeper let the lock go: what the table held true because of it (its
  // indexes caught up) is dropped when its next turn begins.
  std::atomic<bool> lapsed{false};
  // When the lease was taken, or last found nobody waiting for the lock.
  std::atomic<int64_t> since_ns{0};
  // Counts the table's uses of the lease (see the keeper).
  std::atomic<uint64_t> uses{0};
  // No lease is taken before this time (steady clock).
  std::atomic<int64_t> quiet_until_ns{0};
  // Counts the leases taken, and each time the keeper lets one run on. What
  // the table learned of the file under one generation holds while it lasts:
  // a read-ahead window serves reads, and a look that found no record lock
  // of another handle spares transfers their probes. So what a program that
  // takes no locks did is seen within kLeaseLongestNs.
  std::atomic<uint64_t> generation{0};
};

}  // namespace quillbox
