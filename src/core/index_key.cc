/*
 * Makes keys from record bytes or callers' texts and compares them. The SearchKey filled by
 * search_text, exact_key or lowest_key is what compare_with_entry holds against an entry's stored
 * bytes, which build_key_bytes lays out as exact_key, same_key and key_text read them. One key
 * needs the same shape throughout, since its numeric flag decides between a double and raw bytes.
 */
#include "core/index_key.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/coding.h"

namespace quillbox {

SearchKey search_text(KeyShape shape, const char* text) {
  SearchKey key;
  key.numeric = shape.numeric;
  if (key.numeric) {
    key.value = std::strtod(text, nullptr);
  } else {
    // The search borrows the caller's bytes without a copy, so the text must outlive it.
    key.text = reinterpret_cast<const uint8_t*>(text);
    key.length = std::strlen(text);
  }
  return key;
}

SearchKey exact_key(KeyShape shape, const uint8_t* key) {
  SearchKey search;
  search.numeric = shape.numeric;
  if (search.numeric) {
    search.value = get_f64(key);
  } else {
    search.text = key;
    search.length = shape.length;
  }
  return search;
}

// A character search keeps length 0 and so compares as equal to every entry, not less; the first
// entry not below it is still the first one.
SearchKey lowest_key(KeyShape shape) {
  SearchKey key;
  key.numeric = shape.numeric;
  key.value = -std::numeric_limits<double>::infinity();
  return key;
}

int compare_with_entry(KeyShape shape, const SearchKey& search, const uint8_t* entry_key) {
  if (search.numeric) {
    double entry = get_f64(entry_key);
    if (search.value < entry) return -1;
    return search.value == entry ? 0 : 1;
  }
  size_t m = std::min<size_t>(search.length, shape.length);
  // A null text comes with length 0, as from lowest_key, and must not reach memcmp.
  int d = m == 0 ? 0 : std::memcmp(search.text, entry_key, m);
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

bool same_key(KeyShape shape, const uint8_t* a, const uint8_t* b) {
  if (shape.numeric) return get_f64(a) == get_f64(b);
  return std::memcmp(a, b, shape.length) == 0;
}

void build_key_bytes(KeyShape shape, const std::vector<KeyField>& fields, const uint8_t* record,
                     uint8_t* out) {
  if (shape.numeric) {
    double sum = 0;
    for (const KeyField& field : fields) {
      // A width is at most 255, so the NUL still fits; without it strtod could read on into the
      // next field.
      char text[256];
      std::memcpy(text, record + field.offset, field.width);
      text[field.width] = '\0';
      sum += std::strtod(text, nullptr);
    }
    // A key that is no number could not be ordered; it counts as 0.
    if (std::isnan(sum)) sum = 0;
    put_f64(out, sum);
    out[8] = '\0';
    return;
  }
  size_t filled = 0;
  for (const KeyField& field : fields) {
    // With a key of 10 bytes and fields of 6 and 8, the second gives its first 4 and a third none.
    size_t n = std::min<size_t>(field.width, shape.length - filled);
    std::memcpy(out + filled, record + field.offset, n);
    filled += n;
  }
  std::memset(out + filled, ' ', shape.length - filled);
  out[shape.length] = '\0';
}

std::string key_text(KeyShape shape, const uint8_t* key) {
  if (!shape.numeric) return std::string(reinterpret_cast<const char*>(key), shape.length);
  // Room for the largest double: 309 digits, a point, 6 decimals and a sign.
  char text[400];
  std::snprintf(text, sizeof text, "%f", get_f64(key));
  return text;
}

std::vector<std::string> expression_pieces(std::string_view expression) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= expression.size()) {
    size_t plus = expression.find('+', start);
    if (plus == std::string_view::npos) plus = expression.size();
    if (plus > start) pieces.emplace_back(expression.substr(start, plus - start));
    start = plus + 1;
  }
  return pieces;
}

}  // namespace quillbox
