#include "commands.h"

#include <cstdio>

namespace quillbox::tool {
namespace {

// A word about the commonest system codes of a failed open.
const char* system_code_hint(int code) {
  switch (code) {
    case 2: return " (no such file)";
    case 3: return " (no such folder)";
    case 5: return " (access denied)";
    default: return "";
  }
}

}  // namespace

const std::vector<Command>& commands() {
  static const std::vector<Command> all = {
      {"info", "show a table's header and fields",
       "usage: quillbox info TABLE\n"
       "\n"
       "Shows the version byte, the date of the last update, the record count, the\n"
       "header and record lengths, the memo layout with the memo file's block size and\n"
       "size, each field's name, type, width and decimals, and the tags of the table's\n"
       "production index (.mdx) with their key expression, key type and whether they\n"
       "are unique. The table is only read.\n",
       run_info},
      {"dump", "print every record",
       "usage: quillbox dump TABLE [--tag NAME] [--format table|csv|jsonl]\n"
       "\n"
       "Prints every record in record order, deleted ones too, with each value as the\n"
       "library gives it. The table is only read.\n"
       "\n"
       "  --tag NAME      print the records in the key order of the tag NAME of the\n"
       "                  table's production index instead, one per entry of the tag\n"
       "  --format table  aligned columns (default): record number, '*' for a deleted\n"
       "                  record, then the fields\n"
       "  --format csv    RFC 4180 with a header row of field names, trailing blanks\n"
       "                  removed\n"
       "  --format jsonl  one JSON object per line:\n"
       "                  {\"recno\":N,\"deleted\":true|false,\"fields\":{\"NAME\":\"value\",...}}\n"
       "                  values untrimmed; each byte above 127 is the Unicode character\n"
       "                  of the same number\n",
       run_dump},
      {"get", "print one field of one record",
       "usage: quillbox get TABLE RECNO FIELD\n"
       "\n"
       "Prints the value of FIELD (any letter case) in record RECNO (from 1), exactly as\n"
       "the library gives it, then a line end. The table is only read.\n",
       run_get},
      {"set", "change fields of one record",
       "usage: quillbox set TABLE RECNO FIELD=VALUE...\n"
       "\n"
       "Sets each FIELD of record RECNO to VALUE and writes the record back. Nothing is\n"
       "written when a field or a value is refused. Values are stored as dBASE stores\n"
       "them: text cut at the field's width; numbers right-justified, rounded to the\n"
       "field's decimals (one that isn't a number or doesn't fit is refused); dates\n"
       "as YYYYMMDD, 00010101 to 99991231 (0 for none); logicals from T/Y/1, F/N/0,\n"
       "? or a blank.\n",
       run_set},
      {"append", "add a record",
       "usage: quillbox append TABLE FIELD=VALUE...\n"
       "\n"
       "Adds a record whose fields are blank except those given, and prints its record\n"
       "number. Nothing is written when a field or a value is refused.\n",
       run_append},
      {"create", "make a new, empty table",
       "usage: quillbox create TABLE FIELD:TYPE:WIDTH[:DECIMALS]... [--memo-layout 3|4]\n"
       "                                                          [--block-size N]\n"
       "\n"
       "Creates a new dBASE III table (version 3) without records. An existing file is\n"
       "never replaced. For each field:\n"
       "  FIELD     1 to 10 letters, digits or _, starting with a letter\n"
       "  C:WIDTH   character, width 1-254\n"
       "  N:WIDTH[:DECIMALS], F:WIDTH[:DECIMALS]\n"
       "            numeric, width 1-20, decimals 0-15 and at most width - 2\n"
       "  D         date (width 8)\n"
       "  L         logical (width 1)\n"
       "  M         memo (width 10): its text lives in the memo file TABLE.dbt\n"
       "A table with memo fields gets an empty memo file too (replacing a file of\n"
       "that name), in one of two layouts:\n"
       "  --memo-layout 3  512-byte blocks, texts ended by 1A 1A (default; version 131)\n"
       "  --memo-layout 4  blocks with headers and reuse of freed blocks (version 139);\n"
       "                   --block-size N sets the block size, a multiple of 512\n"
       "                   (default 512)\n"
       "\n"
       "example: quillbox create people.dbf ID:N:5 NAME:C:20 SALARY:N:10:2 BORN:D ACTIVE:L\n"
       "         quillbox create notes.dbf ID:N:4 NOTE:M --memo-layout 4 --block-size 1024\n",
       run_create},
      {"index", "create and build a tag of the table's production index",
       "usage: quillbox index TABLE --tag NAME EXPR [--unique]\n"
       "\n"
       "Adds the tag NAME to the table's production index (TABLE with the extension\n"
       ".mdx), creating that file and marking the table header when the table has\n"
       "none, and builds the tag from every record. From then on every change made\n"
       "through quillbox keeps the tag current.\n"
       "\n"
       "  NAME      1 to 10 letters, digits or _, starting with a letter\n"
       "  EXPR      field names joined by '+': character, numeric and date fields;\n"
       "            a key of numeric fields only is their sum, any other key the\n"
       "            fields' bytes one behind the other (at most 100 bytes)\n"
       "  --unique  each key once: the first record of a repeated key is indexed,\n"
       "            later ones are left out, and changes that would repeat a key are\n"
       "            refused\n"
       "\n"
       "example: quillbox index people.dbf --tag CITYNAME CITY+NAME\n",
       run_index},
  };
  return all;
}

// What the record layer's codes mean; it leaves no error text for them.
const char* code_meaning(int code) {
  switch (code) {
    case 222: return "a unique index already holds this key";
    case 700: return "the table file could not be positioned; nothing was written";
    case 718: return "the record could not be written";
    case 719: return "the record was written only in part";
    default: return "refused";
  }
}

int report_refusal(const std::string& table, const Outcome& outcome) {
  if (!outcome.text.empty()) {
    std::fprintf(stderr, "quillbox: %s: %s\n", table.c_str(), outcome.text.c_str());
  } else {
    std::fprintf(stderr, "quillbox: %s: %s (code %d)\n", table.c_str(), code_meaning(outcome.code),
                 outcome.code);
  }
  return kRefused;
}

void report_warning(const Outcome& outcome) {
  if (outcome.ok() && !outcome.text.empty()) std::fprintf(stderr, "quillbox: warning: %s\n", outcome.text.c_str());
}

bool open_or_report(TableSession& session, const std::string& path, Access access) {
  Outcome opened = session.open(path, access);
  if (!opened.ok()) {
    std::fprintf(stderr, "quillbox: %s: %s%s\n", path.c_str(), opened.text.c_str(), system_code_hint(opened.code));
    return false;
  }
  report_warning(opened);
  TableInfo info = session.info();
  if (info.has_memo_fields && !info.memo_file_open) {
    std::fprintf(stderr, "quillbox: warning: %s: its memo file could not be opened; memo fields show no text\n",
                 path.c_str());
  }
  return true;
}

bool print_help_if_asked(const Arguments& args, const char* command) {
  if (!args.help) return false;
  for (const Command& c : commands()) {
    if (std::string(c.name) == command) std::fputs(c.help, stdout);
  }
  return true;
}

}  // namespace quillbox::tool
