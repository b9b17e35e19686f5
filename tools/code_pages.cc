/*
 * Translates between the ways a table's code page can be named: the header byte, the names a user
 * types, the line in a .cpg file and the names iconv takes. One list of drivers serves both
 * directions between byte and name, and typed names are normalised before they are compared with
 * it. Lookups that find nothing return an empty string or 0 instead of throwing, so the caller
 * decides what to fall back on.
 */
#include "code_pages.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace quillbox::tool {
namespace {

// Several bytes may name the same code page, but only one row for each has for_new_tables set.
// cp866 is thus read from 0x26 or 0x65 and written as 0x65. A new row needs its name in the form
// canonical() returns, or driver_of_code_page won't find it.
struct LanguageDriver {
  uint8_t driver;
  const char* code_page;
  bool for_new_tables;  // the byte create writes for this code page
};

// The language drivers in common use (dBASE, FoxPro, Clipper) and the code
// page each names.
constexpr LanguageDriver kDrivers[] = {
    {0x01, "cp437", true},   {0x02, "cp850", true},   {0x03, "cp1252", true},
    {0x04, "mac_roman", true}, {0x08, "cp865", false}, {0x09, "cp437", false},
    {0x0A, "cp850", false},  {0x0B, "cp437", false},  {0x0D, "cp437", false},
    {0x0E, "cp850", false},  {0x0F, "cp437", false},  {0x10, "cp850", false},
    {0x11, "cp437", false},  {0x12, "cp850", false},  {0x13, "cp932", false},
    {0x14, "cp850", false},  {0x15, "cp437", false},  {0x16, "cp850", false},
    {0x17, "cp865", false},  {0x18, "cp437", false},  {0x19, "cp437", false},
    {0x1A, "cp850", false},  {0x1B, "cp437", false},  {0x1C, "cp863", true},
    {0x1D, "cp850", false},  {0x1F, "cp852", false},  {0x22, "cp852", false},
    {0x23, "cp852", false},  {0x24, "cp860", true},   {0x25, "cp850", false},
    {0x26, "cp866", false},  {0x37, "cp850", false},  {0x40, "cp852", false},
    {0x4D, "cp936", false},  {0x4E, "cp949", false},  {0x4F, "cp950", false},
    {0x50, "cp874", false},  {0x57, "cp1252", false}, {0x58, "cp1252", false},
    {0x59, "cp1252", false}, {0x64, "cp852", true},   {0x65, "cp866", true},
    {0x66, "cp865", true},   {0x67, "cp861", true},   {0x6A, "cp737", true},
    {0x6B, "cp857", true},   {0x78, "cp950", true},   {0x79, "cp949", true},
    {0x7A, "cp936", true},   {0x7B, "cp932", true},   {0x7C, "cp874", true},
    {0x7D, "cp1255", true},  {0x7E, "cp1256", true},  {0x96, "mac_cyrillic", true},
    {0x97, "mac_latin2", true}, {0x98, "mac_greek", true}, {0xC8, "cp1250", true},
    {0xC9, "cp1251", true},  {0xCA, "cp1254", true},  {0xCB, "cp1253", true},
    {0xCC, "cp1257", true},
};

// Names that differ in iconv.
struct IconvAlias {
  // Must be in lower case, because iconv_name lowers its input before comparing.
  const char* name;
  const char* iconv;
};
constexpr IconvAlias kIconvAliases[] = {
    {"mac_roman", "MACINTOSH"}, {"mac_cyrillic", "MAC-CYRILLIC"}, {"mac_latin2", "MAC-CENTRALEUROPE"},
    {"mac_greek", "MACGREEK"},  {"latin1", "ISO-8859-1"},         {"latin-1", "ISO-8859-1"},
    {"utf8", "UTF-8"},
};

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool all_digits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "cp1252", "CP1252", "windows-1252", "ibm850", "1252" all give "cp1252";
// other names come back in lower case.
std::string canonical(const std::string& name) {
  std::string text = lower(name);
  // A prefix is replaced only when nothing but digits follows it, so other names that happen to
  // start the same way stay whole. "cp1252" matches no prefix here and is returned as it is.
  for (const char* prefix : {"windows-", "windows", "ibm", "cp-", "ms-"}) {
    if (text.rfind(prefix, 0) == 0 && all_digits(text.substr(std::string(prefix).size()))) {
      return "cp" + text.substr(std::string(prefix).size());
    }
  }
  // The limit of four digits leaves "65001" and "88591" alone; they aren't code page numbers of
  // the cp kind, and iconv_name handles them itself.
  if (all_digits(text) && text.size() <= 4) return "cp" + text;
  return text;
}

std::string trim(const std::string& text) {
  size_t start = text.find_first_not_of(" \t\r\n");
  // Text of nothing but blanks ends here, so the search for the last character below is sure to
  // find one.
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

}  // namespace

std::string code_page_of_driver(uint8_t driver) {
  for (const LanguageDriver& d : kDrivers) {
    if (d.driver == driver) return d.code_page;
  }
  return {};
}

uint8_t driver_of_code_page(const std::string& name) {
  std::string wanted = canonical(name);
  for (const LanguageDriver& d : kDrivers) {
    // Rows that are only for reading are passed over, so the result doesn't depend on which byte
    // for a code page comes first in the list.
    if (d.for_new_tables && wanted == d.code_page) return d.driver;
  }
  return 0;
}

std::string iconv_name(const std::string& name) {
  std::string text = trim(name);
  std::string low = lower(text);
  for (const IconvAlias& alias : kIconvAliases) {
    if (low == alias.name) return alias.iconv;
  }
  // The forms of .cpg files: 65001 is UTF-8, 88591 to 885915 the ISO 8859
  // parts, "ANSI 1251" a Windows code page.
  if (low == "65001") return "UTF-8";
  // What follows "8859" is the part number: "88591" gives ISO-8859-1 and "885915" gives
  // ISO-8859-15. The length test makes sure there is at least one digit of it.
  if (all_digits(low) && low.size() >= 5 && low.rfind("8859", 0) == 0) return "ISO-8859-" + low.substr(4);
  if (low.rfind("8859_", 0) == 0) return "ISO-8859-" + low.substr(5);
  // The inner trim allows for the space: "ANSI 1251" leaves " 1251" and becomes CP1251, and
  // "ansi1251" gives the same.
  if (low.rfind("ansi", 0) == 0 && all_digits(trim(low.substr(4)))) return "CP" + trim(low.substr(4));
  std::string code_page = canonical(text);
  if (code_page.rfind("cp", 0) == 0 && all_digits(code_page.substr(2))) return "CP" + code_page.substr(2);
  // Returns the trimmed text in its own spelling, not the lowered copy, so iconv sees the name as
  // it was given.
  return text;
}

std::string cpg_code_page(const std::string& table_path) {
  size_t slash = table_path.find_last_of('/');
  size_t dot = table_path.find_last_of('.');
  // A dot counts as the start of an extension only after the last slash. "data/t.dbf" gives
  // "data/t", while "data.d/table" stays whole.
  std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                         ? table_path.substr(0, dot)
                         : table_path;
  // Both spellings are tried because file names may be case-sensitive. An empty file yields no
  // line, so the search goes on to the next spelling.
  for (const char* extension : {".cpg", ".CPG"}) {
    std::ifstream file(stem + extension);
    std::string line;
    if (file && std::getline(file, line)) return trim(line);
  }
  return {};
}

}  // namespace quillbox::tool
