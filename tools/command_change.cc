// The commands that change records: quillbox set and quillbox append.
//
// Each first tries its field values on the table opened read-only, where
// nothing is written; only when every value is taken does it open the table
// for writing and do the change. A refused command leaves the file untouched.
#include <cstdio>

#include "commands.h"
#include "table_encoding.h"

namespace quillbox::tool {
namespace {

std::vector<Assignment> parse_assignments(const std::vector<std::string>& words, size_t first) {
  std::vector<Assignment> assignments;
  for (size_t i = first; i < words.size(); ++i) assignments.push_back(parse_assignment(words[i]));
  return assignments;
}

// The names and values as the table stores them: in its code page. A value
// the code page can't hold is a usage error that names the field.
std::vector<Assignment> in_table_code_page(const std::vector<Assignment>& assignments,
                                           const TableEncoding& encoding) {
  std::vector<Assignment> stored;
  for (const Assignment& a : assignments) {
    Assignment s = a;
    if (!encoding.codec->from_utf8(a.field, s.field) || !encoding.codec->from_utf8(a.value, s.value)) {
      throw UsageError{a.field + ": the value holds a character the table's code page (" + encoding.name +
                       ") can't hold"};
    }
    stored.push_back(s);
  }
  return stored;
}

// go_to (for set) and setfld for each assignment; warnings are reported when
// `report_warnings` is set, refusals always.
bool fill_record(TableSession& session, const std::string& path, int32_t record_number,
                 const std::vector<Assignment>& assignments, bool report_warnings) {
  if (record_number != 0) {
    if (Outcome moved = session.go_to(record_number); !moved.ok()) {
      report_refusal(path, moved);
      return false;
    }
  }
  for (const Assignment& a : assignments) {
    Outcome set = session.set(a.field, a.value);
    if (!set.ok()) {
      report_refusal(path, {set.code, a.field + ": " + set.text});
      return false;
    }
    if (report_warnings && !set.text.empty()) report_warning({0, a.field + ": " + set.text});
  }
  return true;
}

// The dry run on a read-only table, then the real change. record_number 0: append.
int change_record(const Arguments& args, const std::string& path, int32_t record_number,
                  const std::vector<Assignment>& given) {
  std::vector<Assignment> assignments;
  {
    TableSession trial;
    if (!open_or_report(trial, path, Access::read_only)) return kRefused;
    if (Outcome opened = trial.open_key_files(all_values(args, "--ndx")); !opened.ok()) return report_refusal(path, opened);
    assignments = in_table_code_page(given, table_encoding(encoding_option(args), path, trial.info().code_page));
    if (!fill_record(trial, path, record_number, assignments, false)) return kRefused;
  }
  TableSession session;
  if (!open_or_report(session, path, Access::read_write)) return kRefused;
  if (Outcome opened = session.open_key_files(all_values(args, "--ndx")); !opened.ok()) return report_refusal(path, opened);
  if (!fill_record(session, path, record_number, assignments, true)) return kRefused;
  Outcome stored = record_number != 0 ? session.update() : session.write();
  if (!stored.ok()) return report_refusal(path, stored);
  if (record_number == 0) std::printf("%d\n", session.record_number());
  return kSuccess;
}

}  // namespace

int run_set(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {"--encoding", "--ndx"});
  if (print_help_if_asked(args, "set")) return kSuccess;
  if (args.words.size() < 3) {
    throw UsageError{"usage: quillbox set TABLE RECNO FIELD=VALUE... [--ndx FILE]... [--encoding NAME]"};
  }
  int32_t record_number = parse_record_number(args.words[1]);
  return change_record(args, args.words[0], record_number, parse_assignments(args.words, 2));
}

int run_append(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {"--encoding", "--ndx"});
  if (print_help_if_asked(args, "append")) return kSuccess;
  if (args.words.empty()) {
    throw UsageError{"usage: quillbox append TABLE FIELD=VALUE... [--ndx FILE]... [--encoding NAME]"};
  }
  return change_record(args, args.words[0], 0, parse_assignments(args.words, 1));
}

}  // namespace quillbox::tool
