// A JSON text (RFC 8259) read into a tree: enough for JSON Lines input,
// where each line is one object.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quillbox::tool {

struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  std::string text;  // a string's UTF-8 text, a number as it was written
  std::vector<JsonValue> items;                            // an array's
  std::vector<std::pair<std::string, JsonValue>> members;  // an object's, in their order

  // The member of that name, nullptr when there is none.
  const JsonValue* member(const std::string& name) const;
};

// A mistake in the JSON text, with the byte offset where it was found.
struct JsonError {
  size_t offset;
  std::string message;
};

// The whole text as one value (blanks around it allowed); throws JsonError.
JsonValue parse_json(const std::string& text);

}  // namespace quillbox::tool
