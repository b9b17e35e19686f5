#include "core/key_sort.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/coding.h"

namespace quillbox {
namespace {

// A key's first 16 bytes as two numbers that order like them, and its entry.
struct SortItem {
  uint64_t high;
  uint64_t low;
  KeyRun::Sorted entry;
};

}  // namespace

KeyRun::KeyRun(KeyShape shape, size_t capacity)
    : shape_(shape), entry_size_(shape.length + 4u),
      bytes_(new (std::nothrow) uint8_t[capacity * entry_size_]) {}

void KeyRun::add(uint32_t record, const uint8_t* key) {
  uint8_t* at = bytes_.get() + size_t{count_} * entry_size_;
  put_u32(at, record);
  std::memcpy(at + 4, key, shape_.length);
  ++count_;
}

uint32_t KeyRun::record(uint32_t i) const { return get_u32(bytes_.get() + size_t{i} * entry_size_); }

// Each entry is sorted by a 16-byte prefix that orders like its key (for a
// number, the whole key), so most comparisons never touch the key bytes.
bool KeyRun::sorted(std::vector<Sorted>& order) const {
  std::vector<SortItem> items;
  try {
    items.resize(count_);
    order.resize(count_);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (uint32_t i = 0; i < count_; ++i) {
    items[i] = {order_prefix(key(i), 0), order_prefix(key(i), 8), {i, record(i)}};
  }
  const size_t rest = shape_.numeric || shape_.length <= 16 ? 0 : shape_.length - 16u;
  std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    int d = rest == 0 ? 0 : std::memcmp(key(a.entry.index) + 16, key(b.entry.index) + 16, rest);
    return d < 0 || (d == 0 && a.entry.index < b.entry.index);
  });
  for (uint32_t i = 0; i < count_; ++i) order[i] = items[i].entry;
  return true;
}

// Unsigned 64-bit values that order as the keys do: 8 bytes of a character
// key from `from` on, read big-endian; a double's bits with the sign flipped,
// and all bits flipped for negative numbers (its second half 0).
uint64_t KeyRun::order_prefix(const uint8_t* k, size_t from) const {
  if (shape_.numeric) {
    if (from != 0) return 0;
    uint64_t bits = get_u64(k);
    return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
  }
  uint64_t prefix = 0;
  if (from + 8 <= shape_.length) {
    for (size_t i = from; i < from + 8; ++i) prefix = prefix << 8 | k[i];
    return prefix;
  }
  for (size_t i = from; i < from + 8; ++i) prefix = prefix << 8 | (i < shape_.length ? k[i] : 0);
  return prefix;
}

}  // namespace quillbox
