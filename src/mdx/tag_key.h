// A tag's keys: built from the record buffer, and compared with what a search
// looks for. Character keys compare byte by byte as unsigned values; numeric
// keys are 8-byte doubles and compare by value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mdx/mdx_file.h"

namespace quillbox {

// What a search looks for. A character text compares over the shorter of its
// length and the key length, so a shorter text finds the keys it begins.
struct SearchKey {
  bool numeric = false;
  double value = 0;
  const uint8_t* text = nullptr;
  size_t length = 0;
};

// A search text as callers hand it over: numeric tags read it as a number.
SearchKey search_text(const IndexTag& tag, const char* text);
// A key as build_tag_key made it, searched for exactly.
SearchKey exact_key(const IndexTag& tag, const uint8_t* key);
// Below every key of the tag.
SearchKey lowest_key(const IndexTag& tag);

// -1, 0 or 1 as the search key is less than, equal to or greater than the
// entry's key (a numeric key that does not compare counts as greater).
int compare_with_entry(const IndexTag& tag, const SearchKey& search, const uint8_t* entry_key);
bool same_key(const IndexTag& tag, const uint8_t* a, const uint8_t* b);

// The tag's key of the record: the key fields' bytes one behind the other and
// a NUL, or for a numeric tag the sum of the fields' values as 8 bytes.
// `out` takes key_length + 1 bytes.
void build_tag_key(const IndexTag& tag, const uint8_t* record, uint8_t* out);

// The key as text: a numeric key of 8 bytes printed with "%f", any other key
// its bytes as stored.
std::string key_text(const IndexTag& tag, const uint8_t* key);

// The field names of an expression: split at '+', runs counting as one,
// separators at the ends giving no piece. Pieces keep their blanks.
std::vector<std::string> expression_pieces(std::string_view expression);
// The tag's expression as stored (up to its NUL, at most 220 bytes).
std::string tag_expression(const IndexTag& tag);

}  // namespace quillbox
