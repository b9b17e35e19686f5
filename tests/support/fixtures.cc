#include "support/fixtures.h"

#include <fstream>

namespace quillbox::test {

std::string fixture_path(const std::string& name) {
  return std::string(QUILLBOX_FIXTURES_DIR) + "/" + name;
}

nlohmann::json manifest(const std::string& name) {
  std::ifstream in(fixture_path(name + ".json"));
  return nlohmann::json::parse(in);
}

std::string latin1_bytes(const std::string& utf8) {
  std::string bytes;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else {  // two-byte sequence: code points up to U+00FF
      unsigned char next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[++i]) : 0;
      bytes += static_cast<char>(((c & 0x1F) << 6) | (next & 0x3F));
    }
  }
  return bytes;
}

}  // namespace quillbox::test
