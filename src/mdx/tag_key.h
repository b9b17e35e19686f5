// A tag's keys: built from the record buffer, and compared with what a search
// looks for, as every index compares its keys (core/index_key.h).
#pragma once

#include <cstdint>
#include <string>

#include "core/index_key.h"
#include "mdx/mdx_file.h"

namespace quillbox {

inline SearchKey search_text(const IndexTag& tag, const char* text) {
  return search_text(tag.shape(), text);
}
inline SearchKey exact_key(const IndexTag& tag, const uint8_t* key) {
  return exact_key(tag.shape(), key);
}
inline SearchKey lowest_key(const IndexTag& tag) { return lowest_key(tag.shape()); }
inline int compare_with_entry(const IndexTag& tag, const SearchKey& search, const uint8_t* entry_key) {
  return compare_with_entry(tag.shape(), search, entry_key);
}
inline bool same_key(const IndexTag& tag, const uint8_t* a, const uint8_t* b) {
  return same_key(tag.shape(), a, b);
}
inline std::string key_text(const IndexTag& tag, const uint8_t* key) {
  return key_text(tag.shape(), key);
}

// The tag's key of the record. `out` takes key_length + 1 bytes.
inline void build_tag_key(const IndexTag& tag, const uint8_t* record, uint8_t* out) {
  build_key_bytes(tag.shape(), tag.key_fields, record, out);
}

// The tag's expression as stored (up to its NUL, at most 220 bytes).
std::string tag_expression(const IndexTag& tag);

}  // namespace quillbox
