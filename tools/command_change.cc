// The commands that change records: quillbox set and quillbox append.
//
// Each first tries its field values on the table opened read-only, where
// nothing is written; only when every value is taken does it open the table
// for writing and do the change. A refused command leaves the file untouched.
#include <cstdio>

#include "commands.h"
#include "output_formats.h"

namespace quillbox::tool {
namespace {

// The values as the table stores them: latin-1 bytes.
std::vector<Assignment> parse_assignments(const std::vector<std::string>& words, size_t first) {
  std::vector<Assignment> assignments;
  for (size_t i = first; i < words.size(); ++i) {
    Assignment a = parse_assignment(words[i]);
    if (!utf8_to_latin1(a.value, a.value)) {
      throw UsageError{a.field + ": the value holds a character a table can't store (only latin-1)"};
    }
    assignments.push_back(a);
  }
  return assignments;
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
int change_record(const std::string& path, int32_t record_number, const std::vector<Assignment>& assignments) {
  {
    TableSession trial;
    if (!open_or_report(trial, path, Access::read_only)) return kRefused;
    if (!fill_record(trial, path, record_number, assignments, false)) return kRefused;
  }
  TableSession session;
  if (!open_or_report(session, path, Access::read_write)) return kRefused;
  if (!fill_record(session, path, record_number, assignments, true)) return kRefused;
  Outcome stored = record_number != 0 ? session.update() : session.write();
  if (!stored.ok()) return report_refusal(path, stored);
  if (record_number == 0) std::printf("%d\n", session.record_number());
  return kSuccess;
}

}  // namespace

int run_set(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {});
  if (print_help_if_asked(args, "set")) return kSuccess;
  if (args.words.size() < 3) throw UsageError{"usage: quillbox set TABLE RECNO FIELD=VALUE..."};
  int32_t record_number = parse_record_number(args.words[1]);
  return change_record(args.words[0], record_number, parse_assignments(args.words, 2));
}

int run_append(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {});
  if (print_help_if_asked(args, "append")) return kSuccess;
  if (args.words.empty()) throw UsageError{"usage: quillbox append TABLE FIELD=VALUE..."};
  return change_record(args.words[0], 0, parse_assignments(args.words, 1));
}

}  // namespace quillbox::tool
