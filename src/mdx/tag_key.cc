#include "mdx/tag_key.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace quillbox {

SearchKey search_text(const IndexTag& tag, const char* text) {
  SearchKey key;
  key.numeric = tag.numeric();
  if (key.numeric) {
    key.value = std::strtod(text, nullptr);
  } else {
    key.text = reinterpret_cast<const uint8_t*>(text);
    key.length = std::strlen(text);
  }
  return key;
}

SearchKey exact_key(const IndexTag& tag, const uint8_t* key) {
  SearchKey search;
  search.numeric = tag.numeric();
  if (search.numeric) {
    search.value = get_f64(key);
  } else {
    search.text = key;
    search.length = tag.key_length();
  }
  return search;
}

SearchKey lowest_key(const IndexTag& tag) {
  SearchKey key;
  // Keys of a form not built here are not read as numbers: the empty text
  // compares equal to every key.
  key.numeric = tag.numeric() && tag.keys_built_here();
  key.value = -std::numeric_limits<double>::infinity();
  return key;
}

int compare_with_entry(const IndexTag& tag, const SearchKey& search, const uint8_t* entry_key) {
  if (search.numeric) {
    double entry = get_f64(entry_key);
    if (search.value < entry) return -1;
    return search.value == entry ? 0 : 1;
  }
  size_t m = std::min<size_t>(search.length, tag.key_length());
  int d = m == 0 ? 0 : std::memcmp(search.text, entry_key, m);
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

bool same_key(const IndexTag& tag, const uint8_t* a, const uint8_t* b) {
  if (tag.numeric()) return get_f64(a) == get_f64(b);
  return std::memcmp(a, b, tag.key_length()) == 0;
}

void build_tag_key(const IndexTag& tag, const uint8_t* record, uint8_t* out) {
  if (tag.numeric()) {
    double sum = 0;
    for (const KeyField& field : tag.key_fields) {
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
  uint8_t* p = out;
  for (const KeyField& field : tag.key_fields) {
    std::memcpy(p, record + field.offset, field.width);
    p += field.width;
  }
  *p = '\0';
}

std::string key_text(const IndexTag& tag, const uint8_t* key) {
  if (!tag.numeric() || !tag.keys_built_here()) {
    return std::string(reinterpret_cast<const char*>(key), tag.key_length());
  }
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

std::string tag_expression(const IndexTag& tag) {
  const char* text = reinterpret_cast<const char*>(tag.header.bytes + tagh::expression);
  return std::string(text, strnlen(text, kExpressionSize));
}

}  // namespace quillbox
