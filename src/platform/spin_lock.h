// Platform layer: a lock for the few instructions the file services hold
// one (a look-up in the table of open handles, a position stored). Taking
// and giving it back costs two atomic operations where a mutex costs two
// library calls; a taker that finds it held spins a little, then yields.
#pragma once

#include <atomic>
#include <thread>

namespace quillbox {

class SpinLock {
 public:
  void lock() noexcept {
    while (held_.test_and_set(std::memory_order_acquire)) {
      for (int spins = 0; held_.test(std::memory_order_relaxed); ++spins) {
        if (spins >= kSpinsBeforeYield) std::this_thread::yield();
      }
    }
  }
  void unlock() noexcept { held_.clear(std::memory_order_release); }

 private:
  static constexpr int kSpinsBeforeYield = 64;
  std::atomic_flag held_;
};

}  // namespace quillbox
