// Text conversions shared by the output formats.
#include <cstdio>

#include "output_formats.h"

namespace quillbox::tool {

std::string latin1_to_utf8(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

bool utf8_to_latin1(const std::string& text, std::string& bytes) {
  std::string converted;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      converted += static_cast<char>(c);
      continue;
    }
    // A lead byte of 0xC2 or 0xC3 with its continuation: U+0080 to U+00FF.
    unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    bool continuation = (next & 0xC0) == 0x80;
    if ((c == 0xC2 || c == 0xC3) && continuation) {
      converted += static_cast<char>(((c & 0x03) << 6) | (next & 0x3F));
      ++i;
    } else if (c >= 0xC4 && c <= 0xF4 && continuation) {
      return false;  // a character beyond latin-1
    } else {
      bytes = text;  // not UTF-8: the bytes as they are
      return true;
    }
  }
  bytes = converted;
  return true;
}

std::string json_string(const std::string& bytes) {
  std::string text = "\"";
  for (unsigned char c : bytes) {
    switch (c) {
      case '"': text += "\\\""; break;
      case '\\': text += "\\\\"; break;
      case '\n': text += "\\n"; break;
      case '\r': text += "\\r"; break;
      case '\t': text += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          text += escaped;
        } else {
          text += latin1_to_utf8(std::string(1, static_cast<char>(c)));
        }
    }
  }
  return text + "\"";
}

std::string trim_right(const std::string& text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace quillbox::tool
