// Code pages of table text: the language driver byte of the table header
// (byte 29), the names the tool takes for them, and the .cpg file that GIS
// programs put beside a table to name its code page.
#pragma once

#include <cstdint>
#include <string>

namespace quillbox::tool {

// The code page a language driver byte names ("cp1252", "cp850", ...), in
// the names Python and the dBASE tools use; empty for 0 and for a byte this
// tool doesn't know.
std::string code_page_of_driver(uint8_t driver);

// The language driver byte a new table gets for a code page name (cp1252:
// 0x03, cp850: 0x02, ...; "windows-1252" and "CP1252" are taken too); 0 when
// no byte names that code page.
uint8_t driver_of_code_page(const std::string& name);

// The name iconv knows a code page by: the tool's names ("cp1252",
// "mac_roman") and the forms .cpg files use ("1252", "ANSI 1251", "88591",
// "65001") become iconv's; other names pass unchanged.
std::string iconv_name(const std::string& name);

// The code page the .cpg file beside the table names (TABLE.cpg, or
// TABLE.CPG): its first line, trimmed; empty when there is no such file.
std::string cpg_code_page(const std::string& table_path);

}  // namespace quillbox::tool
