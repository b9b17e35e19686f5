#include "core/key_sort.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/coding.h"

namespace quillbox {
namespace {

struct SortItem {
  uint64_t prefix;
  uint32_t index;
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

// Each entry is sorted by an 8-byte prefix that orders like its key (for a
// number, the whole key), so most comparisons never touch the key bytes.
bool KeyRun::sorted(std::vector<uint32_t>& order) const {
  std::vector<SortItem> items;
  try {
    items.resize(count_);
    order.resize(count_);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (uint32_t i = 0; i < count_; ++i) items[i] = {order_prefix(key(i)), i};
  const size_t rest = shape_.numeric || shape_.length <= 8 ? 0 : shape_.length - 8u;
  std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    int d = rest == 0 ? 0 : std::memcmp(key(a.index) + 8, key(b.index) + 8, rest);
    return d < 0 || (d == 0 && a.index < b.index);
  });
  for (uint32_t i = 0; i < count_; ++i) order[i] = items[i].index;
  return true;
}

// Unsigned 64-bit values that order as the keys do: a character key's first
// 8 bytes read big-endian; a double's bits with the sign flipped, and all bits
// flipped for negative numbers.
uint64_t KeyRun::order_prefix(const uint8_t* k) const {
  if (shape_.numeric) {
    uint64_t bits = get_u64(k);
    return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
  }
  uint64_t prefix = 0;
  for (size_t i = 0; i < 8; ++i) prefix = prefix << 8 | (i < shape_.length ? k[i] : 0);
  return prefix;
}

}  // namespace quillbox
