// The tool's commands. Each takes the words after its name and returns the
// exit status: 0 done, 1 the library refused, 2 a usage error (thrown as
// UsageError and reported by main).
#pragma once

#include <string>
#include <vector>

#include "arguments.h"
#include "table_session.h"

namespace quillbox::tool {

enum ExitStatus { kSuccess = 0, kRefused = 1, kUsage = 2 };

struct Command {
  const char* name;
  const char* summary;  // one line for the overview
  const char* help;     // the full text for `quillbox NAME --help`
  int (*run)(const std::vector<std::string>& args);
};

const std::vector<Command>& commands();

int run_info(const std::vector<std::string>& args);
int run_dump(const std::vector<std::string>& args);
int run_get(const std::vector<std::string>& args);
int run_set(const std::vector<std::string>& args);
int run_append(const std::vector<std::string>& args);
int run_create(const std::vector<std::string>& args);
int run_index(const std::vector<std::string>& args);
int run_check(const std::vector<std::string>& args);
int run_reindex(const std::vector<std::string>& args);
int run_lock(const std::vector<std::string>& args);
int run_import(const std::vector<std::string>& args);

// Shared reporting: a refusal (exit 1) or a warning on standard error.
int report_refusal(const std::string& table, const Outcome& outcome);
void report_warning(const Outcome& outcome);

// Opens the table (in bulk mode when `bulk`) or reports why not; false when
// it could not be opened.
bool open_or_report(TableSession& session, const std::string& path, Access access, bool bulk = false);

// The value of --encoding, which every command takes; empty when not given.
std::string encoding_option(const Arguments& args);

// For commands that make a new table: the memo file --memo-layout 3|4 and
// --block-size N ask for, and the code page byte --encoding names (cp1252
// when not given). Usage errors for values they don't take.
MemoFileChoice memo_file_option(const Arguments& args, const std::vector<FieldInfo>& fields);
uint8_t new_table_code_page(const Arguments& args);

// Closes a table the command changed; false, after saying why, when its
// changes could not all be put on the disk.
bool close_or_report(TableSession& session, const std::string& path);

// Prints the command's help text when --help was given; true when it did.
bool print_help_if_asked(const Arguments& args, const char* command);

}  // namespace quillbox::tool
