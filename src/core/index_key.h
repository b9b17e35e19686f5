// Keys, as both index kinds make and compare them. A key is built from the
// bytes of one or more fields of the record, named by an expression of field
// names joined by '+'. A character key is those bytes one behind the other and
// compares byte by byte as unsigned values; a numeric key is the sum of the
// fields' values as an 8-byte double and compares by value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

// Most bytes a character key may have (a numeric key has 8).
inline constexpr int kMaxKeyLength = 100;
// A key buffer: the longest key and a NUL behind it, with a byte to spare.
using KeyBuffer = uint8_t[kMaxKeyLength + 2];

// A field that takes part in a key: where its bytes lie in the record.
struct KeyField {
  uint32_t offset = 0;
  uint8_t width = 0;
};

// What kind of key an index holds.
struct KeyShape {
  bool numeric = false;
  uint16_t length = 0;  // bytes of a stored key: 8 for a numeric key
};

// What a search looks for. A character text compares over the shorter of its
// length and the key length, so a shorter text finds the keys it begins.
struct SearchKey {
  bool numeric = false;
  double value = 0;
  const uint8_t* text = nullptr;
  size_t length = 0;
};

// A search text as callers hand it over (up to its NUL): a numeric index
// reads it as a number, no number at all reading as 0.
SearchKey search_text(KeyShape shape, const char* text);
// A key as build_key_bytes made it, searched for exactly: all its bytes, or
// its value.
SearchKey exact_key(KeyShape shape, const uint8_t* key);
// Below every key.
SearchKey lowest_key(KeyShape shape);

// -1, 0 or 1 as the search key is less than, equal to or greater than the
// entry's key (a numeric key that does not compare counts as greater).
int compare_with_entry(KeyShape shape, const SearchKey& search, const uint8_t* entry_key);
bool same_key(KeyShape shape, const uint8_t* a, const uint8_t* b);

// The key of the record: a character key's field bytes one behind the other,
// cut or padded with blanks to the key length; a numeric key the sum of the
// fields' values (a sum that is no number counts as 0). `out` receives
// shape.length bytes and a NUL.
void build_key_bytes(KeyShape shape, const std::vector<KeyField>& fields, const uint8_t* record,
                     uint8_t* out);

// The key as text: a character key's bytes, a numeric key printed with "%f".
std::string key_text(KeyShape shape, const uint8_t* key);

// The field names of an expression: split at '+', runs counting as one,
// separators at the ends giving no piece. Pieces keep their blanks.
std::vector<std::string> expression_pieces(std::string_view expression);

}  // namespace quillbox
