#include "core/field_names.h"

#include <cstring>

namespace quillbox {

bool FieldNames::key_of(const char* name, char (&key)[kNameSize], uint32_t& hash) {
  std::memset(key, 0, sizeof key);
  hash = 2166136261u;  // FNV-1a
  for (int i = 0; name[i] != '\0'; ++i) {
    if (i == kNameSize - 1) return false;
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    key[i] = c;
    hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  }
  return true;
}

void FieldNames::clear() {
  slots_.clear();
  used_ = 0;
}

void FieldNames::grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.resize(old.empty() ? 16 : old.size() * 2);
  used_ = 0;
  for (const Slot& slot : old) {
    if (slot.used) add(slot.name, slot.index);
  }
}

void FieldNames::add(const char* name, uint32_t index) {
  char key[kNameSize];
  uint32_t hash;
  if (!key_of(name, key, hash)) return;  // no lookup can name it
  if ((used_ + 1) * 2 > slots_.size()) grow();
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (!slot.used) {
      std::memcpy(slot.name, key, kNameSize);
      slot.index = index;
      slot.used = true;
      ++used_;
      return;
    }
    if (std::memcmp(slot.name, key, kNameSize) == 0) return;  // an earlier field has the name
  }
}

int64_t FieldNames::find(const char* name) const {
  char key[kNameSize];
  uint32_t hash;
  if (slots_.empty() || !key_of(name, key, hash)) return -1;
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (!slot.used) return -1;
    if (std::memcmp(slot.name, key, kNameSize) == 0) return slot.index;
  }
}

}  // namespace quillbox
