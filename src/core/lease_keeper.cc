#include "core/lease_keeper.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace quillbox {
namespace {

int64_t steady_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The keeper's calls go to the system's services, not through a seam a test
// installed: they run on their own thread, at times of their own, and are
// not the caller's.
FileServices& keeper_services() { return system_file_services(); }

// Lets go of the table's lease lock; its turn mutex is held. `waited`:
// another handle waits for it, and gets in before the next lease.
void drop_lock(vellumData& table, int64_t now, bool waited) {
  TurnLease& lease = table.lease;
  // Writers of other handles may come in from here on: the mode goes first.
  lease.mode = LeaseMode::none;
  if (waited) lease.quiet_until_ns = now + kLeaseQuietNs;
  (void)keeper_services().set_file_locks(table.table_handle, kChangeByte, LockRange{}, 0, 0);
}

// The tables holding a lease, and the thread that ends them. Made once and
// never destroyed: the thread may still wait while the process exits.
class Keeper {
 public:
  static Keeper& instance() {
    static Keeper* keeper = new Keeper;
    return *keeper;
  }

  void keep(vellumData* table) {
    std::unique_lock lock(mutex_);
    auto kept = std::find_if(tables_.begin(), tables_.end(), [&](const Kept& k) { return k.table == table; });
    if (kept == tables_.end()) tables_.push_back({table, table->lease.uses.load(), steady_now_ns()});
    if (!running_) {
      running_ = true;
      started_ = false;
      std::thread([this] { run(); }).detach();
      // Until the thread waits for work it may be inside the memory
      // allocator, whose locks a fork would leave held in the child (some
      // allocators, such as the address sanitizer's, do not take them
      // around a fork); the keeper's mutex, which a fork does take, keeps
      // it out of the allocator from then on.
      wake_->wait(lock, [this] { return started_; });
    }
    wake_->notify_one();
  }

  void forget(vellumData* table) {
    std::lock_guard guard(mutex_);
    tables_.erase(std::remove_if(tables_.begin(), tables_.end(), [&](const Kept& k) { return k.table == table; }),
                  tables_.end());
  }

  // Ends the leases whose time is up (every one but `except` when `all`) of
  // tables between turns; the soonest time a kept lease is up.
  int64_t end_leases(bool all, const vellumData* except) {
    const int64_t now = steady_now_ns();
    int64_t next = INT64_MAX;
    for (size_t i = 0; i < tables_.size();) {
      Kept& kept = tables_[i];
      vellumData& table = *kept.table;
      TurnLease& lease = table.lease;
      // A use since the last look counts as a use now.
      if (const uint64_t uses = lease.uses.load(std::memory_order_relaxed); uses != kept.uses) {
        kept.uses = uses;
        kept.used_at = now;
      }
      const int64_t idle_end = kept.used_at + kLeaseIdleNs;
      const int64_t due = std::min(idle_end, lease.since_ns.load() + kLeaseLongestNs);
      const bool wanted = &table != except && (all || now >= due);
      if (wanted && lease.turn.try_lock()) {
        const bool in_use = !all && now < idle_end;
        const bool waited = in_use && keeper_services().locked_by_other(table.table_handle, kWaitingByte);
        if (in_use && !waited) {
          // In use, and nobody waits: kept for another while.
          lease.since_ns = now;
          ++lease.generation;
          lease.turn.unlock();
          next = std::min(next, std::min(idle_end, now + kLeaseLongestNs));
          ++i;
          continue;
        }
        if (lease.mode != LeaseMode::none) {
          drop_lock(table, now, waited);
          lease.lapsed = true;  // wound up by the table's next turn
        }
        lease.turn.unlock();
        tables_.erase(tables_.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      // A table in a turn is looked at again shortly.
      next = std::min(next, wanted ? now + kLeaseIdleNs / 4 : due);
      ++i;
    }
    return next;
  }

  std::mutex& mutex() { return mutex_; }

  // After a fork the child holds no lease of its own (the locks belong to
  // the open file descriptions it shares with its parent, whose keeper lets
  // them go) and has no keeper thread. The condition variable may count the
  // parent's keeper as waiting, a thread the child lacks: the child's keeper
  // waits on a new one (the old one is kept, never to be used).
  void forget_all_in_child() {
    for (Kept& kept : tables_) {
      kept.table->lease.mode = LeaseMode::none;
      kept.table->lease.lapsed = true;
    }
    tables_.clear();
    running_ = false;
    retired_.push_back(wake_);
    wake_ = new std::condition_variable;
  }

 private:
  Keeper() {
    pthread_atfork([] { Keeper::instance().mutex_.lock(); }, [] { Keeper::instance().mutex_.unlock(); },
                   [] {
                     Keeper& keeper = Keeper::instance();
                     keeper.forget_all_in_child();
                     keeper.mutex_.unlock();
                   });
  }

  void run() {
    std::unique_lock lock(mutex_);
    started_ = true;
    wake_->notify_all();
    for (;;) {
      if (tables_.empty()) {
        wake_->wait(lock);
        continue;
      }
      const int64_t next = end_leases(false, nullptr);
      if (next == INT64_MAX) continue;
      wake_->wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(next)));
    }
  }

  std::mutex mutex_;
  std::condition_variable* wake_ = new std::condition_variable;
  std::vector<std::condition_variable*> retired_;
  // A table keeping a lease, its uses when the keeper last looked, and the
  // time it last saw them grow: uses are counted, not timed, so that a use
  // costs no look at the clock.
  struct Kept {
    vellumData* table;
    uint64_t uses;
    int64_t used_at;
  };
  std::vector<Kept> tables_;
  bool running_ = false;
  bool started_ = false;  // the thread runs; told through wake_ as well
};

}  // namespace

void enter_turn(vellumData& table) {
  table.lease.turn.lock();
  if (table.lease.lapsed.exchange(false)) forget_caught_up(table);
}

void leave_turn(vellumData& table) { table.lease.turn.unlock(); }

bool may_take_lease(const vellumData& table) {
  if (table.owns_files != 1 || table.bulk) return false;
  const int64_t quiet_until = table.lease.quiet_until_ns.load();
  return quiet_until == 0 || steady_now_ns() >= quiet_until;
}

void keep_lease(vellumData& table, LeaseMode mode) {
  TurnLease& lease = table.lease;
  renew_lease(table);
  if (lease.mode == LeaseMode::none) {
    ++lease.generation;
    lease.since_ns = steady_now_ns();
    lease.mode = mode;
    Keeper::instance().keep(&table);
    return;
  }
  lease.mode = mode;
}

void renew_lease(vellumData& table) { table.lease.uses.fetch_add(1, std::memory_order_relaxed); }

void end_lease(vellumData& table) {
  if (table.lease.mode == LeaseMode::none) return;
  drop_lock(table, steady_now_ns(), false);
  forget_caught_up(table);
  Keeper::instance().forget(&table);
}

void end_idle_leases(const vellumData* except) {
  Keeper& keeper = Keeper::instance();
  std::lock_guard guard(keeper.mutex());
  (void)keeper.end_leases(true, except);
}

void forget_lease(vellumData& table) {
  enter_turn(table);
  end_lease(table);
  leave_turn(table);
}

}  // namespace quillbox
