/*
 * Settles which code page a table's text uses and builds the codec for it. table_encoding tries
 * its sources in order and returns the first whose codec is ok. Only a bad name in the option
 * throws; a bad .cpg name or driver byte prints a warning and the search goes on, ending at
 * latin-1.
 */
#include "table_encoding.h"

#include <cstdio>

#include "arguments.h"
#include "code_pages.h"

namespace quillbox::tool {
namespace {

// Doesn't check the name: the codec is made either way, and callers ask its ok().
TableEncoding encoding_of(const std::string& name, const std::string& source) {
  return {name, source, std::make_unique<TextCodec>(iconv_name(name))};
}

std::string driver_text(int driver) {
  char text[32];
  std::snprintf(text, sizeof text, "code page byte 0x%02X", driver);
  return text;
}

}  // namespace

TableEncoding named_encoding(const std::string& name) {
  TableEncoding chosen = encoding_of(name, "--encoding");
  if (!chosen.codec->ok()) throw UsageError{"unknown encoding '" + name + "'"};
  return chosen;
}

TableEncoding table_encoding(const std::string& option, const std::string& table_path, int driver) {
  if (!option.empty()) return named_encoding(option);
  if (std::string cpg = cpg_code_page(table_path); !cpg.empty()) {
    TableEncoding chosen = encoding_of(cpg, "its .cpg file");
    if (chosen.codec->ok()) return chosen;
    std::fprintf(stderr, "quillbox: warning: %s: its .cpg file names '%s', a code page quillbox doesn't know\n",
                 table_path.c_str(), cpg.c_str());
  }
  // Also reached when the .cpg file named an unknown code page, so the header's byte still gets
  // its chance.
  if (driver != 0) {
    std::string code_page = code_page_of_driver(static_cast<uint8_t>(driver));
    if (!code_page.empty()) {
      TableEncoding chosen = encoding_of(code_page, driver_text(driver));
      if (chosen.codec->ok()) return chosen;
    }
    std::fprintf(stderr,
                 "quillbox: warning: %s: %s names no code page quillbox knows; text is read as latin-1 "
                 "(--encoding NAME chooses another)\n",
                 table_path.c_str(), driver_text(driver).c_str());
    return encoding_of("latin-1", driver_text(driver) + ", unknown");
  }
  return encoding_of("latin-1", "no code page named");
}

}  // namespace quillbox::tool
