// Fields by name, letter case aside, looked up through a small hash table
// built with the field table: a lookup costs one hash and a compare or two,
// however many fields the table has.
#pragma once

#include <cstddef>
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
  // The same, trying first the field after the one of index `last` and
  // then that field itself (a walk over the fields in order asks for the
  // next, a loop over records for the same again): one compare of the name
  // or two when right, no hash.
  int64_t find_near(const char* name, uint32_t last) const;

 private:
  // A name of at most 11 bytes, upper-cased (ASCII letters) and NUL-padded
  // to 16 bytes, as two words.
  struct Key {
    uint64_t low = 0, high = 0;
    bool operator==(const Key&) const = default;
  };
  struct Slot {
    Key key;
    uint32_t index = 0;
    bool used = false;
  };
  // False when the name is too long to be a field's.
  static bool key_of(const char* name, Key& key);
  static size_t hash(const Key& key) {
    return static_cast<size_t>((key.low ^ (key.high * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull >> 40);
  }
  void grow();

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  // By field index, the name a field goes by, upper-cased and NUL-ended;
  // empty-marked for a later field of an earlier field's name, or a name
  // too long for a lookup.
  struct Named {
    char upper[16] = {};
    bool goes_by_it = false;
    // Whether a lookup of `name` finds it: it goes by its name, and `name`
    // spells it (letter case aside).
    bool answers_to(const char* name) const;
  };
  std::vector<Named> by_index_;
  uint32_t used_ = 0;
};

}  // namespace quillbox
