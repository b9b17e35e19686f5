#include "core/key_sort.h"

#include <cstring>
#include <new>

#include "platform/coding.h"

namespace quillbox {
namespace {

// An entry is its key and then its record number, both in a form whose bytes
// compare, as unsigned bytes, the way keys and numbers order: a character
// key as it is; a numeric key's double with its sign bit flipped (all bits
// for a negative number), big-endian; the record number big-endian. Sorting
// the entries' bytes then sorts by key, and equal keys by record.
uint64_t sortable_bits(uint64_t bits) { return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63); }
uint64_t double_bits(uint64_t sortable) {
  return sortable >> 63 ? sortable & ~(uint64_t{1} << 63) : ~sortable;
}

void put_big_endian(uint8_t* at, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}
uint64_t get_big_endian(const uint8_t* at, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes; ++i) value = value << 8 | at[i];
  return value;
}

// Buckets this small are put in order by insertion.
constexpr uint32_t kInsertionLimit = 24;

// Most significant byte first, each byte's buckets made in place (an
// American flag sort): no memory but one entry's, each level of bytes read
// once per entry, and a stack of a kilobyte per byte of depth.
class EntrySorter {
 public:
  explicit EntrySorter(size_t size) : size_(size) {}

  void sort(uint8_t* base, uint32_t n, size_t depth) {
    uint32_t start[257];
    for (;;) {
      if (n <= kInsertionLimit || depth >= size_) {
        insertion_sort(base, n, depth);
        return;
      }
      if (distribute(base, n, depth, start)) break;
      ++depth;  // one byte for all: the next one decides
    }
    // Each bucket shares the bytes up to and with `depth`.
    for (int b = 0; b < 256; ++b) {
      uint32_t count = start[b + 1] - start[b];
      if (count > 1) sort(base + size_t{start[b]} * size_, count, depth + 1);
    }
  }

 private:
  // Moves the entries into 256 buckets by their byte at `depth`, bucket b
  // from start[b] on. False, with nothing moved, when they all share it.
  bool distribute(uint8_t* base, uint32_t n, size_t depth, uint32_t (&start)[257]) {
    uint32_t count[256] = {};
    for (uint32_t i = 0; i < n; ++i) ++count[base[size_t{i} * size_ + depth]];
    if (count[base[depth]] == n) return false;
    start[0] = 0;
    for (int b = 0; b < 256; ++b) start[b + 1] = start[b] + count[b];
    uint32_t next[256];
    for (int b = 0; b < 256; ++b) next[b] = start[b];
    for (int b = 0; b < 256; ++b) {
      while (next[b] < start[b + 1]) {
        uint8_t* here = base + size_t{next[b]} * size_;
        int c = here[depth];
        if (c == b) {
          ++next[b];
        } else {
          // Into its bucket; what stood there comes here and is looked at next.
          swap(here, base + size_t{next[c]++} * size_);
        }
      }
    }
    return true;
  }

  void swap(uint8_t* a, uint8_t* b) {
    std::memcpy(spare_, a, size_);
    std::memcpy(a, b, size_);
    std::memcpy(b, spare_, size_);
  }

  void insertion_sort(uint8_t* base, uint32_t n, size_t depth) {
    const size_t rest = size_ - depth;
    for (uint32_t i = 1; i < n; ++i) {
      std::memcpy(spare_, base + size_t{i} * size_, size_);
      size_t j = i;
      while (j > 0 && std::memcmp(base + (j - 1) * size_ + depth, spare_ + depth, rest) > 0) {
        std::memcpy(base + j * size_, base + (j - 1) * size_, size_);
        --j;
      }
      std::memcpy(base + j * size_, spare_, size_);
    }
  }

  size_t size_;
  uint8_t spare_[kMaxKeyLength + 8];  // one entry: the longest key and a record number
};

}  // namespace

// A key longer than any this library builds is not sorted (nor held).
KeyRun::KeyRun(KeyShape shape, size_t capacity)
    : shape_(shape), entry_size_(shape.length + 4u),
      bytes_(shape.length <= kMaxKeyLength ? new (std::nothrow) uint8_t[capacity * entry_size_] : nullptr) {}

void KeyRun::add(uint32_t record, const uint8_t* key) {
  uint8_t* at = entry(count_);
  if (shape_.numeric) {
    put_big_endian(at, sortable_bits(get_u64(key)), 8);
  } else {
    std::memcpy(at, key, shape_.length);
  }
  put_big_endian(at + shape_.length, record, 4);
  ++count_;
}

void KeyRun::sort() {
  EntrySorter(entry_size_).sort(bytes_.get(), count_, 0);
  if (!shape_.numeric) return;
  for (uint32_t i = 0; i < count_; ++i) put_u64(entry(i), double_bits(get_big_endian(entry(i), 8)));
}

uint32_t KeyRun::record(uint32_t i) const {
  return static_cast<uint32_t>(get_big_endian(entry(i) + shape_.length, 4));
}

}  // namespace quillbox
