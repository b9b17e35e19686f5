/*
 * Converts text between a table's code page and UTF-8 through two iconv descriptors, one for each
 * direction, which the codec opens once and closes at its end. Both directions run the same loop
 * and differ in what a sequence that can't be converted leads to: to_utf8 puts in U+FFFD and goes
 * on, from_utf8 gives up. The descriptors hold shift state even in const methods, so threads must
 * not share a codec, and ok() must be true before either conversion.
 */
#include "text_codec.h"

#include <cerrno>

namespace quillbox::tool {
namespace {

const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);
constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// Runs iconv over the input. A sequence the conversion can't take is skipped
// (one byte) after `on_bad` is asked: true goes on, false gives up.
template <typename OnBad>
bool convert(iconv_t cd, const std::string& input, std::string& output, OnBad on_bad) {
  output.clear();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
  char* in = const_cast<char*>(input.data());
  size_t in_left = input.size();
  char buffer[1024];
  while (in_left > 0) {
    char* out = buffer;
    size_t out_left = sizeof buffer;
    size_t rc = iconv(cd, &in, &in_left, &out, &out_left);
    output.append(buffer, static_cast<size_t>(out - buffer));
    // E2BIG means only that the buffer is full. Its content is already appended, so 3000 ASCII
    // bytes going to UTF-8 take rounds of 1024, 1024 and 952.
    if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
    if (!on_bad(output)) return false;
    ++in;  // EILSEQ or EINVAL: the byte that starts a sequence the code page lacks
    --in_left;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Without input, iconv writes what a stateful encoding still owes, such as the sequence back to
  // its initial state.
  char* out = buffer;
  size_t out_left = sizeof buffer;
  iconv(cd, nullptr, nullptr, &out, &out_left);
  output.append(buffer, static_cast<size_t>(out - buffer));
  return true;
}

}  // namespace

TextCodec::TextCodec(const std::string& iconv_code_page)
    : to_utf8_(iconv_open("UTF-8", iconv_code_page.c_str())),
      from_utf8_(iconv_open(iconv_code_page.c_str(), "UTF-8")) {}

TextCodec::~TextCodec() {
  if (to_utf8_ != kNoConversion) iconv_close(to_utf8_);
  if (from_utf8_ != kNoConversion) iconv_close(from_utf8_);
}

bool TextCodec::ok() const { return to_utf8_ != kNoConversion && from_utf8_ != kNoConversion; }

std::string TextCodec::to_utf8(const std::string& bytes) const {
  std::string text;
  convert(to_utf8_, bytes, text, [](std::string& out) {
    out += kReplacementCharacter;
    return true;
  });
  return text;
}

bool TextCodec::from_utf8(const std::string& text, std::string& bytes) const {
  if (!is_utf8(text)) {
    bytes = text;
    return true;
  }
  // Converts into a local string so that a refusal leaves the caller's bytes as they were.
  std::string converted;
  if (!convert(from_utf8_, text, converted, [](std::string&) { return false; })) return false;
  bytes = converted;
  return true;
}

bool is_utf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
    } else if (c >= 0x80) {
      return false;
    }
    // i is below the size, so the subtraction can't wrap. A lone C3 at the end wants one more
    // byte, finds none and fails.
    if (extra > text.size() - i - 1) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace quillbox::tool
