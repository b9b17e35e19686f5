// Text between a table's code page and the UTF-8 the tool shows and takes,
// through the C library's iconv.
#pragma once

#include <iconv.h>

#include <string>

namespace quillbox::tool {

class TextCodec {
 public:
  // A codec for the code page iconv knows by `iconv_code_page`; ok() is
  // false when iconv knows none of that name.
  explicit TextCodec(const std::string& iconv_code_page);
  ~TextCodec();
  TextCodec(const TextCodec&) = delete;
  TextCodec& operator=(const TextCodec&) = delete;

  bool ok() const;

  // The table's bytes as UTF-8; a byte (or sequence) the code page leaves
  // undefined becomes U+FFFD.
  std::string to_utf8(const std::string& bytes) const;

  // UTF-8 text as the table's bytes. False when it holds a character the
  // code page can't hold; text that is not UTF-8 is taken byte for byte.
  bool from_utf8(const std::string& text, std::string& bytes) const;

 private:
  iconv_t to_utf8_;
  iconv_t from_utf8_;
};

// The text is well-formed UTF-8.
bool is_utf8(const std::string& text);

}  // namespace quillbox::tool
