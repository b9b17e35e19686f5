#include "core/field_names.h"


#include "platform/coding.h"

namespace quillbox {
namespace {

constexpr size_t kMaxNameLength = 11;

// Each byte of the word that is an ASCII lower-case letter made upper case,
// eight at a time.
uint64_t upper_case(uint64_t word) {
  constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  uint64_t low7 = word & ~highs;
  uint64_t from_a = low7 + ones * (0x80 - 'a');      // high bit: byte >= 'a'
  uint64_t past_z = low7 + ones * (0x80 - 'z' - 1);  // high bit: byte > 'z'
  uint64_t letters = from_a & ~past_z & ~word & highs;
  return word ^ (letters >> 2);  // 0x80 >> 2 is the case bit 0x20
}

}  // namespace

bool FieldNames::key_of(const char* name, Key& key) {
  // Byte by byte: names are short, and a lookup runs for every field a
  // program asks for by name.
  uint8_t bytes[16] = {};
  size_t length = 0;
  for (; length <= kMaxNameLength && name[length] != '\0'; ++length) bytes[length] = static_cast<uint8_t>(name[length]);
  if (length > kMaxNameLength) return false;
  key.low = upper_case(get_u64(bytes));
  key.high = upper_case(get_u64(bytes + 8));
  return true;
}

bool FieldNames::Named::answers_to(const char* name) const {
  if (!goes_by_it) return false;
  for (size_t i = 0; i <= kMaxNameLength; ++i) {
    char given = name[i];
    if (given >= 'a' && given <= 'z') given = static_cast<char>(given - 'a' + 'A');
    if (given != upper[i]) return false;
    if (given == '\0') return true;
  }
  return false;
}

void FieldNames::clear() {
  slots_.clear();
  by_index_.clear();
  used_ = 0;
}

void FieldNames::grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.resize(old.empty() ? 16 : old.size() * 2);
  used_ = 0;
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (!slot.used) continue;
    size_t at = hash(slot.key) & mask;
    while (slots_[at].used) at = (at + 1) & mask;
    slots_[at] = slot;
    ++used_;
  }
}

void FieldNames::add(const char* name, uint32_t index) {
  if (by_index_.size() <= index) by_index_.resize(size_t{index} + 1);
  Key key;
  if (!key_of(name, key)) return;  // no lookup can name it
  if ((used_ + 1) * 2 > slots_.size()) grow();
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash(key) & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (!slot.used) {
      slot = {key, index, true};
      ++used_;
      Named& named = by_index_[index];
      put_u64(reinterpret_cast<uint8_t*>(named.upper), key.low);
      put_u64(reinterpret_cast<uint8_t*>(named.upper) + 8, key.high);
      named.goes_by_it = true;
      return;
    }
    if (slot.key == key) return;  // an earlier field has the name
  }
}

int64_t FieldNames::find(const char* name) const {
  Key key;
  if (slots_.empty() || !key_of(name, key)) return -1;
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash(key) & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (!slot.used) return -1;
    if (slot.key == key) return slot.index;
  }
}

int64_t FieldNames::find_near(const char* name, uint32_t last) const {
  const size_t count = by_index_.size();
  const size_t next = size_t{last} + 1 < count ? size_t{last} + 1 : 0;
  if (next < count && by_index_[next].answers_to(name)) return static_cast<int64_t>(next);
  if (last < count && by_index_[last].answers_to(name)) return last;
  return find(name);
}

}  // namespace quillbox
