/*
 * Holds the table that ties each command's name to its summary, help text and run function,
 * together with the reporting helpers those functions share. A command can ask print_help_if_asked
 * first, which finds the text in that table, then open its data through open_or_report and finish
 * a change with close_or_report. Results travel as an Outcome: a failed one ends as a line on
 * standard error, worded by its own text or, when that is empty, by code_meaning, while a
 * successful one that carries a text counts as a warning. The table is the only lasting state here
 * and is not altered once built.
 */
#include "commands.h"

#include <cstdio>

namespace quillbox::tool {
namespace {

// A word about the commonest system codes of a failed open.
const char* system_code_hint(int code) {
  // Each hint brings its own leading blank and brackets, so open_or_report can set it directly
  // behind the error text: a text "cannot open" with code 2 comes out as "cannot open (no such
  // file)". A new hint has to keep that form.
  switch (code) {
    case 2: return " (no such file)";
    case 3: return " (no such folder)";
    case 5: return " (access denied)";
    // An empty string and not a null pointer, because the result goes straight to a %s, where null
    // is undefined behaviour. Other codes leave the message as it is.
    default: return "";
  }
}

}  // namespace

// The --encoding paragraph of the commands that read or write a table's text.
#define ENCODING_HELP                                                                     \
  "\n"                                                                                    \
  "Text is read and written in the table's code page: the one a .cpg file beside\n"      \
  "the table names, else the one the header's code page byte names, else latin-1\n"     \
  "(byte 0); quillbox shows and takes text in UTF-8.\n"                                  \
  "  --encoding NAME  use the code page NAME instead (cp850, cp1251, utf-8, ...)\n"

// The --bulk paragraph of the commands that change a table.
#define BULK_HELP                                                                         \
  "  --bulk  write into the system's cache and put everything on the disk once,\n"      \
  "          at the end (by default every write reaches the disk before the next)\n"

// A new command needs an entry here and its run function declared in commands.h. The name in the
// entry must equal, letter for letter, the one its run function passes to print_help_if_asked, as
// run_reindex passes "reindex"; otherwise --help prints nothing and still counts as answered.
const std::vector<Command>& commands() {
  // Built on the first call, and once only even if threads arrive together, so it doesn't depend
  // on the order in which other statics are set up. Values follow the order of Command's members;
  // swapping two of the first three would still compile, as they are all const char*. The help
  // texts are adjacent literals that the compiler joins, the two help macros included, so each
  // line carries its own \n. ENCODING_HELP starts with an empty line and BULK_HELP doesn't, which
  // is why BULK_HELP comes first where both are used: it continues the option list above it.
  static const std::vector<Command> all = {
      {"info", "show a table's header and fields",
       "usage: quillbox info TABLE [--ndx FILE]... [--encoding NAME]\n"
       "\n"
       "Shows the version byte, the date of the last update, the record count, the\n"
       "header and record lengths, the code page byte and the code page text is read\n"
       "in, the memo layout with the memo file's block size and size, each field's\n"
       "number, name, type, width and decimals, and the tags of the table's production\n"
       "index (.mdx) with their key expression, key type and whether they are unique.\n"
       "The table is only read.\n"
       "\n"
       "  --ndx FILE  also the anchor of the key file FILE (.ndx) over the table: its\n"
       "              expression, key type and length, entry size, keys per page,\n"
       "              whether it is unique, its root and next free page and its size;\n"
       "              may be given more than once\n"
       ENCODING_HELP,
       run_info},
      {"dump", "print every record",
       "usage: quillbox dump TABLE [--tag NAME | --ndx FILE] [--format table|csv|jsonl] [--typed]\n"
       "                           [--deleted include|skip|only] [--encoding NAME]\n"
       "\n"
       "Prints every record in record order, each field in field order, with each\n"
       "value as the library gives it. The table is only read.\n"
       "\n"
       "  --tag NAME      print the records in the key order of the tag NAME of the\n"
       "                  table's production index instead, one per entry of the tag\n"
       "  --ndx FILE      print the records in the key order of the key file FILE\n"
       "                  (.ndx) instead, one per entry of the key file\n"
       "  --format table  aligned columns (default): record number, '*' for a deleted\n"
       "                  record, then the fields; control characters escaped (\\n,\n"
       "                  \\x01), binary data shown by its size\n"
       "  --format csv    RFC 4180 with a header row of field names, trailing blanks\n"
       "                  removed; a last column _deleted (true/false) unless\n"
       "                  --deleted skip\n"
       "  --format jsonl  one JSON object per line:\n"
       "                  {\"recno\":N,\"deleted\":true|false,\"fields\":{\"NAME\":\"value\",...}}\n"
       "                  values untrimmed\n"
       "  --typed         (csv, jsonl) typed values: numbers as numbers, logicals as\n"
       "                  true/false, dates as YYYY-MM-DD, datetimes as\n"
       "                  YYYY-MM-DDThh:mm:ss, text without trailing blanks, memo texts\n"
       "                  whole, null for no value (a blank number or date, a '?'\n"
       "                  logical, a memo field naming no memo, a FoxPro null)\n"
       "  --deleted include|skip|only\n"
       "                  which records: all (default), live ones only, deleted ones only\n"
       "A name that a table repeats gets a suffix in csv and jsonl (NAME, NAME_2).\n"
       "Binary data (FoxPro general and picture fields) comes in base64. The hidden\n"
       "_NullFlags field of Visual FoxPro tables is left out: its bits show as nulls.\n"
       ENCODING_HELP,
       run_dump},
      {"get", "print one field of one record",
       "usage: quillbox get TABLE RECNO FIELD [--encoding NAME]\n"
       "\n"
       "Prints the value of FIELD in record RECNO (from 1), exactly as the library\n"
       "gives it, then a line end. FIELD is a field's number (from 1, as info lists\n"
       "them) or its name (any letter case; the first field of that name). Binary\n"
       "data (a FoxPro general or picture field) is written as its bytes, with no line\n"
       "end, to a file or a pipe, and in base64 to a terminal. The table is only read.\n"
       ENCODING_HELP,
       run_get},
      {"set", "change fields of one record",
       "usage: quillbox set TABLE RECNO FIELD=VALUE... [--ndx FILE]... [--bulk] [--encoding NAME]\n"
       "\n"
       "Sets each FIELD of record RECNO to VALUE and writes the record back. Nothing is\n"
       "written when a field or a value is refused. Values are stored as dBASE stores\n"
       "them: text cut at the field's width; numbers right-justified, rounded to the\n"
       "field's decimals (one that isn't a number or doesn't fit is refused); dates\n"
       "as YYYYMMDD, 00010101 to 99991231 (0 for none); logicals from T/Y/1, F/N/0,\n"
       "? or a blank. A value the table's code page can't hold is refused (exit\n"
       "status 2).\n"
       "\n"
       "  --ndx FILE  a key file (.ndx) over the table that the change keeps current,\n"
       "              as it does the tags of the production index; may be given more\n"
       "              than once\n"
       BULK_HELP
       ENCODING_HELP,
       run_set},
      {"append", "add a record",
       "usage: quillbox append TABLE FIELD=VALUE... [--ndx FILE]... [--bulk] [--encoding NAME]\n"
       "\n"
       "Adds a record whose fields are blank except those given, and prints its record\n"
       "number. Nothing is written when a field or a value is refused; a value the\n"
       "table's code page can't hold is refused (exit status 2).\n"
       "\n"
       "  --ndx FILE  a key file (.ndx) over the table that the new record is added to,\n"
       "              as it is to the tags of the production index; may be given more\n"
       "              than once\n"
       BULK_HELP
       ENCODING_HELP,
       run_append},
      {"import", "append the rows of a CSV or JSON Lines file",
       "usage: quillbox import TABLE FILE [--format csv|jsonl] [--encoding NAME]\n"
       "       quillbox import TABLE FILE --create FIELD:TYPE:WIDTH[:DECIMALS]...\n"
       "                       [--memo-layout 3|4] [--block-size N] [--format ...] [--encoding ...]\n"
       "\n"
       "Appends one record per row of FILE, in the file's order; fields a row gives\n"
       "no value stay blank. FILE is read as UTF-8:\n"
       "  csv    RFC 4180; the first record names the fields (any letter case); an\n"
       "         empty value is no value\n"
       "  jsonl  one JSON object per line, {\"NAME\":\"Ada\",\"SALARY\":52000,...}, or\n"
       "         the objects dump --format jsonl writes (their \"fields\"); null is no\n"
       "         value, true and false are T and F\n"
       "The format follows the file's extension (.csv; .jsonl, .ndjson, .json)\n"
       "unless --format names it. Dates may be written YYYYMMDD or YYYY-MM-DD.\n"
       "\n"
       "All or nothing: every value is first checked as set checks it, and every\n"
       "key of a unique tag looked for; the first row refused is named, with its\n"
       "field, and nothing is written. Then the rows are appended in bulk mode:\n"
       "written into the system's cache and put on the disk once, at the end.\n"
       "Prints how many records were added and their numbers.\n"
       "\n"
       "  --create FIELD:TYPE:WIDTH[:DECIMALS]...\n"
       "           make TABLE first, as create makes it (see create --help, also for\n"
       "           --memo-layout and --block-size); a refused import removes it again\n"
       ENCODING_HELP,
       run_import},
      {"create", "make a new, empty table",
       "usage: quillbox create TABLE FIELD:TYPE:WIDTH[:DECIMALS]... [--memo-layout 3|4]\n"
       "                                      [--block-size N] [--encoding NAME]\n"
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
       "The table's text will be in the code page --encoding NAME names (default\n"
       "cp1252), which goes into the header's code page byte: cp437, cp850, cp852,\n"
       "cp860, cp861, cp863, cp865, cp866, cp737, cp857, cp874, cp932, cp936, cp949,\n"
       "cp950, cp1250 to cp1257, mac_roman, mac_cyrillic, mac_latin2, mac_greek.\n"
       "\n"
       "example: quillbox create people.dbf ID:N:5 NAME:C:20 SALARY:N:10:2 BORN:D ACTIVE:L\n"
       "         quillbox create notes.dbf ID:N:4 NOTE:M --memo-layout 4 --block-size 1024\n",
       run_create},
      {"index", "create, build or delete a tag of the production index, or make a key file",
       "usage: quillbox index TABLE --tag NAME EXPR [--unique] [--bulk] [--encoding NAME]\n"
       "       quillbox index TABLE --ndx FILE EXPR [--unique] [--bulk] [--encoding NAME]\n"
       "       quillbox index TABLE --delete-tag NAME [--bulk]\n"
       "\n"
       "With --tag, adds the tag NAME to the table's production index (TABLE with the\n"
       "extension .mdx), creating that file and marking the table header when the\n"
       "table has none, and builds the tag from every record. From then on every\n"
       "change made through quillbox keeps the tag current.\n"
       "\n"
       "With --ndx, creates the key file FILE (a dBASE III .ndx; an existing file is\n"
       "never replaced) and builds it from every record. Changes keep it current\n"
       "when it is named with --ndx to set and append.\n"
       "\n"
       "  NAME      1 to 10 letters, digits or _, starting with a letter\n"
       "  EXPR      field names joined by '+': character, numeric and date fields;\n"
       "            a key of numeric fields only is their sum, any other key the\n"
       "            fields' bytes one behind the other (at most 100 bytes)\n"
       "  --unique  each key once: the first record of a repeated key is indexed,\n"
       "            later ones are left out, and changes that would repeat a key are\n"
       "            refused\n"
       "  --encoding NAME  the code page field names are stored in (see dump --help)\n"
       BULK_HELP
       "\n"
       "--delete-tag NAME removes the tag NAME (any letter case) instead. A production\n"
       "index whose last tag goes stays, empty, and takes new tags later.\n"
       "\n"
       "example: quillbox index people.dbf --tag CITYNAME CITY+NAME\n"
       "         quillbox index people.dbf --ndx people_city.ndx CITY+NAME\n",
       run_index},
      {"check", "find damage in a table, its memo file and its indexes",
       "usage: quillbox check TABLE\n"
       "\n"
       "Reads the table, its memo file and its production index (.mdx) from disk and\n"
       "changes nothing. It checks the header against the file's size, the field\n"
       "descriptors and every record's deletion flag; that every record's memo text\n"
       "is inside the memo file and ended, and shares no blocks with another; for\n"
       "memo files with block headers, that the chain of free blocks ends at the end\n"
       "of the file without loops and holds no text; and that every tag holds exactly\n"
       "one entry per record (per key, for a unique tag) with that record's key, in\n"
       "key order, on pages of its own inside the file.\n"
       "\n"
       "Prints each problem as FILE: PLACE: WHAT and exits 1 when there is any; prints\n"
       "one line with what was read and exits 0 when everything is sound.\n",
       run_check},
      {"reindex", "build every index of a table anew from its records",
       "usage: quillbox reindex TABLE [--ndx FILE]... [--bulk]\n"
       "\n"
       "Makes every tag of the table's production index (.mdx) again from its name,\n"
       "key expression and unique mark, reading every record; the new pages replace\n"
       "the old ones. Repairs a damaged index as long as its tag table can be read.\n"
       "A record that can't be read leaves the index as it was; a tag that can't be\n"
       "made again is removed and named. Each key file named with --ndx is built\n"
       "anew too. Exits 1 when anything failed.\n"
       BULK_HELP,
       run_reindex},
      {"lock", "hold one record locked for a while",
       "usage: quillbox lock TABLE RECNO --hold SECONDS\n"
       "\n"
       "Locks the bytes of record RECNO (from 1) as dBASE programs in shared use lock\n"
       "a record, prints \"locked\" once it holds the lock, keeps it SECONDS seconds\n"
       "(0 to 86400), then lets it go. Meanwhile other programs that honour record\n"
       "locks, quillbox among them, can neither lock nor read nor change that record;\n"
       "every other record stays free. Exits 1 when another program holds the record\n"
       "locked already.\n",
       run_lock},
  };
  // The vector lives until the program ends, so a caller may keep the reference or a pointer to an
  // entry.
  return all;
}

// What the record layer's codes mean; it leaves no error text for them.
const char* code_meaning(int code) {
  // Besides the cause, several texts say what became of the data, which decides whether the
  // command can simply be repeated: 150, 717 and 700 promise that nothing was written, while 151
  // and 719 say that something was. A text changed here has to keep that promise true for its
  // code.
  switch (code) {
    case 150: return "a key file is damaged; nothing was written";
    // The record is in the table already although the command fails, so running the same append
    // again would add it a second time. The indexes are what needs attention; reindex builds them
    // anew.
    case 151: return "the record was stored, but an index could not be written in full";
    case 222: return "a unique index already holds this key";
    case 717: return "another program kept the table busy; nothing was written";
    case 700: return "the table file could not be positioned; nothing was written";
    case 718: return "the record could not be written";
    case 719: return "the record was written only in part";
    // Codes not listed share this one word, and only the number that report_refusal prints after
    // it tells them apart: an unlisted 999 reads "refused (code 999)".
    default: return "refused";
  }
}

// The result is kRefused whatever the outcome holds, so a command can report and leave in one
// statement, as in `return report_refusal(path, opened);`. It doesn't look at ok(): the caller
// must have found the failure first, or a success would be printed as a refusal.
int report_refusal(const std::string& table, const Outcome& outcome) {
  // The outcome's own text goes before the general wording of the code, and the number is then
  // left out. Codes have a meaning here only when no text came with them.
  if (!outcome.text.empty()) {
    std::fprintf(stderr, "quillbox: %s: %s\n", table.c_str(), outcome.text.c_str());
  } else {
    // With an empty text and code 222, people.dbf gives "quillbox: people.dbf: a unique index
    // already holds this key (code 222)".
    std::fprintf(stderr, "quillbox: %s: %s (code %d)\n", table.c_str(), code_meaning(outcome.code),
                 outcome.code);
  }
  return kRefused;
}

// May be called after a step without testing the outcome first, since it stays silent unless there
// is something to warn of. A failed outcome is not printed here either, so a caller that relies on
// this alone would lose the error.
void report_warning(const Outcome& outcome) {
  // Both conditions count: a text on a failed outcome is an error message and belongs to
  // report_refusal. The line names no table, so the text has to say by itself what it is about.
  // Standard error keeps it out of output that is piped on.
  if (outcome.ok() && !outcome.text.empty()) std::fprintf(stderr, "quillbox: warning: %s\n", outcome.text.c_str());
}

// When this returns false the reason is already on standard error, and the caller only has to
// return kRefused, as run_reindex does; reporting again would show the failure twice. True means
// that the session is open, not that nothing was printed: up to two warnings may have gone out,
// one from the outcome and one about the memo file.
bool open_or_report(TableSession& session, const std::string& path, Access access, bool bulk) {
  Outcome opened = session.open(path, access, bulk);
  if (!opened.ok()) {
    // This doesn't go through report_refusal, because a failed open carries a system code, while
    // code_meaning knows the record layer's numbers and has nothing but "refused" for a 2 or a 5.
    std::fprintf(stderr, "quillbox: %s: %s%s\n", path.c_str(), opened.text.c_str(), system_code_hint(opened.code));
    return false;
  }
  // An open that worked can still bring a remark, which would be lost if it weren't printed before
  // `opened` goes out of scope.
  report_warning(opened);
  // Asked for only after the open succeeded, since it describes the table the session now holds.
  TableInfo info = session.info();
  // A memo file that didn't open is no reason to refuse, because the other fields can still be
  // used; the warning explains why memo fields come out without text. The first test keeps tables
  // without memo fields from being warned about a file they don't need.
  if (info.has_memo_fields && !info.memo_file_open) {
    std::fprintf(stderr, "quillbox: warning: %s: its memo file could not be opened; memo fields show no text\n",
                 path.c_str());
  }
  return true;
}

// A command that changed the table should look at this result before it returns kSuccess. In bulk
// mode the writes are put on the disk only at the end, so a failure there may first show at the
// close, after every earlier step went well.
bool close_or_report(TableSession& session, const std::string& path) {
  Outcome closed = session.close();
  if (closed.ok()) return true;
  // The exit status that report_refusal returns is dropped on purpose: this function answers with
  // a bool, and the caller turns false into its own status.
  report_refusal(path, closed);
  return false;
}

// The name is returned as it was typed, without a check that such a code page exists; that is left
// to whoever uses it. Since an empty string stands for "not given", an empty name can't be told
// from a missing option.
std::string encoding_option(const Arguments& args) {
  // A lookup with find leaves the options untouched; operator[] would add an entry for a missing
  // key and can't be used on const arguments.
  auto option = args.options.find("--encoding");
  return option == args.options.end() ? std::string() : option->second;
}

// True means that the command is finished, and the caller returns kSuccess at once. The call
// belongs before checks on the number of words, because someone asking for help usually leaves out
// the table and the rest.
bool print_help_if_asked(const Arguments& args, const char* command) {
  if (!args.help) return false;
  // The loop doesn't stop at a match, but the names in the table differ from each other, so at
  // most one text is printed.
  for (const Command& c : commands()) {
    // One side is made a std::string so that == compares the letters; between two const char* it
    // would compare addresses. fputs adds no line end and reads no % as a format, so the text
    // appears exactly as the table has it.
    if (std::string(c.name) == command) std::fputs(c.help, stdout);
  }
  // Reached whether or not the name was found: --help was given, so the command must not go on to
  // do its work.
  return true;
}

}  // namespace quillbox::tool
