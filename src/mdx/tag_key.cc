#include "mdx/tag_key.h"

#include <cstring>

namespace quillbox {

std::string tag_expression(const IndexTag& tag) {
  const char* text = reinterpret_cast<const char*>(tag.header.bytes + tagh::expression);
  return std::string(text, strnlen(text, kExpressionSize));
}

}  // namespace quillbox
