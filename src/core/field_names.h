// Fields by name, letter case aside, looked up through a small hash table
// built with the field table: a lookup costs one hash and a compare or two,
// however many fields the table has.
#pragma once

#include <cstdint>
#include <vector>

namespace quillbox {

class FieldNames {
 public:
  void clear();
  // The field of that index (in descriptor order) goes by `name`, unless an
  // earlier field has that name already: the first keeps it.
  void add(const char* name, uint32_t index);
  // The index of the first field of that name, -1 when there is none.
  int64_t find(const char* name) const;

 private:
  static constexpr int kNameSize = 12;  // names are at most 11 bytes
  struct Slot {
    char name[kNameSize] = {};  // upper case, NUL-padded
    uint32_t index = 0;
    bool used = false;
  };
  // Upper-cases `name` into `key` (NUL-padded) and hashes it; false when the
  // name is too long to be a field's.
  static bool key_of(const char* name, char (&key)[kNameSize], uint32_t& hash);
  void grow();

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  uint32_t used_ = 0;
};

}  // namespace quillbox
