// The code page a table's text is read and written in: the --encoding
// option, else the code page a .cpg file beside the table names, else the
// one the header's language driver byte names, else latin-1 (byte 0: no code
// page named, as tables written before the byte was used).
#pragma once

#include <memory>
#include <string>

#include "text_codec.h"

namespace quillbox::tool {

struct TableEncoding {
  std::string name;    // "cp1252", "UTF-8", "latin-1", ...
  std::string source;  // why: "--encoding", "people.cpg", "code page byte 0x03", ...
  std::unique_ptr<TextCodec> codec;
};

// `option` is the --encoding value, empty when not given; a name iconv does
// not know there is a usage error. A .cpg or language driver byte the tool
// can't use gives a warning on standard error and the next choice.
TableEncoding table_encoding(const std::string& option, const std::string& table_path, int driver);

// The encoding --encoding names, for text that belongs to no table yet; a
// usage error when iconv does not know it.
TableEncoding named_encoding(const std::string& name);

}  // namespace quillbox::tool
